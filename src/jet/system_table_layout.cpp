/*
 * Builds in memory the first pages of a new database for a list of system tables: one definition
 * page per table, data pages holding the tables' inline usage-map rows, and an empty leaf index
 * root for each index. layOutSystemTables appends to `pages` in a fixed order. It reserves the
 * definition pages first so their numbers are known, lets MapRows pack map rows onto as many data
 * pages as needed, then appends each index root and marks it in that index's map. Only then does
 * DefinitionBuilder write each definition page, which needs every map pointer and root page.
 * globalUsageMapPage builds the database-wide map page separately from the final page count.
 */
#include "jet/system_table_layout.h"

#include <algorithm>

#include "jet/data_page.h"
#include "jet/index_page.h"
#include "jet/page_allocator.h"
#include "jet/table_def.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

// Numbers Access writes into every table, column and logical index block,
// and into every index tree block.
constexpr std::uint32_t kTableMagic = 1625;
constexpr std::uint32_t kIndexMagic = 1923;
// Each real index block has room for this many columns, at 3 bytes each.
constexpr std::size_t kIndexColumnSlots = 10;
// Marks an unused index column slot and ends the list of long-value column entries.
constexpr std::uint16_t kNoColumn = 0xFFFF;
// These header bytes are left out when build() computes a definition page's free space.
constexpr std::size_t kPageHeader = 8;
// An inline map: its kind, its first page, then one bit per page.
constexpr std::size_t kMapRowHeader = 5;

bool isLongValue(const SystemColumn& c) {
    return c.type == static_cast<std::uint8_t>(DataType::Memo) || c.type == static_cast<std::uint8_t>(DataType::OLE);
}
bool isFixed(const SystemColumn& c) { return (c.flags & column_flags::kFixedLength) != 0; }
bool isBoolean(const SystemColumn& c) { return c.type == static_cast<std::uint8_t>(DataType::Boolean); }

// Where a table's usage maps live, as packed row pointers.
struct TableMaps {
    std::uint32_t owned = 0;
    std::uint32_t free = 0;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> columns;  // long-value column, its owned map (free follows)
    std::vector<std::uint32_t> indexes;                            // by index number
    std::vector<std::uint32_t> roots;                              // by index number
};

// The map rows of the tables, on as many data pages as they need.
class MapRows {
public:
    MapRows(const Format& f, std::vector<Bytes>& pages) : f_(f), pages_(pages) {}

    // Each row is an empty inline map: inline kind, start page 0, nothing marked. current_ == 0 is
    // taken to mean that no map page has been started yet.
    std::uint32_t add() {
        Bytes row(kMapRowHeader + f_.usageMapInlineBytes, 0);
        row[0] = kUsageMapInline;
        if (current_ == 0 || !rowFits(f_, pages_[current_], row.size())) {
            current_ = static_cast<std::uint32_t>(pages_.size());
            pages_.push_back(newDataPage(f_, 0));
        }
        std::uint8_t slot = appendRowToPage(f_, pages_[current_], row);
        // The packed RowId names the page and slot; callers keep it as the map's pointer.
        return RowId{current_, slot}.packed();
    }

    // Marks `page` in the inline map at `pointer`, whose window starts at page 0.
    void mark(std::uint32_t pointer, std::uint32_t page) {
        RowId at = RowId::fromPacked(pointer);
        Bytes& p = pages_[at.page];
        // The row's start comes from the page's row offset table, masked with kRowOffsetMask, so
        // the bit is set in place in the page bytes.
        std::size_t start = u16(p, f_.dataRowTableOffset + 2 * at.row) & kRowOffsetMask;
        // Only pages inside the one window starting at 0 can be marked: with 64 inline bytes,
        // pages 0 to 511.
        if (page / 8 >= f_.usageMapInlineBytes)
            throw Error(ErrorCode::Usage, "the system tables do not fit the first pages");
        p[start + kMapRowHeader + page / 8] |= static_cast<std::uint8_t>(1u << (page % 8));
    }

private:
    const Format& f_;
    std::vector<Bytes>& pages_;
    std::uint32_t current_ = 0;
};

TableMaps addMaps(const SystemTable& t, MapRows& rows) {
    TableMaps m;
    // The owned map and then the free map come first. Each long-value column gets an owned row
    // followed by its free row, and build() writes owned + 1 as the free pointer, so those two
    // add() calls must stay back to back.
    m.owned = rows.add();
    m.free = rows.add();
    for (const SystemColumn& c : t.columns) {
        if (!isLongValue(c)) continue;
        std::uint32_t owned = rows.add();
        rows.add();
        m.columns.emplace_back(c.number, owned);
    }
    m.indexes.resize(t.indexes.size());
    // One map per index, added in the order of t.indexes and later looked up by index number.
    for (std::size_t k = 0; k < t.indexes.size(); ++k) m.indexes[k] = rows.add();
    return m;
}

// Real index blocks are written in number order, so every number from 0 to size - 1 must be
// present; a gap throws Usage.
const SystemIndex& indexNumbered(const SystemTable& t, std::uint32_t number) {
    for (const SystemIndex& i : t.indexes)
        if (i.number == number) return i;
    throw Error(ErrorCode::Usage, std::string("the indexes of ") + t.name + " are not numbered from 0");
}

