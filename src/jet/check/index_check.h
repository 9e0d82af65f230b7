// Comparing an index with the entries its table's rows call for, both as
// streams: the expected entries come sorted out of an ExternalSorter, the
// index's own from a walk of its leaves. However long the table, memory
// stays within the sorters' bounds and a few pages.
#pragma once

#include <cstdint>
#include <optional>

#include "jet/check/external_sorter.h"
#include "jet/schema/table_def.h"

namespace jet {

class Pager;

struct IndexComparison {
    std::uint64_t expected = 0;                 // entries the rows call for
    std::uint64_t held = 0;                     // entries the index holds
    std::uint64_t missing = 0;                  // expected entries the index lacks
    std::uint64_t extra = 0;                    // entries held that match no row
    std::optional<std::uint64_t> outOfOrderAt;  // the first entry held that does not follow the one before
};

// The number an expected entry sorts by after its key: its row pointer, in
// the pointer's own order.
std::uint64_t rowNumber(RowId row);

// Compares the index under `rootPage` with `expected` (keys, rowNumber).
// An index out of order is sorted first, in a sorter of `memoryBytes`.
// Throws Error(Corrupt) when its tree cannot be walked.
IndexComparison compareIndex(Pager& pager, std::uint32_t rootPage, ExternalSorter& expected, std::size_t memoryBytes);

// Whether two entries that carry `mark` share a key.
bool repeatsMarkedKey(ExternalSorter& entries, std::uint8_t mark);

}  // namespace jet
