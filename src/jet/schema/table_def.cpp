/*
 * Decodes a table definition that spans chained pages into a TableDef and writes changed counters
 * back. readTableDef follows the next-page links and joins the first page whole with the bodies of
 * later pages into one buffer. The Decoder walks that buffer in a fixed order: header, per-index
 * row counts, column blocks then names, real indexes, logical indexes then names, and column usage
 * maps. Decoded counters and root pages keep their buffer offsets, so putCounters patches them in
 * place and writeTableDef cuts the buffer back into pages, writing only those that differ.
 */
#include "jet/schema/table_def.h"

#include <algorithm>
#include <set>

#include "jet/core/text_codec.h"
#include "jet/storage/pager.h"

namespace jet {

namespace {

// Past these the definition is treated as damaged rather than huge.
constexpr std::size_t kMaxDefinitionPages = 64;
// Both limits are checked against the header's counts before any column or index block is read.
constexpr std::size_t kMaxColumns = 255;
constexpr std::size_t kMaxIndexes = 255;

// The error always names the first page of the chain, even when a later page is at fault.
[[noreturn]] void corrupt(std::uint32_t page, const std::string& what) {
    throw Error(ErrorCode::Corrupt, "the table definition at page " + std::to_string(page) + " is damaged: " + what);
}

// Folds only these uppercase ranges: ASCII, Latin-1 except 0xD7, Greek except 0x3A2, both Cyrillic
// rows, and even code points from 0x100 to 0x17F except 0x130 and 0x138. For example, 0x41 becomes
// 0x61, 0x400 becomes 0x450 and 0x100 becomes 0x101. Any other code point, including every
// lowercase one, passes unchanged.
char32_t foldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x100 && c <= 0x17F && (c % 2) == 0 && c != 0x130 && c != 0x138) return c + 1;
    return c;
}

// A Jet 3 text column whose definition names no code page (0) keeps its
// text in the file's. Decided here once, so that reading, writing and
// conversion all use the same one.
std::uint16_t columnCodePage(std::uint16_t named, std::uint16_t file) { return named != 0 ? named : file; }

// Decodes a definition's blocks in their order, one function per kind of
// block; pos_ is where the next block starts.
class Decoder {
public:
    // The decoder keeps references to the TableDef and its buffer, so both must outlive decode().
    Decoder(const Format& f, std::uint16_t fileCodePage, TableDef& t)
        : f_(f), l_(f.tdef), fileCodePage_(fileCodePage), t_(t), b_(t.buffer) {}

    // Each block is found only by where the previous one ended through pos_, so reordering these
    // calls would read every later block from the wrong offset.
    void decode() {
        const Counts n = header();
        realIndexCounts(n.realIndexes);
        columns(n.columns);
        realIndexes();
        logicalIndexes(n.logicalIndexes);
        columnUsageMaps();
    }

private:
    struct Counts {
        std::size_t columns = 0;
        std::size_t realIndexes = 0;
        std::size_t logicalIndexes = 0;
    };

    [[noreturn]] void fail(const std::string& what) const { corrupt(t_.page, what); }

    Counts header() {
        const TdefLayout::Header& h = l_.header;
        t_.rowCount = u32(b_, h.rows);
        t_.autoNumber = u32(b_, h.autoNumber);
        if (h.complexAutoNumber) t_.complexAutoNumber = u32(b_, *h.complexAutoNumber);
        t_.tableType = u8(b_, h.tableType);
        t_.maxColumns = u16(b_, h.maxColumns);
        t_.varColumnCount = u16(b_, h.varColumns);
        // The header stores the column count in 16 bits and both index counts in 32 bits.
        Counts n{u16(b_, h.columns), u32(b_, h.realIndexes), u32(b_, h.logicalIndexes)};
        t_.ownedPagesPointer = u32(b_, h.ownedPages);
        t_.freePagesPointer = u32(b_, h.freePages);
        // varColumnCount is bounded as well, because column() later checks each variable column's
        // slot against it.
        if (n.columns > kMaxColumns || n.realIndexes > kMaxIndexes || n.logicalIndexes > kMaxIndexes ||
            t_.varColumnCount > kMaxColumns)
            fail("its column or index counts are out of range");
        // The first per-index count block starts right after the fixed header.
        pos_ = h.size;
        return n;
    }

