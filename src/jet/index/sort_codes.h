// The per-character codes from which text index keys are built, for the
// three "General" sort orders the engine knows. The tables themselves are
// generated (sort_tables/*.inc, see scripts/gen_sort_tables.py); this header
// only offers the lookup of one UTF-16 unit.
#pragma once

#include <array>
#include <cstdint>

namespace jet::sort_codes {

// How a character takes part in a key. Each kind keeps the letter the
// published key tables use for it.
enum class CodeKind : char {
    Ignored = 'X',           // contributes nothing
    Simple = 'S',            // only inline bytes
    International = 'I',     // inline bytes plus an accent code kept for later
    Unprintable = 'U',       // no inline bytes; a positioned code at the end
    UnprintableExt = 'P',    // no inline bytes; alters the last accent code
    InternationalExt = 'Z',  // inline bytes, an optional accent code and a crazy flag
    Significant = 'G',       // General 97: a letter whose inline code takes a place in the accent codes
};

// A run of neighbouring UTF-16 units with codes of one shape; see the header
// of the generated tables for the meaning of each field.
struct CodeRun {
    char16_t first = 0;
    std::uint16_t count = 0;
    CodeKind kind = CodeKind::Ignored;
    std::uint8_t inlineLength = 0;
    std::uint8_t step = 0;
    std::uint64_t inlineCode = 0;
    std::uint8_t auxLength = 0;
    std::uint32_t aux = 0;
    std::uint8_t crazy = 0;
};

struct CharMapping {
    char16_t from = 0;
    std::uint8_t to = 0;
};

// The codes of one character.
struct CharCode {
    CodeKind kind = CodeKind::Ignored;
    std::uint8_t inlineLength = 0;
    std::array<std::uint8_t, 8> inlineBytes{};
    // International kinds: the accent code; Unprintable: the trailing code;
    // UnprintableExt: the one-byte modifier.
    std::uint8_t auxLength = 0;
    std::array<std::uint8_t, 4> aux{};
    std::uint8_t crazy = 0;  // InternationalExt only
};

enum class Table { General97, GeneralLegacy, General };

// The codes of `unit` in `table`. Surrogate units have no entry (their
// codes are computed by the text key builder) and come back as Ignored, as
// do units General 97 has no code for.
CharCode codeFor(Table table, char16_t unit);

// The codes of the 256 Latin-1 units in `table`, computed once: most keys
// are Latin-1 text.
const CharCode* latin1Codes(Table table);

}  // namespace jet::sort_codes
