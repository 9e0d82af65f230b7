// A table definition (TDEF): columns, indexes, counters and the usage maps
// that say which pages hold the table's rows. It is read from one or more
// chained definition pages and can be written back when counters change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/core/value.h"
#include "jet/storage/data_page.h"
#include "jet/storage/format.h"
#include "jet/storage/header.h"

namespace jet {

class Pager;

// An object id of the catalogue keeps its table's definition page in its
// low 24 bits.
inline std::uint32_t tdefPageOfObject(std::int32_t objectId) {
    return static_cast<std::uint32_t>(objectId) & 0x00FFFFFF;
}

namespace column_flags {
constexpr std::uint8_t kFixedLength = 0x01;
constexpr std::uint8_t kUpdatable = 0x02;
constexpr std::uint8_t kAutoLong = 0x04;
constexpr std::uint8_t kReplication = 0x10;
constexpr std::uint8_t kAutoGuid = 0x40;
constexpr std::uint8_t kHyperlink = 0x80;
constexpr std::uint8_t kExtCompressedUnicode = 0x01;
constexpr std::uint8_t kExtCalculated = 0xC0;
}  // namespace column_flags

struct ColumnDef {
    std::string name;
    std::uint8_t rawType = 0;       // for calculated columns, the type of their results
    std::uint8_t declaredType = 0;  // the type code as the definition stores it
    std::uint16_t number = 0;       // identifies the column inside rows and indexes
    std::uint16_t varIndex = 0;     // slot in a row's variable-offset table
    std::uint16_t fixedOffset = 0;  // byte offset among a row's fixed columns
    std::uint16_t length = 0;       // bytes; for text, twice the characters in Jet 4/ACE
    std::uint8_t flags = 0;
    std::uint8_t extFlags = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    SortOrder sortOrder;
    std::uint16_t codePage = 0;  // Jet 3 text: the code page of its values, the file's when it names none
    std::uint32_t complexId = 0;
    std::size_t definitionOffset = 0;  // where its block starts in the definition buffer
    bool required = false;             // from the column's properties
    bool allowZeroLength = true;       // likewise; false refuses "" in text columns
    std::string expression;            // a calculated column's Expression property
    std::string defaultValue;          // the DefaultValue property, as Access keeps it

    DataType type() const { return static_cast<DataType>(rawType); }
    bool isFixed() const { return (flags & column_flags::kFixedLength) != 0; }
    // The flag bits alone do not make an auto-number: complex columns always
    // carry the Long bit, and Jet 3 sets the GUID bit on many ordinary columns.
    bool isAutoLong() const { return (flags & column_flags::kAutoLong) != 0 && type() == DataType::Long; }
    bool isAutoGuid() const { return (flags & column_flags::kAutoGuid) != 0 && type() == DataType::Guid; }
    bool isAutoNumber() const { return isAutoLong() || isAutoGuid(); }
    bool isHyperlink() const { return (flags & column_flags::kHyperlink) != 0; }
    bool isCompressedUnicode() const { return (extFlags & column_flags::kExtCompressedUnicode) != 0; }
    bool isCalculated() const { return (extFlags & column_flags::kExtCalculated) != 0; }
    bool isComplex() const { return rawType == static_cast<std::uint8_t>(DataType::Complex); }
    bool isLongValue() const {
        return rawType == static_cast<std::uint8_t>(DataType::Memo) ||
               rawType == static_cast<std::uint8_t>(DataType::OLE);
    }
    bool isBoolean() const { return rawType == static_cast<std::uint8_t>(DataType::Boolean); }
    // A Yes/No stored as its bit of the row's null mask alone; a calculated
    // one keeps its value among the variable columns.
    bool isMaskBit() const { return isBoolean() && !isCalculated(); }
    bool isTextual() const {
        return rawType == static_cast<std::uint8_t>(DataType::Text) ||
               rawType == static_cast<std::uint8_t>(DataType::Memo);
    }
    // Known type whose values the engine can decode.
    bool isKnownType() const;
};

namespace index_flags {
constexpr std::uint8_t kUnique = 0x01;
constexpr std::uint8_t kIgnoreNulls = 0x02;
constexpr std::uint8_t kRequired = 0x08;
}  // namespace index_flags

constexpr std::uint8_t kIndexColumnAscending = 0x01;

struct IndexColumn {
    std::size_t column = 0;  // position in TableDef::columns
    bool ascending = true;
};

// A physical index: the B-tree that holds the keys.
struct RealIndex {
    std::vector<IndexColumn> columns;
    std::uint32_t usageMapPointer = 0;  // packed RowId of its usage map
    std::uint32_t rootPage = 0;
    std::uint8_t flags = 0;
    std::uint32_t rowCount = 0;  // the counter kept ahead of the definitions
    std::size_t definitionOffset = 0;
    std::size_t rowCountOffset = 0;
    std::size_t rootPageOffset = 0;