    void realIndexCounts(std::size_t count) {
        t_.realIndexes.resize(count);
        for (RealIndex& ri : t_.realIndexes) {
            // The offset is kept so that putCounters can write an updated count back to the same
            // place.
            ri.rowCountOffset = pos_ + l_.realIndexCount.rows;
            ri.rowCount = u32(b_, ri.rowCountOffset);
            pos_ += l_.realIndexCount.size;
        }
    }

    // The blocks come first, then the names in the same order.
    void columns(std::size_t count) {
        // For example, with 3 columns and 25-byte blocks starting at 100, the names begin at 175
        // and column i's block is at 100 + 25i.
        const std::size_t first = pos_;
        pos_ += count * l_.column.size;
        t_.columns.resize(count);
        // Names are read before the blocks are decoded, which moves pos_ past them to where the
        // real index blocks begin.
        for (ColumnDef& c : t_.columns) c.name = name();
        for (std::size_t i = 0; i < count; ++i) column(t_.columns[i], first + i * l_.column.size);
    }

    void column(ColumnDef& c, std::size_t at) const {
        const TdefLayout::Column& l = l_.column;
        c.definitionOffset = at;
        c.rawType = u8(b_, at + l.type);
        c.declaredType = c.rawType;
        c.number = u16(b_, at + l.number);
        c.varIndex = u16(b_, at + l.varIndex);
        c.flags = u8(b_, at + l.flags);
        if (l.extFlags) c.extFlags = u8(b_, at + *l.extFlags);
        c.fixedOffset = u16(b_, at + l.fixedOffset);
        c.length = u16(b_, at + l.length);
        if (c.rawType == static_cast<std::uint8_t>(DataType::Numeric)) {
            c.precision = u8(b_, at + l.precision);
            c.scale = u8(b_, at + l.scale);
        }
        if (c.isTextual()) {
            c.sortOrder = sortOrder(at);
            // The code page is read only when the layout has that field; otherwise it stays 0.
            if (l.codePage) c.codePage = columnCodePage(u16(b_, at + *l.codePage), fileCodePage_);
        }
        if (c.isComplex() && l.complexId) c.complexId = u32(b_, at + *l.complexId);
        // A maxColumns of 0 turns this check off.
        if (c.number >= t_.maxColumns && t_.maxColumns != 0) fail("a column number exceeds the column limit");
        // Fixed columns and Yes/No columns have no slot in the offset table, so only other columns
        // are checked.
        if (!c.isFixed() && c.varIndex >= t_.varColumnCount && !c.isBoolean())
            fail("a variable column points outside the offset table");
    }

    // Jet 3 keeps no version beside its sort orders.
    SortOrder sortOrder(std::size_t at) const {
        const TdefLayout::Column& l = l_.column;
        std::uint16_t value = u16(b_, at + l.sortOrder);
        // Without a version field, 0 maps to kGeneral97 and other values get version -1. With one,
        // 0 maps to kGeneral from Ace14 on and to kGeneralLegacy before it, and other values keep
        // the stored version.
        if (!l.sortVersion) return value == 0 ? kGeneral97 : SortOrder{value, -1};
        auto version = static_cast<std::int8_t>(u8(b_, at + *l.sortVersion));
        if (value == 0) return f_.version >= Version::Ace14 ? kGeneral : kGeneralLegacy;
        return SortOrder{value, version};
    }

    void realIndexes() {
        for (RealIndex& ri : t_.realIndexes) {
            realIndex(ri, pos_);
            pos_ += l_.realIndex.size;
        }
    }

    void realIndex(RealIndex& ri, std::size_t at) const {
        const TdefLayout::RealIndex& l = l_.realIndex;
        ri.definitionOffset = at;
        // Unused slots are skipped wherever they appear, so ri.columns holds only the used keys in
        // slot order.
        for (std::size_t k = 0; k < TdefLayout::RealIndex::kKeySlots; ++k) {
            const std::size_t slot = at + l.keys + k * TdefLayout::KeySlot::kSize;
            std::uint16_t number = u16(b_, slot + TdefLayout::KeySlot::kColumn);
            std::uint8_t order = u8(b_, slot + TdefLayout::KeySlot::kOrder);
            if (number == TdefLayout::kUnused) continue;
            ri.columns.push_back(IndexColumn{columnNumbered(number), (order & kIndexColumnAscending) != 0});
        }
        ri.usageMapPointer = u32(b_, at + l.usageMap);
        // The root page's offset is kept so that putCounters can write a new root back.
        ri.rootPageOffset = at + l.rootPage;
        ri.rootPage = u32(b_, ri.rootPageOffset);
        ri.flags = u8(b_, at + l.flags);
    }

