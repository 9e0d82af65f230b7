#include "jet/schema/table_def_writer.h"

#include <algorithm>

#include "jet/core/error.h"
#include "jet/core/text_codec.h"

namespace jet {

namespace {

// Constants Access writes into every new definition; their meaning is not
// known, only that Access and the other engines expect them.
constexpr std::uint32_t kTableMagic = 1625;
constexpr std::uint32_t kRealIndexMagic = 1923;
constexpr std::uint8_t kAutoNumberEnabled = 0x01;    // the byte after the auto-number counter
constexpr std::uint8_t kLogicalIndexTrailer = 0x04;  // twice, after the relationship fields
constexpr std::uint16_t kUnusedSlot = 0xFFFF;
constexpr std::size_t kIndexColumnSlots = 10;

// Appends little-endian fields in the order the blocks follow each other.
class DefinitionBuffer {
public:
    void u8(std::uint8_t v) { b_.push_back(v); }
    void u16(std::uint16_t v) {
        grow(2);
        put16(b_, b_.size() - 2, v);
    }
    void u32(std::uint32_t v) {
        grow(4);
        put32(b_, b_.size() - 4, v);
    }
    void zeros(std::size_t n) { b_.insert(b_.end(), n, 0); }
    void name(const std::string& n) {
        Bytes text = utf8ToUtf16le(n);
        u16(static_cast<std::uint16_t>(text.size()));
        b_.insert(b_.end(), text.begin(), text.end());
    }
    std::size_t size() const { return b_.size(); }
    Bytes& bytes() { return b_; }

private:
    void grow(std::size_t n) { b_.resize(b_.size() + n); }
    Bytes b_;
};

void writeHeader(const Format& f, const TableLayout& t, DefinitionBuffer& b) {
    b.u8(kPageTableDef);
    b.u8(0x01);
    b.zeros(2 + 4 + 4);  // free space, next page and length, set when the pages are cut
    b.u32(kTableMagic);
    b.u32(0);  // rows
    b.u32(0);  // auto-number counter
    b.u8(kAutoNumberEnabled);
    b.zeros(f.tdefTableTypeOffset - b.size());  // the complex counter of ACE among them
    auto variable = std::count_if(t.columns.begin(), t.columns.end(),
                                  [](const ColumnLayout& c) { return (c.flags & column_flags::kFixedLength) == 0; });
    b.u8(t.tableType);
    b.u16(static_cast<std::uint16_t>(t.columns.size()));
    b.u16(static_cast<std::uint16_t>(variable));
    b.u16(static_cast<std::uint16_t>(t.columns.size()));
    b.u32(static_cast<std::uint32_t>(t.logicalIndexes.size()));
    b.u32(static_cast<std::uint32_t>(t.realIndexes.size()));
    b.u32(t.ownedPages);
    b.u32(t.freePages);
    b.zeros(t.realIndexes.size() * f.tdefRealIndexCountSize);
}

// A Decimal keeps its precision and scale where other columns keep their
// sort order.
void writeSortOrder(const ColumnLayout& c, DefinitionBuffer& b) {
    if (c.type == static_cast<std::uint8_t>(DataType::Numeric)) {
        b.u8(c.precision);
        b.u8(c.scale);
        b.u16(0);
        return;
    }
    b.u16(c.sortOrder.value);
    b.u8(0);
    b.u8(static_cast<std::uint8_t>(std::max<std::int8_t>(c.sortOrder.version, 0)));
}

void writeColumns(const TableLayout& t, DefinitionBuffer& b) {
    for (const ColumnLayout& c : t.columns) {
        b.u8(c.type);
        b.u32(kTableMagic);
        b.u16(c.number);
        b.u16(c.varIndex);
        b.u16(c.repeatsNumber ? c.number : 0);
        writeSortOrder(c, b);
        b.u8(c.flags);
        b.u8(c.extFlags);
        b.u32(0);
        b.u16(c.fixedOffset);
        b.u16(c.length);
    }
    for (const ColumnLayout& c : t.columns) b.name(c.name);
}

void writeRealIndexes(const TableLayout& t, DefinitionBuffer& b) {
    for (const RealIndexLayout& r : t.realIndexes) {
        b.u32(kRealIndexMagic);
        for (std::size_t k = 0; k < kIndexColumnSlots; ++k) {
            bool used = k < r.keys.size();
            b.u16(used ? r.keys[k].columnNumber : kUnusedSlot);
            b.u8(used && r.keys[k].ascending ? kIndexColumnAscending : 0);
        }
        b.u32(r.usageMap);
        b.u32(r.rootPage);
        b.u32(0);
        b.u8(r.flags);
        b.zeros(5);
    }
}

void writeLogicalIndexes(const TableLayout& t, DefinitionBuffer& b) {
    for (const LogicalIndexLayout& li : t.logicalIndexes) {
        b.u32(kTableMagic);
        b.u32(li.number);
        b.u32(li.realIndex);
        b.u8(0);            // no related table
        b.u32(0xFFFFFFFF);  // no related index
        b.u32(0);
        b.u8(kLogicalIndexTrailer);
        b.u8(kLogicalIndexTrailer);
        b.u8(li.type);
        b.u32(0);
    }
    for (const LogicalIndexLayout& li : t.logicalIndexes) b.name(li.name);
}

void writeLongValueMaps(const TableLayout& t, DefinitionBuffer& b) {
    for (const ColumnUsageMaps& m : t.longValueMaps) {
        b.u16(m.columnNumber);
        b.u32(m.ownedPages);
        b.u32(m.freePages);
    }
    b.u16(kUnusedSlot);
}

}  // namespace

Bytes encodeTableDef(const Format& f, const TableLayout& layout) {
    // The blocks follow each other as Jet 4 and ACE lay them out; Jet 3's
    // are narrower.
    if (f.jet3) throw Error(ErrorCode::Unsupported, "table definitions are written for Jet 4 and ACE files only");
    DefinitionBuffer b;
    writeHeader(f, layout, b);
    writeColumns(layout, b);
    writeRealIndexes(layout, b);
    writeLogicalIndexes(layout, b);
    writeLongValueMaps(layout, b);
    put32(b.bytes(), f.tdefLengthOffset, static_cast<std::uint32_t>(b.size()));
    return std::move(b.bytes());
}

std::size_t tableDefPageCount(const Format& f, const Bytes& definition) {
    std::size_t pages = 1;
    while (tableDefSlice(f, pages).from < definition.size()) ++pages;
    return pages;
}

// The first page takes the definition whole, each later one behind a header
// of its own. The free-space field counts what is left after the content
// and 8 more bytes, 0 on a full page.
std::vector<Bytes> tableDefPages(const Format& f, const Bytes& definition, const std::vector<std::uint32_t>& pages) {
    std::vector<Bytes> out;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const TableDefSlice s = tableDefSlice(f, k);
        std::size_t length = std::min(definition.size() - s.from, s.length);
        std::size_t used = s.at + length;
        Bytes page(f.pageSize, 0);
        std::copy_n(definition.begin() + static_cast<std::ptrdiff_t>(s.from), length,
                    page.begin() + static_cast<std::ptrdiff_t>(s.at));
        page[0] = kPageTableDef;
        page[1] = 0x01;
        put16(page, 2,
              static_cast<std::uint16_t>(
                  used + kTableDefPageHeader >= f.pageSize ? 0 : f.pageSize - used - kTableDefPageHeader));
        put32(page, f.tdefNextPageOffset, k + 1 < pages.size() ? pages[k + 1] : 0);
        out.push_back(std::move(page));
    }
    return out;
}

}  // namespace jet
