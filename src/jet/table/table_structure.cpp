/*
 * Builds the storage of a new table in the open write group. Empty usage-map rows are added first,
 * packed by UsageMapRows onto a shared data page that is replaced by a newly allocated one when a
 * row no longer fits. Each real index then gets an empty leaf root page marked in its own map.
 * Last, the definition is encoded and written across `first` plus as many allocated pages as it
 * needs.
 */
#include "jet/table/table_structure.h"

#include "jet/index/index_page.h"
#include "jet/storage/data_page.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"

namespace jet {

namespace {

bool isLongValue(const ColumnLayout& c) {
    return c.type == static_cast<std::uint8_t>(DataType::Memo) || c.type == static_cast<std::uint8_t>(DataType::OLE);
}

void addUsageMaps(UsageMapRows& maps, TableLayout& t) {
    t.ownedPages = maps.addEmpty();
    t.freePages = maps.addEmpty();
    t.longValueMaps.clear();
    for (const ColumnLayout& c : t.columns) {
        if (!isLongValue(c)) continue;
        // The owned map is added before its partner, so the two take consecutive rows in that
        // order.
        std::uint32_t owned = maps.addEmpty();
        t.longValueMaps.push_back({c.number, owned, maps.addEmpty()});
    }
    for (RealIndexLayout& r : t.realIndexes) r.usageMap = maps.addEmpty();
}

// Each index tree starts as one empty leaf page, which its usage map marks.
void writeIndexRoots(Pager& pager, PageAllocator& allocator, std::uint32_t definitionPage, TableLayout& t) {
    for (RealIndexLayout& r : t.realIndexes) {
        r.rootPage = allocator.allocate();
        IndexPage root;
        root.leaf = true;
        root.tdefPage = definitionPage;
        pager.write(r.rootPage, encodeIndexPage(pager.format(), root));
        UsageMapEditor(pager, allocator, r.usageMap).add(r.rootPage);
    }
}

void writeDefinitionPages(Pager& pager, PageAllocator& allocator, const Bytes& definition, std::uint32_t first) {
    const Format& f = pager.format();
    std::vector<std::uint32_t> pages{first};
    while (pages.size() < tableDefPageCount(f, definition)) pages.push_back(allocator.allocate(pages.back()));
    std::vector<Bytes> contents = tableDefPages(f, definition, pages);
    for (std::size_t k = 0; k < pages.size(); ++k) pager.write(pages[k], std::move(contents[k]));
}

}  // namespace

std::uint32_t UsageMapRows::addEmpty() {
    const Format& f = pager_.format();
    Bytes row = inlineMapRow(0, Bytes(f.usageMapInlineBytes, 0));
    Bytes content;
    if (page_ != 0) content = *pager_.read(page_);
    // A zero `page_` means no page has been started yet; otherwise a new page is taken only when
    // the current one is full.
    if (page_ == 0 || !rowFits(f, content, row.size())) {
        page_ = allocator_.allocate();
        content = newDataPage(f, 0);
    }
    std::uint8_t slot = appendRowToPage(f, content, row);
    pager_.write(page_, std::move(content));
    return RowId{page_, slot}.packed();
}

void writeTableStructure(Pager& pager, PageAllocator& allocator, UsageMapRows& maps, TableLayout& layout,
                         std::uint32_t definitionPage) {
    addUsageMaps(maps, layout);
    // Runs after addUsageMaps, since each root is marked in the map that call assigned.
    writeIndexRoots(pager, allocator, definitionPage, layout);
    // Encoded last, so the definition carries the map pointers and root pages set above.
    writeDefinitionPages(pager, allocator, encodeTableDef(pager.format(), layout), definitionPage);
}

}  // namespace jet
