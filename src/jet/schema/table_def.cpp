#include "jet/schema/table_def.h"

#include <algorithm>
#include <set>

#include "jet/core/text_codec.h"
#include "jet/storage/pager.h"

namespace jet {

namespace {

constexpr std::uint16_t kUnusedColumn = 0xFFFF;
constexpr std::size_t kIndexColumnSlots = 10;
// Past these the definition is treated as damaged rather than huge.
constexpr std::size_t kMaxDefinitionPages = 64;
constexpr std::size_t kMaxColumns = 255;
constexpr std::size_t kMaxIndexes = 255;

[[noreturn]] void corrupt(std::uint32_t page, const std::string& what) {
    throw Error(ErrorCode::Corrupt, "the table definition at page " + std::to_string(page) + " is damaged: " + what);
}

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

class Reader {
public:
    Reader(const TableDef& t, const Format& f, std::uint16_t codePage) : t_(t), f_(f), codePage_(codePage) {}

    std::string name(std::size_t& pos) const {
        std::size_t len = f_.nameLengthSize == 1 ? u8(t_.buffer, pos) : u16(t_.buffer, pos);
        pos += f_.nameLengthSize;
        ByteSpan bytes = sub(t_.buffer, pos, len);
        pos += len;
        return decodeFileText(f_.jet3, bytes, codePage_);
    }

private:
    const TableDef& t_;
    const Format& f_;
    std::uint16_t codePage_;
};

SortOrder columnSortOrder(const Format& f, ByteSpan b, std::size_t at) {
    std::uint16_t value = u16(b, at + f.colSortOrderOffset);
    if (f.jet3) return value == 0 ? kGeneral97 : SortOrder{value, -1};
    auto version = static_cast<std::int8_t>(u8(b, at + f.colSortOrderOffset + 3));
    if (value == 0) return f.version >= Version::Ace14 ? kGeneral : kGeneralLegacy;
    return SortOrder{value, version};
}

}  // namespace

bool namesEqual(const std::string& a, const std::string& b) {
    if (a.size() == b.size() && a == b) return true;
    std::u32string x, y;
    try {
        x = utf8ToCodePoints(a);
        y = utf8ToCodePoints(b);
    } catch (const Error&) {
        return false;
    }
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (foldCase(x[i]) != foldCase(y[i])) return false;
    return true;
}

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

std::optional<std::size_t> TableDef::findColumn(const std::string& n) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (namesEqual(columns[i].name, n)) return i;
    return std::nullopt;
}

