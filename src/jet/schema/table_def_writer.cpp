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
constexpr std::uint8_t kLogicalIndexTrailer = 0x04;  // both cascade fields of an index with no related table
// The second byte of every definition page Access writes.
constexpr std::uint8_t kDefinitionPageMark = 0x01;
constexpr std::uint32_t kNoRelatedIndex = 0xFFFFFFFF;

// A zeroed block appended to the definition, whose fields are set by their
// offsets in the block.
class Block {
public:
    Block(Bytes& b, std::size_t size) : b_(b), at_(b.size()) { b_.resize(at_ + size); }
    void u8(std::size_t field, std::uint8_t v) { put8(b_, at_ + field, v); }
    void u16(std::size_t field, std::uint16_t v) { put16(b_, at_ + field, v); }
    void u32(std::size_t field, std::uint32_t v) { put32(b_, at_ + field, v); }

private:
    Bytes& b_;
    std::size_t at_;
};

void writeName(const Format& f, const std::string& name, Bytes& b) {
    Bytes text = utf8ToUtf16le(name);
    Block(b, f.tdef.nameLength).u16(0, static_cast<std::uint16_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}

// Rows and the auto-number counter start at 0; free space, next page and
// length are set when the pages are cut.
void writeHeader(const Format& f, const TableLayout& t, Bytes& out) {
    const TdefLayout::Header& h = f.tdef.header;
    Block b(out, h.size);
    b.u8(TdefLayout::Page::kType, kPageTableDef);
    b.u8(TdefLayout::Page::kFlags, kDefinitionPageMark);
    b.u32(h.magic.value(), kTableMagic);
    b.u8(h.autoNumberEnabled.value(), kAutoNumberEnabled);
    auto variable = std::count_if(t.columns.begin(), t.columns.end(),
                                  [](const ColumnLayout& c) { return (c.flags & column_flags::kFixedLength) == 0; });
    b.u8(h.tableType, t.tableType);
    b.u16(h.maxColumns, static_cast<std::uint16_t>(t.columns.size()));
    b.u16(h.varColumns, static_cast<std::uint16_t>(variable));
    b.u16(h.columns, static_cast<std::uint16_t>(t.columns.size()));
    b.u32(h.logicalIndexes, static_cast<std::uint32_t>(t.logicalIndexes.size()));
    b.u32(h.realIndexes, static_cast<std::uint32_t>(t.realIndexes.size()));
    b.u32(h.ownedPages, t.ownedPages);
    b.u32(h.freePages, t.freePages);
    for (std::size_t k = 0; k < t.realIndexes.size(); ++k) Block(out, f.tdef.realIndexCount.size);
}

// A Decimal keeps its precision and scale where other columns keep their
// sort order.
void writeColumn(const Format& f, const ColumnLayout& c, Bytes& out) {
    const TdefLayout::Column& l = f.tdef.column;
    Block b(out, l.size);
    b.u8(l.type, c.type);
    b.u32(l.magic.value(), kTableMagic);
    b.u16(l.number, c.number);
    b.u16(l.varIndex, c.varIndex);
    b.u16(l.numberAgain.value(), c.repeatsNumber ? c.number : 0);
    if (c.type == static_cast<std::uint8_t>(DataType::Numeric)) {
        b.u8(l.precision, c.precision);
        b.u8(l.scale, c.scale);
    } else {
        b.u16(l.sortOrder, c.sortOrder.value);
        b.u8(l.sortVersion.value(), static_cast<std::uint8_t>(std::max<std::int8_t>(c.sortOrder.version, 0)));
    }
    b.u8(l.flags, c.flags);
    b.u8(l.extFlags.value(), c.extFlags);
    b.u16(l.fixedOffset, c.fixedOffset);
    b.u16(l.length, c.length);
}

void writeRealIndex(const Format& f, const RealIndexLayout& r, Bytes& out) {
    using Slot = TdefLayout::KeySlot;
    const TdefLayout::RealIndex& l = f.tdef.realIndex;
    Block b(out, l.size);
    b.u32(l.magic.value(), kRealIndexMagic);
    for (std::size_t k = 0; k < TdefLayout::RealIndex::kKeySlots; ++k) {
        const std::size_t slot = l.keys + k * Slot::kSize;
        bool used = k < r.keys.size();
        b.u16(slot + Slot::kColumn, used ? r.keys[k].columnNumber : TdefLayout::kUnused);
        b.u8(slot + Slot::kOrder, used && r.keys[k].ascending ? kIndexColumnAscending : 0);
    }
    b.u32(l.usageMap, r.usageMap);
    b.u32(l.rootPage, r.rootPage);
    b.u8(l.flags, r.flags);
}

// No related table, so no related index either.
void writeLogicalIndex(const Format& f, const LogicalIndexLayout& li, Bytes& out) {
    const TdefLayout::LogicalIndex& l = f.tdef.logicalIndex;
    Block b(out, l.size);
    b.u32(l.magic.value(), kTableMagic);
    b.u32(l.number, li.number);
    b.u32(l.realIndex, li.realIndex);
    b.u32(l.relIndex, kNoRelatedIndex);
    b.u8(l.cascadeUpdates, kLogicalIndexTrailer);
    b.u8(l.cascadeDeletes, kLogicalIndexTrailer);
    b.u8(l.type, li.type);
}

void writeColumnUsageMaps(const TableLayout& t, Bytes& out) {
    using M = TdefLayout::ColumnUsageMap;
    for (const ColumnUsageMaps& m : t.longValueMaps) {
        Block b(out, M::kSize);
        b.u16(M::kColumn, m.columnNumber);
        b.u32(M::kOwnedPages, m.ownedPages);
        b.u32(M::kFreePages, m.freePages);
    }
    Block(out, sizeof(std::uint16_t)).u16(M::kColumn, TdefLayout::kUnused);
}

}  // namespace

Bytes encodeTableDef(const Format& f, const TableLayout& layout) {
    // The blocks follow each other as Jet 4 and ACE lay them out; Jet 3's
    // are narrower.
    if (f.jet3) throw Error(ErrorCode::Unsupported, "table definitions are written for Jet 4 and ACE files only");
    Bytes b;
    writeHeader(f, layout, b);
    for (const ColumnLayout& c : layout.columns) writeColumn(f, c, b);
    for (const ColumnLayout& c : layout.columns) writeName(f, c.name, b);
    for (const RealIndexLayout& r : layout.realIndexes) writeRealIndex(f, r, b);
    for (const LogicalIndexLayout& li : layout.logicalIndexes) writeLogicalIndex(f, li, b);
    for (const LogicalIndexLayout& li : layout.logicalIndexes) writeName(f, li.name, b);
    writeColumnUsageMaps(layout, b);
    put32(b, f.tdef.header.length, static_cast<std::uint32_t>(b.size()));
    return b;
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
        const std::size_t spare = TdefLayout::Page::kSize;
        page[TdefLayout::Page::kType] = kPageTableDef;
        page[TdefLayout::Page::kFlags] = kDefinitionPageMark;
        put16(page, TdefLayout::Page::kFreeSpace,
              static_cast<std::uint16_t>(used + spare >= f.pageSize ? 0 : f.pageSize - used - spare));
        put32(page, TdefLayout::Page::kNextPage, k + 1 < pages.size() ? pages[k + 1] : 0);
        out.push_back(std::move(page));
    }
    return out;
}

}  // namespace jet
