/*
 * Looks up the sort codes of one UTF-16 unit in the generated run tables. Each run covers `count`
 * neighbouring units from `first`. lookUp binary-searches for the run holding the unit, and expand
 * derives its codes from the run's base code and step. Latin-1 units are answered from per-table
 * arrays built once. General 97 first maps any higher unit onto a one-byte unit through its
 * mapping table.
 */
#include "jet/index/sort_codes.h"

#include <algorithm>
#include <span>

namespace jet::sort_codes {

namespace {

// The generated tables name each kind by its one-letter code.
constexpr CodeKind X = CodeKind::Ignored;
constexpr CodeKind S = CodeKind::Simple;
constexpr CodeKind I = CodeKind::International;
constexpr CodeKind U = CodeKind::Unprintable;
constexpr CodeKind P = CodeKind::UnprintableExt;
constexpr CodeKind Z = CodeKind::InternationalExt;
constexpr CodeKind G = CodeKind::Significant;

#include "jet/index/sort_tables/general.inc"
#include "jet/index/sort_tables/general97.inc"
#include "jet/index/sort_tables/general_legacy.inc"

// General 97 knows Latin-1 only, plus the Windows-1252 extras it maps there.
constexpr char16_t kLastLatin1 = 0xFF;

// A value outside the three tables gets an empty span, so every lookUp in it comes back Ignored.
std::span<const CodeRun> runsOf(Table t) {
    switch (t) {
        case Table::General97: return kGeneral97Runs;
        case Table::GeneralLegacy: return kGeneralLegacyRuns;
        case Table::General: return kGeneralRuns;
    }
    return {};
}

CharCode expand(const CodeRun& run, char16_t unit) {
    CharCode c;
    c.kind = run.kind;
    c.inlineLength = run.inlineLength;
    // The step only ever touches the last byte; the generator makes sure it
    // never carries into the byte before.
    std::uint64_t code = run.inlineCode + static_cast<std::uint64_t>(run.step) * (unit - run.first);
    // The code is written big-endian, most significant byte first. For example, inlineCode 0x4142
    // with step 2 and unit first+3 gives 0x4148, and with length 2 that is bytes 0x41, 0x48.
    for (std::size_t i = 0; i < run.inlineLength; ++i)
        c.inlineBytes[i] = static_cast<std::uint8_t>(code >> (8 * (run.inlineLength - 1 - i)));
    c.auxLength = run.auxLength;
    for (std::size_t i = 0; i < run.auxLength; ++i)
        c.aux[i] = static_cast<std::uint8_t>(run.aux >> (8 * (run.auxLength - 1 - i)));
    c.crazy = run.crazy;
    return c;
}

CharCode lookUp(Table table, char16_t unit) {
    std::span<const CodeRun> runs = runsOf(table);
    // The run just before the first run starting above the unit is the only one that can hold it.
    // A unit falling between runs, or before the first run, has no code.
    auto it =
        std::upper_bound(runs.begin(), runs.end(), unit, [](char16_t u, const CodeRun& r) { return u < r.first; });
    if (it == runs.begin()) return CharCode{};
    --it;
    if (unit >= it->first + it->count) return CharCode{};
    return expand(*it, unit);
}

using Latin1Codes = std::array<CharCode, kLastLatin1 + 1>;

Latin1Codes computeLatin1Codes(Table table) {
    Latin1Codes codes;
    for (char16_t u = 0; u <= kLastLatin1; ++u) codes[u] = lookUp(table, u);
    return codes;
}

}  // namespace

const CharCode* latin1Codes(Table table) {
    // The array is built once, on first use, with C++11 thread-safe static initialisation. Its
    // order must match the Table enum, because the enum value is the index.
    static const std::array<Latin1Codes, 3> kLatin1 = {computeLatin1Codes(Table::General97),
                                                       computeLatin1Codes(Table::GeneralLegacy),
                                                       computeLatin1Codes(Table::General)};
    return kLatin1[static_cast<std::size_t>(table)].data();
}

CharCode codeFor(Table table, char16_t unit) {
    if (unit <= kLastLatin1) return latin1Codes(table)[unit];
    if (table == Table::General97) {
        // The lookup needs kGeneral97Mappings sorted by `from`. A unit with no mapping comes back
        // Ignored.
        auto m = std::lower_bound(std::begin(kGeneral97Mappings), std::end(kGeneral97Mappings), unit,
                                  [](const CharMapping& e, char16_t u) { return e.from < u; });
        if (m == std::end(kGeneral97Mappings) || m->from != unit) return CharCode{};
        unit = m->to;
    }
    return lookUp(table, unit);
}

}  // namespace jet::sort_codes