// Builds one definition page; `pos` runs through it as the blocks follow
// each other.
class DefinitionBuilder {
public:
    DefinitionBuilder(const Format& f, SortOrder sortOrder, const SystemTable& t, const TableMaps& maps)
        : f_(f), sort_(sortOrder), t_(t), maps_(maps), b_(f.pageSize, 0) {}

    Bytes build() {
        // Order on the page: header, one real-index count entry per index, the column blocks
        // (reserved now, filled after the names because their slots are fixed), column names, real
        // indexes by number, logical indexes, index names, long-value map entries, then the 0xFFFF
        // end mark.
        header();
        pos_ = f_.tdefHeaderSize + t_.indexes.size() * f_.tdefRealIndexCountSize;
        std::size_t columnsAt = pos_;
        pos_ += t_.columns.size() * f_.columnDefSize;
        for (const SystemColumn& c : t_.columns) name(c.name);
        for (std::size_t i = 0; i < t_.columns.size(); ++i) column(t_.columns[i], columnsAt + i * f_.columnDefSize);
        for (std::uint32_t n = 0; n < t_.indexes.size(); ++n) realIndex(indexNumbered(t_, n));
        for (const SystemIndex& i : t_.indexes) logicalIndex(i);
        for (const SystemIndex& i : t_.indexes) name(i.name);
        // Each entry is 10 bytes: the column number, its owned map pointer and its free map
        // pointer.
        for (const auto& [number, owned] : maps_.columns) {
            room(10);
            put16(b_, pos_, number);
            put32(b_, pos_ + 2, owned);
            put32(b_, pos_ + 6, owned + 1);
            pos_ += 10;
        }
        room(2);
        put16(b_, pos_, kNoColumn);
        pos_ += 2;
        // The used length and the free space are written last, once pos_ is final; with 4096-byte
        // pages and pos_ = 700, the free space is 4096 - 8 - 700 = 3388.
        put32(b_, f_.tdefLengthOffset, static_cast<std::uint32_t>(pos_));
        put16(b_, 2, static_cast<std::uint16_t>(f_.pageSize - kPageHeader - pos_));
        return b_;
    }

private:
    // Names, index blocks and map entries check room first, so a table too large throws Usage
    // rather than writing past the page.
    void room(std::size_t n) const {
        if (pos_ + n > b_.size())
            throw Error(ErrorCode::Usage, std::string("the definition of ") + t_.name + " does not fit one page");
    }

    void header() {
        b_[0] = kPageTableDef;
        b_[1] = 0x01;
        put32(b_, f_.tdefLengthOffset + 4, kTableMagic);
        put32(b_, f_.tdefAutoNumberOffset + 4, 1);
        b_[f_.tdefTableTypeOffset] = t_.tableType;
        auto columns = static_cast<std::uint16_t>(t_.columns.size());
        put16(b_, f_.tdefMaxColsOffset, columns);
        // Counts the columns without the fixed-length flag.
        put16(b_, f_.tdefNumVarColsOffset,
              static_cast<std::uint16_t>(std::count_if(t_.columns.begin(), t_.columns.end(),
                                                       [](const SystemColumn& c) { return !isFixed(c); })));
        put16(b_, f_.tdefNumColsOffset, columns);
        put32(b_, f_.tdefNumIndexesOffset, static_cast<std::uint32_t>(t_.indexes.size()));
        put32(b_, f_.tdefNumRealIndexesOffset, static_cast<std::uint32_t>(t_.indexes.size()));
        put32(b_, f_.tdefOwnedPagesOffset, maps_.owned);
        put32(b_, f_.tdefFreeSpacePagesOffset, maps_.free);
    }