    bool unique() const { return (flags & index_flags::kUnique) != 0; }
    bool ignoreNulls() const { return (flags & index_flags::kIgnoreNulls) != 0; }
    bool required() const { return (flags & index_flags::kRequired) != 0; }
};

constexpr std::uint8_t kIndexTypePrimary = 0x01;
constexpr std::uint8_t kIndexTypeForeign = 0x02;

// A named index as users see it; several may share one physical index.
struct LogicalIndex {
    std::string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;
    std::uint8_t type = 0;
    // Foreign-key reference, when type is foreign and relIndex is valid.
    std::uint8_t relTableType = 0;
    std::int32_t relIndex = -1;
    std::uint32_t relTablePage = 0;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;

    bool isPrimary() const { return type == kIndexTypePrimary; }
    bool isForeignKey() const { return type == kIndexTypeForeign && relIndex >= 0; }
};

// The long-value column usage maps (ACE keeps per-column maps of the pages
// holding that column's long values).
struct ColumnUsageMaps {
    std::uint16_t columnNumber = 0;
    std::uint32_t ownedPages = 0;
    std::uint32_t freePages = 0;
};

constexpr std::uint8_t kTableTypeUser = 0x4E;
constexpr std::uint8_t kTableTypeSystem = 0x53;

struct TableDef {
    std::uint32_t page = 0;            // first definition page
    std::vector<std::uint32_t> pages;  // every page of the chain, first included
    Bytes buffer;                      // the definition with the page headers of the later pages removed
    std::uint32_t rowCount = 0;
    std::uint32_t autoNumber = 0;
    std::uint32_t complexAutoNumber = 0;
    std::uint8_t tableType = 0;
    std::uint16_t maxColumns = 0;
    std::uint16_t varColumnCount = 0;
    std::vector<ColumnDef> columns;  // design order
    std::vector<RealIndex> realIndexes;
    std::vector<LogicalIndex> indexes;
    std::vector<ColumnUsageMaps> columnUsageMaps;
    std::uint32_t ownedPagesPointer = 0;
    std::uint32_t freePagesPointer = 0;

    std::optional<std::size_t> findColumn(const std::string& name) const;  // case-insensitive
};

// Reads and checks the definition starting at `page`. Throws Error(Corrupt)
// when the pages do not hold a consistent definition.
TableDef readTableDef(Pager& pager, std::uint32_t page);

// Decodes and checks the blocks of a definition's buffer (its pages as
// readTableDef joins them); `page` names it in errors, `fileCodePage` is the
// code page of Jet 3 text columns that name none. The result has no pages.
TableDef decodeTableDef(const Format& f, std::uint16_t fileCodePage, std::uint32_t page, Bytes buffer);

// Writes the counters (rows, auto-numbers, unique entries per index) and
// index root pages back into the definition's buffer.
void putCounters(const Format& f, TableDef& table);

// A definition's buffer is its first page whole, then each later page of
// the chain without that page's header. Page `k` holds the `length` bytes
// of the buffer from `from` on, at `at` in the page.
struct TableDefSlice {
    std::size_t from = 0;
    std::size_t at = 0;
    std::size_t length = 0;
};
TableDefSlice tableDefSlice(const Format& f, std::size_t k);

// Page `k` of the definition as the buffer has it; `stored` is the page as
// stored, whose header a later page keeps.
Bytes tableDefPage(const Format& f, const TableDef& table, std::size_t k, ByteSpan stored);

// Writes the counters back into the definition's pages, inside the pager's
// current write group; pages whose bytes did not change are left alone.
void writeTableDef(Pager& pager, TableDef& table);

// Case-insensitive comparison of names as Access compares object names.
bool namesEqual(const std::string& a, const std::string& b);

}  // namespace jet
