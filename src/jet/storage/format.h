// The file-format generations and the layout constants that differ between
// them. Everything that depends on Jet 3 versus Jet 4/ACE is looked up here
// instead of being spread through the code as literal offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "jet/storage/tdef_layout.h"

namespace jet {

enum class Version : std::uint8_t {
    Jet3,   // Access 97
    Jet4,   // Access 2000-2003
    Ace12,  // Access 2007
    Ace14,  // Access 2010
    Ace15,  // Access 2013
    Ace16,  // Access 2016
    Ace17,  // Access 2019 and later
};

std::string versionName(Version v);

// Header page (page 0).
struct HeaderLayout {
    static constexpr std::size_t kVersionOffset = 0x14;
    static constexpr std::size_t kMaskedOffset = 0x18;
    static constexpr std::size_t kSortOrderJet3 = 0x3A;
    static constexpr std::size_t kCodePageOffset = 0x3C;
    static constexpr std::size_t kEncodingKeyOffset = 0x3E;
    static constexpr std::size_t kPasswordOffset = 0x42;
    static constexpr std::size_t kSortOrderJet4 = 0x6E;
    static constexpr std::size_t kCreationDateOffset = 0x72;
    // ACE keeps the encryption provider's record here.
    static constexpr std::size_t kCryptInfoOffset = 0x299;
    static constexpr std::uint8_t kMagic[4] = {0x00, 0x01, 0x00, 0x00};
};

enum PageType : std::uint8_t {
    kPageHeader = 0x00,
    kPageData = 0x01,
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageMap = 0x05,
};

// The definition page of the catalogue, the same in every file.
constexpr std::uint32_t kCatalogPage = 2;

// Row-slot flags in the offset table of a data page.
constexpr std::uint16_t kRowDeletedFlag = 0x8000;
constexpr std::uint16_t kRowOverflowFlag = 0x4000;
constexpr std::uint16_t kRowOffsetMask = 0x1FFF;

struct Format {
    Version version;
    bool jet3;  // one-byte counts, code-page text, jump tables
    std::size_t pageSize;
    std::uint64_t maxFileSize;     // the largest file Access opens
    std::size_t maskedHeaderSize;  // bytes RC4-masked from kMaskedOffset
    std::size_t passwordSize;

    // data pages
    std::size_t dataFreeSpaceOffset;  // 2
    std::size_t dataTdefOffset;       // 4
    std::size_t dataNumRowsOffset;
    std::size_t dataRowTableOffset;  // first row-offset slot
    std::size_t maxRowSize;
    std::size_t maxRowsPerPage;

    TdefLayout tdef;  // the table definition's blocks

    // rows
    std::size_t rowColumnCountSize;  // 1 (Jet 3) or 2
    std::size_t rowVarOffsetSize;    // 1 (Jet 3) or 2

    // usage maps inside a table definition
    std::size_t usageMapInlineBytes;

    // index pages
    std::size_t indexPrevPageOffset;
    std::size_t indexNextPageOffset;
    std::size_t indexTailPageOffset;
    std::size_t indexPrefixLengthOffset;
    std::size_t indexEntryMaskOffset;
    std::size_t indexEntryMaskSize;
    std::size_t indexFirstEntryOffset;

    // long values
    std::size_t maxInlineLongValue;
    std::size_t maxLongValueRowSize;
    std::size_t maxCompressedText;

    bool isAce() const { return version >= Version::Ace12; }
    bool textIsUnicode() const { return !jet3; }
};

const Format& formatFor(Version v);

}  // namespace jet