    void name(const std::string& text) {
        // A name is stored as its byte count followed by its UTF-16LE bytes, with no terminator.
        Bytes bytes = utf8ToUtf16le(text);
        room(f_.nameLengthSize + bytes.size());
        put16(b_, pos_, static_cast<std::uint16_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), b_.begin() + static_cast<std::ptrdiff_t>(pos_ + f_.nameLengthSize));
        pos_ += f_.nameLengthSize + bytes.size();
    }

    // Variable columns take offset-table slots in column-number order; a
    // fixed one records how many variable columns come before it.
    std::uint16_t varIndex(const SystemColumn& c) const {
        // For columns 0 fixed, 1 variable, 2 fixed and 3 variable, column 2 and column 3 both get
        // 1.
        std::uint16_t before = 0;
        for (const SystemColumn& o : t_.columns)
            if (!isFixed(o) && o.number < c.number) ++before;
        return before;
    }

    // Fixed columns follow each other in column-number order; a Yes/No
    // lives in the null mask and takes no room.
    std::uint16_t fixedOffset(const SystemColumn& c) const {
        if (!isFixed(c) || isBoolean(c)) return 0;
        // For column 0 a 4-byte fixed column, 1 a Yes/No and 2 an 8-byte fixed column, column 2
        // gets offset 4.
        std::uint16_t offset = 0;
        for (const SystemColumn& o : t_.columns)
            if (isFixed(o) && !isBoolean(o) && o.number < c.number)
                offset = static_cast<std::uint16_t>(offset + o.length);
        return offset;
    }

    void column(const SystemColumn& c, std::size_t at) {
        b_[at + f_.colTypeOffset] = c.type;
        put32(b_, at + f_.colTypeOffset + 1, kTableMagic);
        put16(b_, at + f_.colNumberOffset, c.number);
        put16(b_, at + f_.colVarIndexOffset, varIndex(c));
        if (c.type == static_cast<std::uint8_t>(DataType::Numeric)) {
            b_[at + f_.colPrecisionOffset] = 18;
            b_[at + f_.colScaleOffset] = 0;
        } else {
            put16(b_, at + f_.colSortOrderOffset, sort_.value);
            b_[at + f_.colSortOrderOffset + 3] = static_cast<std::uint8_t>(sort_.version);
        }
        b_[at + f_.colFlagsOffset] = c.flags;
        b_[at + f_.colExtFlagsOffset] = c.extFlags;
        put16(b_, at + f_.colFixedOffsetOffset, fixedOffset(c));
        put16(b_, at + f_.colLengthOffset, c.length);
    }

    void realIndex(const SystemIndex& i) {
        room(f_.realIndexDefSize);
        put32(b_, pos_, kIndexMagic);
        std::size_t slot = pos_ + f_.realIndexSkipBefore;
        // Ten 3-byte slots, each a column number and its order, with unused ones set to 0xFFFF and
        // 0. After the loop, `slot` sits just past them, where the map pointer, root page and
        // flags follow.
        for (std::size_t k = 0; k < kIndexColumnSlots; ++k, slot += 3) {
            bool used = k < i.columns.size();
            put16(b_, slot, used ? i.columns[k] : kNoColumn);
            b_[slot + 2] = used ? kIndexColumnAscending : 0;
        }
        // maps_.roots is filled by layOutSystemTables before build() runs.
        put32(b_, slot, maps_.indexes[i.number]);
        put32(b_, slot + 4, maps_.roots[i.number]);
        b_[slot + 12] = i.flags;
        pos_ += f_.realIndexDefSize;
    }

    void logicalIndex(const SystemIndex& i) {
        room(f_.logicalIndexDefSize);
        put32(b_, pos_, kTableMagic);
        std::size_t at = pos_ + f_.logicalIndexSkipBefore;
        put32(b_, at, i.number);
        put32(b_, at + 4, i.number);
        put32(b_, at + 9, 0xFFFFFFFF);  // no related table
        b_[at + 19] = i.primary ? kIndexTypePrimary : 0;
        pos_ += f_.logicalIndexDefSize;
    }

    const Format& f_;
    SortOrder sort_;
    const SystemTable& t_;
    const TableMaps& maps_;
    Bytes b_;
    std::size_t pos_ = 0;
};

// A leaf with no entries that points back to its table's definition page.
Bytes emptyIndexRoot(const Format& f, std::uint32_t tdefPage) {
    IndexPage root;
    root.leaf = true;
    root.tdefPage = tdefPage;
    return encodeIndexPage(f, root);
}

}  // namespace

std::vector<std::uint32_t> layOutSystemTables(const Format& f, SortOrder sortOrder,
                                              const std::vector<SystemTable>& tables, std::vector<Bytes>& pages) {
    std::vector<std::uint32_t> definitions;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        definitions.push_back(static_cast<std::uint32_t>(pages.size()));
        pages.emplace_back();  // filled once the maps and roots have their places
    }
    // Map rows go after the definition pages, so every pointer handed out names a page number that
    // is already fixed.
    MapRows rows(f, pages);
    std::vector<TableMaps> maps;
    for (const SystemTable& t : tables) maps.push_back(addMaps(t, rows));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // Roots are appended after all map pages, and each one is marked in its index's map, so
        // every root must fall inside the first inline window that mark() accepts.
        for (std::uint32_t map : maps[i].indexes) {
            auto root = static_cast<std::uint32_t>(pages.size());
            pages.push_back(emptyIndexRoot(f, definitions[i]));
            rows.mark(map, root);
            maps[i].roots.push_back(root);
        }
        // Replaces the empty placeholder now that this table's maps and roots are known.
        pages[definitions[i]] = DefinitionBuilder(f, sortOrder, tables[i], maps[i]).build();
    }
    return definitions;
}

// The global map's window starts at page 0, and a set bit means free. So every page from pageCount
// to the end of the window is set, while the pages already laid out stay clear: with pageCount 10,
// bits 0 to 9 are clear.
Bytes globalUsageMapPage(const Format& f, std::uint32_t pageCount) {
    Bytes page = newDataPage(f, kGlobalUsageMapPage);
    Bytes row(kMapRowHeader + f.usageMapInlineBytes, 0);
    row[0] = kUsageMapInline;
    for (std::size_t p = pageCount; p < f.usageMapInlineBytes * 8; ++p)
        row[kMapRowHeader + p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
    appendRowToPage(f, page, row);
    return page;
}

}  // namespace jet
