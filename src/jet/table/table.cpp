#include "jet/table/table.h"

#include "jet/storage/data_page.h"
#include "jet/storage/usage_map.h"

namespace jet {

namespace {

// Access moves an updated row at most once; a longer chain means damage.
constexpr int kMaxOverflowHops = 8;
constexpr std::size_t kRowPointerSize = 4;

}  // namespace

ByteSpan locateRow(Pager& pager, RowId id, PageRef& holder) {
    const Format& f = pager.format();
    for (int hop = 0; hop <= kMaxOverflowHops; ++hop) {
        holder = pager.read(id.page);
        if ((*holder)[0] != kPageData)
            throw Error(ErrorCode::Corrupt, "a row pointer leads to a page that is not a data page");
        DataPage dp(f, *holder);
        RowSlot s = dp.slot(id.row);
        // The target of an overflow pointer carries the deleted flag so that
        // scans skip it; only the header row's own flag counts.
        if (s.deleted() && hop == 0) throw Error(ErrorCode::Corrupt, "a row pointer leads to a deleted row");
        if (!s.valid) throw Error(ErrorCode::Corrupt, "a moved row has impossible bounds");
        ByteSpan row = ByteSpan(*holder).subspan(s.start, s.end - s.start);
        if (!s.overflow()) return row;
        if (row.size() < kRowPointerSize) throw Error(ErrorCode::Corrupt, "an overflow row pointer is truncated");
        id = RowId{u24(row, 1), u8(row, 0)};
    }
    throw Error(ErrorCode::Corrupt, "a row's overflow pointers form a loop");
}

Table::Table(Pager& pager, TableDef def, std::string name)
    : pager_(pager), def_(std::move(def)), name_(std::move(name)), decoder_(pager_, def_) {}

std::vector<std::uint32_t> Table::ownedPages() const {
    return readUsageMap(pager_, def_.ownedPagesPointer).pages(pager_);
}

std::vector<RowId> Table::rowIds() const {
    Pager::ReadView view(pager_);
    std::vector<RowId> ids;
    const std::vector<std::uint32_t> pages = ownedPages();
    // The counter is a hint only (Access leaves stale ones, a damaged file
    // any number): within what the pages can hold, it saves the doubling of
    // a long keyset.
    ids.reserve(std::min<std::size_t>(def_.rowCount, pages.size() * (pager_.format().maxRowsPerPage + 1)));
    visitRowIds(pages, [&](RowId id) { ids.push_back(id); });
    return ids;
}

void Table::forEachRowId(const std::function<void(RowId)>& visit) const {
    Pager::ReadView view(pager_);
    visitRowIds(ownedPages(), visit);
}

void Table::visitRowIds(const std::vector<std::uint32_t>& pages, const std::function<void(RowId)>& visit) const {
    const Format& f = pager_.format();
    constexpr std::size_t kAhead = 64;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i % kAhead == 0)
            pager_.prefetch(std::span<const std::uint32_t>(pages).subspan(i, std::min(kAhead, pages.size() - i)));
        const std::uint32_t p = pages[i];
        if (p == 0 || p >= pager_.stagedPageCount()) continue;
        PageRef page = pager_.read(p);
        if ((*page)[0] != kPageData) continue;
        DataPage dp(f, *page);
        if (dp.tdefPage() != def_.page) continue;
        std::size_t n = std::min(dp.rowCount(), f.maxRowsPerPage + 1);
        for (std::size_t i = 0; i < n; ++i) {
            RowSlot s = dp.slot(i);
            if (!s.deleted()) visit(RowId{p, static_cast<std::uint8_t>(i)});
        }
    }
}

std::vector<Value> Table::readRow(RowId id) const {
    Pager::ReadView view(pager_);
    PageRef holder;
    ByteSpan row = locateRow(pager_, id, holder);
    return decoder_.decode(row);
}

}  // namespace jet
