// Encoding a table definition (TDEF) from a fully resolved layout: the one
// writer of the blocks readTableDef reads, used for the tables users create
// and for the system tables of a new database alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/schema/table_def.h"
#include "jet/storage/format.h"
#include "jet/storage/header.h"

namespace jet {

// A column block and its name, every field already decided.
struct ColumnLayout {
    std::string name;
    std::uint8_t type = 0;
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;  // bytes
    std::uint8_t flags = 0;
    std::uint8_t extFlags = 0;
    std::uint8_t precision = 0;  // Decimal only, as is scale
    std::uint8_t scale = 0;
    SortOrder sortOrder;  // of every other type
    // Access repeats the number after the variable slot in the tables it
    // makes for users and leaves 0 there in its own system tables.
    bool repeatsNumber = true;
};

// An index tree: its keys by column number, its flag byte, and where its
// usage map and root page are.
struct RealIndexLayout {
    struct Key {
        std::uint16_t columnNumber = 0;
        bool ascending = true;
    };
    std::vector<Key> keys;
    std::uint8_t flags = 0;
    std::uint32_t usageMap = 0;  // packed row pointer
    std::uint32_t rootPage = 0;
};

// A named index over one of the trees; stored in the order given.
struct LogicalIndexLayout {
    std::string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;
    std::uint8_t type = 0;
};

struct TableLayout {
    std::uint8_t tableType = kTableTypeUser;
    std::vector<ColumnLayout> columns;  // in the definition's order
    std::vector<RealIndexLayout> realIndexes;
    std::vector<LogicalIndexLayout> logicalIndexes;
    std::vector<ColumnUsageMaps> longValueMaps;
    std::uint32_t ownedPages = 0;  // packed row pointers of the table's maps
    std::uint32_t freePages = 0;
};

// The definition as readTableDef's buffer holds it: the first page's
// header and every block, with no header of a later page. A new table has
// no rows and its auto-number counter at 0.
Bytes encodeTableDef(const Format& f, const TableLayout& layout);

// How many pages the encoded definition takes.
std::size_t tableDefPageCount(const Format& f, const Bytes& definition);

// The definition cut onto `pages` (as many as tableDefPageCount), each
// later page behind a header of its own that the page before names.
std::vector<Bytes> tableDefPages(const Format& f, const Bytes& definition, const std::vector<std::uint32_t>& pages);

}  // namespace jet