TableDef readTableDef(Pager& pager, std::uint32_t page) {
    const Format& f = pager.format();
    TableDef t;
    t.page = page;

    std::set<std::uint32_t> seen;
    std::uint32_t next = page;
    while (next != 0) {
        if (!seen.insert(next).second || seen.size() > kMaxDefinitionPages) corrupt(page, "its pages form a loop");
        PageRef p = pager.read(next);
        if ((*p)[0] != kPageTableDef) corrupt(page, "page " + std::to_string(next) + " is not a table definition page");
        t.pages.push_back(next);
        if (t.buffer.empty()) t.buffer.assign(p->begin(), p->end());
        else t.buffer.insert(t.buffer.end(), p->begin() + kTableDefPageHeader, p->end());
        next = u32(*p, f.tdefNextPageOffset);
    }

    const Bytes& b = t.buffer;
    t.rowCount = u32(b, f.tdefNumRowsOffset);
    t.autoNumber = u32(b, f.tdefAutoNumberOffset);
    if (f.tdefComplexAutoNumberOffset) t.complexAutoNumber = u32(b, f.tdefComplexAutoNumberOffset);
    t.tableType = u8(b, f.tdefTableTypeOffset);
    t.maxColumns = u16(b, f.tdefMaxColsOffset);
    t.varColumnCount = u16(b, f.tdefNumVarColsOffset);
    std::size_t columnCount = u16(b, f.tdefNumColsOffset);
    std::size_t logicalCount = u32(b, f.tdefNumIndexesOffset);
    std::size_t realCount = u32(b, f.tdefNumRealIndexesOffset);
    t.ownedPagesPointer = u32(b, f.tdefOwnedPagesOffset);
    t.freePagesPointer = u32(b, f.tdefFreeSpacePagesOffset);

    if (columnCount > kMaxColumns || realCount > kMaxIndexes || logicalCount > kMaxIndexes ||
        t.varColumnCount > kMaxColumns)
        corrupt(page, "its column or index counts are out of range");

    Reader reader(t, f, pager.header().codePage);
    std::size_t pos = f.tdefHeaderSize;
    t.realIndexes.resize(realCount);
    for (auto& ri : t.realIndexes) {
        ri.rowCountOffset = pos + 4;
        ri.rowCount = u32(b, pos + 4);
        pos += f.tdefRealIndexCountSize;
    }

    std::size_t columnsStart = pos;
    pos += columnCount * f.columnDefSize;
    t.columns.resize(columnCount);
    for (std::size_t i = 0; i < columnCount; ++i) t.columns[i].name = reader.name(pos);
    for (std::size_t i = 0; i < columnCount; ++i) {
        ColumnDef& c = t.columns[i];
        std::size_t at = columnsStart + i * f.columnDefSize;
        c.definitionOffset = at;
        c.rawType = u8(b, at + f.colTypeOffset);
        c.declaredType = c.rawType;
        c.number = u16(b, at + f.colNumberOffset);
        c.varIndex = u16(b, at + f.colVarIndexOffset);
        c.flags = u8(b, at + f.colFlagsOffset);
        if (f.colExtFlagsOffset) c.extFlags = u8(b, at + f.colExtFlagsOffset);
        c.fixedOffset = u16(b, at + f.colFixedOffsetOffset);
        c.length = u16(b, at + f.colLengthOffset);
        if (c.rawType == static_cast<std::uint8_t>(DataType::Numeric)) {
            c.precision = u8(b, at + f.colPrecisionOffset);
            c.scale = u8(b, at + f.colScaleOffset);
        }
        if (c.isTextual()) {
            c.sortOrder = columnSortOrder(f, b, at);
            if (f.colCodePageOffset)
                c.codePage = columnCodePage(u16(b, at + f.colCodePageOffset), pager.header().codePage);
        }
        if (c.isComplex() && f.colComplexIdOffset) c.complexId = u32(b, at + f.colComplexIdOffset);
        if (c.number >= t.maxColumns && t.maxColumns != 0) corrupt(page, "a column number exceeds the column limit");
        if (!c.isFixed() && c.varIndex >= t.varColumnCount && !c.isBoolean())
            corrupt(page, "a variable column points outside the offset table");
    }

    for (auto& ri : t.realIndexes) {
        ri.definitionOffset = pos;
        pos += f.realIndexSkipBefore;
        for (std::size_t k = 0; k < kIndexColumnSlots; ++k) {
            std::uint16_t number = u16(b, pos);
            std::uint8_t order = u8(b, pos + 2);
            pos += 3;
            if (number == kUnusedColumn) continue;
            std::optional<std::size_t> col;
            for (std::size_t i = 0; i < t.columns.size(); ++i)
                if (t.columns[i].number == number) col = i;
            if (!col) corrupt(page, "an index names a column that does not exist");
            ri.columns.push_back(IndexColumn{*col, (order & kIndexColumnAscending) != 0});
        }
        ri.usageMapPointer = u32(b, pos);
        ri.rootPageOffset = pos + 4;
        ri.rootPage = u32(b, pos + 4);
        pos += 8;
        pos += f.jet3 ? 0 : 4;
        ri.flags = u8(b, pos);
        pos += 1 + (f.jet3 ? 0 : 5);
    }
    t.indexes.resize(logicalCount);
    for (auto& li : t.indexes) {
        pos += f.logicalIndexSkipBefore;
        li.number = u32(b, pos);
        li.realIndex = u32(b, pos + 4);
        li.relTableType = u8(b, pos + 8);
        li.relIndex = i32(b, pos + 9);
        li.relTablePage = u32(b, pos + 13);
        li.cascadeUpdates = u8(b, pos + 17) != 0;
        li.cascadeDeletes = u8(b, pos + 18) != 0;
        li.type = u8(b, pos + 19);
        pos += 20 + (f.jet3 ? 0 : 4);
        if (li.realIndex >= t.realIndexes.size()) corrupt(page, "an index refers to a missing index tree");
    }
    for (auto& li : t.indexes) li.name = reader.name(pos);

    // Per-column usage maps of long-value columns, ended by an unused number.
    while (pos + 2 <= b.size()) {
        std::uint16_t number = u16(b, pos);
        if (number == kUnusedColumn) break;
        if (pos + 10 > b.size()) break;
        t.columnUsageMaps.push_back(ColumnUsageMaps{number, u32(b, pos + 2), u32(b, pos + 6)});
        pos += 10;
    }
    return t;
}

void putCounters(const Format& f, TableDef& t) {
    Bytes& b = t.buffer;
    put32(b, f.tdefNumRowsOffset, t.rowCount);
    put32(b, f.tdefAutoNumberOffset, t.autoNumber);
    if (f.tdefComplexAutoNumberOffset) put32(b, f.tdefComplexAutoNumberOffset, t.complexAutoNumber);
    for (const RealIndex& ri : t.realIndexes) {
        put32(b, ri.rowCountOffset, ri.rowCount);
        put32(b, ri.rootPageOffset, ri.rootPage);
    }
}

TableDefSlice tableDefSlice(const Format& f, std::size_t k) {
    if (k == 0) return {0, 0, f.pageSize};
    const std::size_t body = f.pageSize - kTableDefPageHeader;
    return {f.pageSize + (k - 1) * body, kTableDefPageHeader, body};
}

Bytes tableDefPage(const Format& f, const TableDef& t, std::size_t k, ByteSpan stored) {
    const Bytes& b = t.buffer;
    const TableDefSlice s = tableDefSlice(f, k);
    if (s.from + s.length > b.size() || stored.size() != f.pageSize)
        throw Error(ErrorCode::Corrupt, "a table definition lost its length");
    Bytes page(stored.begin(), stored.end());
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(s.from), s.length,
                page.begin() + static_cast<std::ptrdiff_t>(s.at));
    return page;
}

void writeTableDef(Pager& pager, TableDef& t) {
    const Format& f = pager.format();
    putCounters(f, t);
    for (std::size_t k = 0; k < t.pages.size(); ++k) {
        PageRef old = pager.read(t.pages[k]);
        Bytes page = tableDefPage(f, t, k, *old);
        if (page != *old) pager.write(t.pages[k], std::move(page));
    }
}

}  // namespace jet
