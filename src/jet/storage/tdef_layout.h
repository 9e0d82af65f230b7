// The blocks of a table definition and where each field sits inside them,
// per generation. A definition is, in order: the header, one row counter
// per index tree, the column blocks, the column names, the index-tree
// blocks, the named-index blocks, the index names and the long-value usage
// maps of the columns, ended by kUnused. The blocks of one kind follow each
// other without gaps; offsets inside a block count from the block's start.
// A field a generation does not have is nullopt there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace jet {

struct TdefLayout {
    using Field = std::optional<std::size_t>;

    // A column number no column has: ends the usage maps and marks the
    // unused key slots of an index tree.
    static constexpr std::uint16_t kUnused = 0xFFFF;

    // The start of every page of the chain; a later page holds this and
    // then its share of the definition.
    struct Page {
        static constexpr std::size_t kType = 0;
        static constexpr std::size_t kFlags = 1;
        static constexpr std::size_t kFreeSpace = 2;
        static constexpr std::size_t kNextPage = 4;
        static constexpr std::size_t kSize = 8;
    };

    // The first page's header, the page fields included.
    struct Header {
        std::size_t length;  // of the whole definition
        Field magic = std::nullopt;
        std::size_t rows;
        std::size_t autoNumber;
        Field autoNumberEnabled = std::nullopt;
        Field complexAutoNumber = std::nullopt;
        std::size_t tableType;
        std::size_t maxColumns;
        std::size_t varColumns;
        std::size_t columns;
        std::size_t logicalIndexes;
        std::size_t realIndexes;
        std::size_t ownedPages;
        std::size_t freePages;
        std::size_t size;
    };

    // One per index tree, the row counts Access keeps ahead of the columns.
    struct RealIndexCount {
        std::size_t rows;
        std::size_t size;
    };

    struct Column {
        std::size_t type;
        Field magic = std::nullopt;
        std::size_t number;
        std::size_t varIndex;
        Field numberAgain = std::nullopt;  // the number repeated, in the tables users make
        std::size_t sortOrder;
        Field sortVersion = std::nullopt;
        Field codePage = std::nullopt;   // shares its bytes with precision and scale
        Field complexId = std::nullopt;  // of complex columns, over the sort order's bytes
        std::size_t precision;
        std::size_t scale;
        std::size_t flags;
        Field extFlags = std::nullopt;
        std::size_t fixedOffset;
        std::size_t length;
        std::size_t size;
    };

    // A key slot of an index tree: a column number (kUnused when empty)
    // and its order byte.
    struct KeySlot {
        static constexpr std::size_t kColumn = 0;
        static constexpr std::size_t kOrder = 2;
        static constexpr std::size_t kSize = 3;
    };

    struct RealIndex {
        static constexpr std::size_t kKeySlots = 10;
        Field magic = std::nullopt;
        std::size_t keys;  // the first key slot
        std::size_t usageMap;
        std::size_t rootPage;
        std::size_t flags;
        std::size_t size;
    };

    struct LogicalIndex {
        Field magic = std::nullopt;
        std::size_t number;
        std::size_t realIndex;
        std::size_t relTableType;
        std::size_t relIndex;
        std::size_t relTablePage;
        std::size_t cascadeUpdates;
        std::size_t cascadeDeletes;
        std::size_t type;
        std::size_t size;
    };

    // Both generations lay out the long-value usage maps alike.
    struct ColumnUsageMap {
        static constexpr std::size_t kColumn = 0;
        static constexpr std::size_t kOwnedPages = 2;
        static constexpr std::size_t kFreePages = 6;
        static constexpr std::size_t kSize = 10;
    };

    Header header;
    RealIndexCount realIndexCount;
    Column column;
    std::size_t nameLength;  // the size of a name's length field
    RealIndex realIndex;
    LogicalIndex logicalIndex;
};

inline constexpr TdefLayout kTdefJet3{
    .header = {.length = 8,
               .rows = 12,
               .autoNumber = 16,
               .tableType = 20,
               .maxColumns = 21,
               .varColumns = 23,
               .columns = 25,
               .logicalIndexes = 27,
               .realIndexes = 31,
               .ownedPages = 35,
               .freePages = 39,
               .size = 43},
    .realIndexCount = {.rows = 4, .size = 8},
    .column = {.type = 0,
               .number = 1,
               .varIndex = 3,
               .sortOrder = 9,
               .codePage = 11,
               .precision = 11,
               .scale = 12,
               .flags = 13,
               .fixedOffset = 14,
               .length = 16,
               .size = 18},
    .nameLength = 1,
    .realIndex = {.keys = 0, .usageMap = 30, .rootPage = 34, .flags = 38, .size = 39},
    .logicalIndex = {.number = 0,
                     .realIndex = 4,
                     .relTableType = 8,
                     .relIndex = 9,
                     .relTablePage = 13,
                     .cascadeUpdates = 17,
                     .cascadeDeletes = 18,
                     .type = 19,
                     .size = 20},
};

inline constexpr TdefLayout kTdefJet4{
    .header = {.length = 8,
               .magic = 12,
               .rows = 16,
               .autoNumber = 20,
               .autoNumberEnabled = 24,
               .tableType = 40,
               .maxColumns = 41,
               .varColumns = 43,
               .columns = 45,
               .logicalIndexes = 47,
               .realIndexes = 51,
               .ownedPages = 55,
               .freePages = 59,
               .size = 63},
    .realIndexCount = {.rows = 4, .size = 12},
    .column = {.type = 0,
               .magic = 1,
               .number = 5,
               .varIndex = 7,
               .numberAgain = 9,
               .sortOrder = 11,
               .sortVersion = 14,
               .precision = 11,
               .scale = 12,
               .flags = 15,
               .extFlags = 16,
               .fixedOffset = 21,
               .length = 23,
               .size = 25},
    .nameLength = 2,
    .realIndex = {.magic = 0, .keys = 4, .usageMap = 34, .rootPage = 38, .flags = 46, .size = 52},
    .logicalIndex = {.magic = 0,
                     .number = 4,
                     .realIndex = 8,
                     .relTableType = 12,
                     .relIndex = 13,
                     .relTablePage = 17,
                     .cascadeUpdates = 21,
                     .cascadeDeletes = 22,
                     .type = 23,
                     .size = 28},
};

// ACE adds the counter of complex columns' ids and keeps each complex
// column's id in its block.
inline constexpr TdefLayout kTdefAce = [] {
    TdefLayout l = kTdefJet4;
    l.header.complexAutoNumber = 28;
    l.column.complexId = 11;
    return l;
}();

}  // namespace jet
