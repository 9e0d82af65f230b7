#include "jet/storage/page_allocator.h"

#include "jet/storage/format.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"

namespace jet {

std::uint32_t PageAllocator::allocate(std::uint32_t after) {
    const std::uint32_t globalMap = RowId{kGlobalUsageMapPage, kGlobalUsageMapRow}.packed();
    UsageMapEditor free(pager_, *this, globalMap, true);
    // Pages the file already holds come first; the first pages of a file
    // are structural and never legitimately free.
    std::uint32_t page = free.firstPageBelow(pager_.stagedPageCount(), after + 1);
    if (page <= kCatalogPage) page = 0;
    if (page == 0) page = pager_.appendPage();
    // The map may mark pages past the end of the file as free; a page taken
    // from there must be marked used, or Access would hand it out again.
    free.remove(page);
    return page;
}

}  // namespace jet