    // The last column of that number, as an index names it.
    std::size_t columnNumbered(std::uint16_t number) const {
        // The loop keeps the last match, so when two columns share a number the later one in
        // design order is used.
        std::optional<std::size_t> col;
        for (std::size_t i = 0; i < t_.columns.size(); ++i)
            if (t_.columns[i].number == number) col = i;
        if (!col) fail("an index names a column that does not exist");
        return *col;
    }

    void logicalIndexes(std::size_t count) {
        const TdefLayout::LogicalIndex& l = l_.logicalIndex;
        t_.indexes.resize(count);
        for (LogicalIndex& li : t_.indexes) {
            const std::size_t at = pos_;
            li.number = u32(b_, at + l.number);
            li.realIndex = u32(b_, at + l.realIndex);
            li.relTableType = u8(b_, at + l.relTableType);
            li.relIndex = i32(b_, at + l.relIndex);
            li.relTablePage = u32(b_, at + l.relTablePage);
            li.cascadeUpdates = u8(b_, at + l.cascadeUpdates) != 0;
            li.cascadeDeletes = u8(b_, at + l.cascadeDeletes) != 0;
            li.type = u8(b_, at + l.type);
            pos_ += l.size;
            // After decode, every logical index's realIndex is a valid position in t_.realIndexes.
            if (li.realIndex >= t_.realIndexes.size()) fail("an index refers to a missing index tree");
        }
        // The names follow all logical index blocks, in the same order.
        for (LogicalIndex& li : t_.indexes) li.name = name();
    }

    // The long-value usage maps of the columns, ended by an unused number;
    // a definition that ends first has no end marker.
    void columnUsageMaps() {
        using M = TdefLayout::ColumnUsageMap;
        // An entry is read only when all of it fits; a partial final entry or the unused number
        // ends the list.
        while (pos_ + M::kColumn + sizeof(std::uint16_t) <= b_.size()) {
            std::uint16_t number = u16(b_, pos_ + M::kColumn);
            if (number == TdefLayout::kUnused || pos_ + M::kSize > b_.size()) break;
            t_.columnUsageMaps.push_back(
                ColumnUsageMaps{number, u32(b_, pos_ + M::kOwnedPages), u32(b_, pos_ + M::kFreePages)});
            pos_ += M::kSize;
        }
    }

    std::string name() {
        // The layout decides whether the length prefix takes 1 byte or 2.
        std::size_t len = l_.nameLength == 1 ? u8(b_, pos_) : u16(b_, pos_);
        pos_ += l_.nameLength;
        ByteSpan bytes = sub(b_, pos_, len);
        pos_ += len;
        return decodeFileText(f_.jet3, bytes, fileCodePage_);
    }

    const Format& f_;
    const TdefLayout& l_;
    std::uint16_t fileCodePage_;
    TableDef& t_;
    const Bytes& b_;
    std::size_t pos_ = 0;
};
}  // namespace

bool namesEqual(const std::string& a, const std::string& b) {
    // Identical bytes match at once, even when they are not valid UTF-8.
    if (a.size() == b.size() && a == b) return true;
    std::u32string x, y;
    try {
        x = utf8ToCodePoints(a);
        y = utf8ToCodePoints(b);
    } catch (const Error&) {
        // Different names of which either is invalid UTF-8 compare unequal instead of throwing.
        return false;
    }
    // Folding maps one code point to one, so different lengths can never match.
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (foldCase(x[i]) != foldCase(y[i])) return false;
    return true;
}

// Only these raw codes count as known; 0x0D, 0x0E, 0x11 and anything above 0x14 do not.
bool ColumnDef::isKnownType() const {
    switch (rawType) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0F:
        case 0x10:
        case 0x12:
        case 0x13:
        case 0x14: return true;
        default: return false;
    }
}

