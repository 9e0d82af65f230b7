// Finding pages for new content. The database's global usage map (row 0 of
// page 1) marks every free page; pages past the end of the file count as
// free too. A free page inside the file is reused before the file grows.
#pragma once

#include <cstdint>

namespace jet {

class Pager;

constexpr std::uint32_t kGlobalUsageMapPage = 1;
constexpr std::uint8_t kGlobalUsageMapRow = 0;

class PageAllocator {
public:
    explicit PageAllocator(Pager& pager) : pager_(pager) {}

    // A page number for new content, past `after`, marked used in the global
    // map. The caller writes the page in the same write group.
    std::uint32_t allocate(std::uint32_t after = 0);

private:
    Pager& pager_;
};

}  // namespace jet
