// Long values (Memo and OLE): a 12-byte descriptor in the row that either
// carries the bytes itself or points at one row on a long-value page, or at
// the first of a chain of such rows.
#pragma once

#include <cstdint>

#include "jet/core/bytes.h"

namespace jet {

class Pager;

struct LongValueLayout {
    static constexpr std::size_t kDescriptorSize = 12;
    static constexpr std::size_t kLengthOffset = 0;
    static constexpr std::size_t kPointerOffset = 4;
    static constexpr std::size_t kInlineDataOffset = 12;
    static constexpr std::uint32_t kTypeMask = 0xC0000000;
    static constexpr std::uint32_t kInline = 0x80000000;
    static constexpr std::uint32_t kSingleRow = 0x40000000;
    static constexpr std::uint32_t kChained = 0x00000000;
    // Each row of a chain starts with the pointer to the next row.
    static constexpr std::size_t kChainPointerSize = 4;
};

// Reads the whole value described by `descriptor` (the column's bytes in
// the row). Throws Error(Corrupt) when the pointers or lengths are broken.
Bytes readLongValue(Pager& pager, ByteSpan descriptor);

}  // namespace jet