// Returns the first case-insensitive match in design order.
std::optional<std::size_t> TableDef::findColumn(const std::string& n) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (namesEqual(columns[i].name, n)) return i;
    return std::nullopt;
}

// The result owns the buffer, and its pages list stays empty.
TableDef decodeTableDef(const Format& f, std::uint16_t fileCodePage, std::uint32_t page, Bytes buffer) {
    TableDef t;
    t.page = page;
    t.buffer = std::move(buffer);
    Decoder(f, fileCodePage, t).decode();
    return t;
}

TableDef readTableDef(Pager& pager, std::uint32_t page) {
    const Format& f = pager.format();
    std::vector<std::uint32_t> pages;
    Bytes buffer;
    std::set<std::uint32_t> seen;
    std::uint32_t next = page;
    // A next-page link of 0 ends the chain.
    while (next != 0) {
        // A page seen twice, or a chain longer than 64 pages, raises the same error; e.g. the
        // chain A→B→A fails on the second A.
        if (!seen.insert(next).second || seen.size() > kMaxDefinitionPages) corrupt(page, "its pages form a loop");
        PageRef p = pager.read(next);
        if ((*p)[TdefLayout::Page::kType] != kPageTableDef)
            corrupt(page, "page " + std::to_string(next) + " is not a table definition page");
        pages.push_back(next);
        // The first page is kept whole and later ones lose their header, which matches the slices
        // that tableDefSlice computes.
        if (buffer.empty()) buffer.assign(p->begin(), p->end());
        else buffer.insert(buffer.end(), p->begin() + TdefLayout::Page::kSize, p->end());
        next = u32(*p, TdefLayout::Page::kNextPage);
    }
    // The code page comes from the file header, for Jet 3 text columns that name none.
    TableDef t = decodeTableDef(f, pager.header().codePage, page, std::move(buffer));
    t.pages = std::move(pages);
    return t;
}

void putCounters(const Format& f, TableDef& t) {
    Bytes& b = t.buffer;
    const TdefLayout::Header& h = f.tdef.header;
    // Only counters and root pages reach the buffer; other fields changed after decoding are not
    // written back.
    put32(b, h.rows, t.rowCount);
    put32(b, h.autoNumber, t.autoNumber);
    if (h.complexAutoNumber) put32(b, *h.complexAutoNumber, t.complexAutoNumber);
    for (const RealIndex& ri : t.realIndexes) {
        put32(b, ri.rowCountOffset, ri.rowCount);
        put32(b, ri.rootPageOffset, ri.rootPage);
    }
}

// For example, with 4096-byte pages and a hypothetical 8-byte header, page 0 covers buffer bytes 0
// to 4095, and page 1 covers 4088 bytes from 4096, placed at offset 8.
TableDefSlice tableDefSlice(const Format& f, std::size_t k) {
    if (k == 0) return {0, 0, f.pageSize};
    const std::size_t body = f.pageSize - TdefLayout::Page::kSize;
    return {f.pageSize + (k - 1) * body, TdefLayout::Page::kSize, body};
}

Bytes tableDefPage(const Format& f, const TableDef& t, std::size_t k, ByteSpan stored) {
    const Bytes& b = t.buffer;
    const TableDefSlice s = tableDefSlice(f, k);
    // Each slice must lie fully inside the buffer, which holds for a buffer joined from whole
    // pages as readTableDef builds it.
    if (s.from + s.length > b.size() || stored.size() != f.pageSize)
        throw Error(ErrorCode::Corrupt, "a table definition lost its length");
    // Starting from the stored page keeps a later page's own header, while page 0's slice
    // overwrites the whole page from the buffer.
    Bytes page(stored.begin(), stored.end());
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(s.from), s.length,
                page.begin() + static_cast<std::ptrdiff_t>(s.at));
    return page;
}

void writeTableDef(Pager& pager, TableDef& t) {
    const Format& f = pager.format();
    // The counters are patched into the buffer first, so the slices below carry them.
    putCounters(f, t);
    for (std::size_t k = 0; k < t.pages.size(); ++k) {
        PageRef old = pager.read(t.pages[k]);
        Bytes page = tableDefPage(f, t, k, *old);
        // Pages whose bytes are unchanged are not rewritten.
        if (page != *old) pager.write(t.pages[k], std::move(page));
    }
}

}  // namespace jet
