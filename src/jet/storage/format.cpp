/*
 * Builds one table of layout constants per file-format generation and hands out references to
 * them, with versionName giving each generation's display text. makeJet3 fills in the Jet 3
 * values. makeJet4 fills in the values shared by Jet 4 and every ACE version, which differ only in
 * the table-definition layout it picks. formatFor builds each table once, as a function-local
 * static, so the references it returns stay valid for the rest of the program and callers may keep
 * pointers to them.
 */
#include "jet/storage/format.h"

namespace jet {

std::string versionName(Version v) {
    switch (v) {
        case Version::Jet3: return "Jet 3 (Access 97)";
        case Version::Jet4: return "Jet 4 (Access 2000-2003)";
        case Version::Ace12: return "ACE 12 (Access 2007)";
        case Version::Ace14: return "ACE 14 (Access 2010)";
        case Version::Ace15: return "ACE 15 (Access 2013)";
        case Version::Ace16: return "ACE 16 (Access 2016)";
        case Version::Ace17: return "ACE 17 (Access 2019)";
    }
    // Reached only when v holds a value outside the enumerators, for example one cast from an
    // unchecked byte.
    return "unknown";
}

namespace {

Format makeJet3() {
    // Value-initialised, so any field not set below is zero.
    Format f{};
    f.version = Version::Jet3;
    f.jet3 = true;
    f.pageSize = 2048;
    // 1 << 30 bytes is 1 GiB; Jet 4 and later shift 2 instead, giving 2 GiB.
    f.maxFileSize = std::uint64_t{1} << 30;
    f.maskedHeaderSize = 126;
    f.passwordSize = 20;

    f.dataFreeSpaceOffset = 2;
    f.dataTdefOffset = 4;
    f.dataNumRowsOffset = 8;
    f.dataRowTableOffset = 10;
    f.maxRowSize = 2012;
    f.maxRowsPerPage = 255;

    f.tdef = kTdefJet3;

    f.rowColumnCountSize = 1;
    f.rowVarOffsetSize = 1;
    f.usageMapInlineBytes = 128;

    f.indexPrevPageOffset = 8;
    f.indexNextPageOffset = 12;
    f.indexTailPageOffset = 16;
    f.indexPrefixLengthOffset = 20;
    f.indexEntryMaskOffset = 22;
    f.indexEntryMaskSize = 226;
    f.indexFirstEntryOffset = 0xF8;

    f.maxInlineLongValue = 64;
    f.maxLongValueRowSize = 2032;
    f.maxCompressedText = 1024;
    return f;
}

Format makeJet4(Version v) {
    Format f{};
    f.version = v;
    f.jet3 = false;
    f.pageSize = 4096;
    f.maxFileSize = std::uint64_t{2} << 30;
    f.maskedHeaderSize = 128;
    f.passwordSize = 40;

    f.dataFreeSpaceOffset = 2;
    f.dataTdefOffset = 4;
    f.dataNumRowsOffset = 12;
    f.dataRowTableOffset = 14;
    f.maxRowSize = 4060;
    f.maxRowsPerPage = 255;

    // Relies on the enumerator order: Ace12 and every later version share the ACE table-definition
    // layout, and only Jet4 gets its own.
    f.tdef = v >= Version::Ace12 ? kTdefAce : kTdefJet4;

    f.rowColumnCountSize = 2;
    f.rowVarOffsetSize = 2;
    f.usageMapInlineBytes = 64;

    f.indexPrevPageOffset = 12;
    f.indexNextPageOffset = 16;
    f.indexTailPageOffset = 20;
    f.indexPrefixLengthOffset = 24;
    f.indexEntryMaskOffset = 27;
    f.indexEntryMaskSize = 453;
    f.indexFirstEntryOffset = 0x1E0;

    f.maxInlineLongValue = 64;
    f.maxLongValueRowSize = 4076;
    f.maxCompressedText = 1024;
    return f;
}

}  // namespace

const Format& formatFor(Version v) {
    // Initialised once, on the first call, and thread-safely under C++11 rules; that first call
    // builds all seven tables, whatever v is.
    static const Format jet3 = makeJet3();
    static const Format jet4 = makeJet4(Version::Jet4);
    static const Format ace12 = makeJet4(Version::Ace12);
    static const Format ace14 = makeJet4(Version::Ace14);
    static const Format ace15 = makeJet4(Version::Ace15);
    static const Format ace16 = makeJet4(Version::Ace16);
    static const Format ace17 = makeJet4(Version::Ace17);
    switch (v) {
        case Version::Jet3: return jet3;
        case Version::Jet4: return jet4;
        case Version::Ace12: return ace12;
        case Version::Ace14: return ace14;
        case Version::Ace15: return ace15;
        case Version::Ace16: return ace16;
        case Version::Ace17: return ace17;
    }
    // Out-of-range values fall back to the Jet 4 layout instead of throwing.
    return jet4;
}

}  // namespace jet
