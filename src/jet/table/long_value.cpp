/*
 * Reads the full bytes of a Memo or OLE value from its descriptor in the row. The top two bits of
 * the descriptor's first word choose one of three storage forms: the bytes inline after the
 * descriptor, one row on a long-value page, or a chain of such rows, each starting with a pointer
 * to the next. Every page reached is first checked to be a long-value data page before its row is
 * sliced out.
 */
#include "jet/table/long_value.h"

#include <set>

#include "jet/schema/table_def.h"
#include "jet/storage/data_page.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"

namespace jet {

namespace {

ByteSpan longValueRow(Pager& pager, const PageRef& page, RowId id) {
    if ((*page)[0] != kPageData || !DataPage(pager.format(), *page).isLongValuePage())
        throw Error(ErrorCode::Corrupt, "a long value points at a page that holds no long values");
    return rowBytes(pager.format(), *page, id.row);
}

}  // namespace

Bytes readLongValue(Pager& pager, ByteSpan d) {
    using L = LongValueLayout;
    // The top two bits give the storage kind and the lower 30 bits the length. For example,
    // 0x80000005 is an inline value of 5 bytes.
    std::uint32_t lengthWithFlags = u32(d, L::kLengthOffset);
    std::uint32_t type = lengthWithFlags & L::kTypeMask;
    std::size_t length = lengthWithFlags & ~L::kTypeMask;

    if (type == L::kInline) {
        // The available size is clamped by min, so a descriptor shorter than the inline offset
        // counts as holding zero bytes instead of wrapping around.
        if (d.size() - std::min(d.size(), L::kInlineDataOffset) < length)
            throw Error(ErrorCode::Corrupt, "an inline long value is shorter than its stated length");
        ByteSpan data = sub(d, L::kInlineDataOffset, length);
        return Bytes(data.begin(), data.end());
    }
    if (d.size() < L::kDescriptorSize) throw Error(ErrorCode::Corrupt, "a long value descriptor is truncated");
    RowId id = RowId::fromPacked(u32(d, L::kPointerOffset));

    if (type == L::kSingleRow) {
        PageRef page = pager.read(id.page);
        ByteSpan row = longValueRow(pager, page, id);
        if (row.size() < length) throw Error(ErrorCode::Corrupt, "a long value row is shorter than its stated length");
        // A single row may be longer than the stated length; only the first length bytes are
        // returned.
        return Bytes(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(length));
    }
    if (type != L::kChained) throw Error(ErrorCode::Corrupt, "a long value has an unknown storage kind");

    Bytes out;
    // The reservation is capped at 16 MiB, so a damaged length cannot force a huge allocation
    // before any page has been read.
    out.reserve(std::min<std::size_t>(length, 1u << 24));
    std::set<std::uint32_t> visited;
    while (out.size() < length) {
        // Reaching page 0, or a packed RowId already visited, before length bytes are gathered
        // means the chain is short or loops.
        if (id.page == 0 || !visited.insert(id.packed()).second)
            throw Error(ErrorCode::Corrupt, "a long value chain ends early or loops");
        PageRef page = pager.read(id.page);
        ByteSpan row = longValueRow(pager, page, id);
        if (row.size() < L::kChainPointerSize) throw Error(ErrorCode::Corrupt, "a long value chain row is truncated");
        RowId next = RowId::fromPacked(u32(row, 0));
        // Each row adds its bytes after the 4-byte pointer, cut to what is still missing. For
        // example, a length of 10000 from rows with 4000 data bytes each takes 4000, 4000, then
        // 2000. The pointer of the last row is not followed.
        std::size_t take = std::min(row.size() - L::kChainPointerSize, length - out.size());
        out.insert(out.end(), row.begin() + L::kChainPointerSize,
                   row.begin() + static_cast<std::ptrdiff_t>(L::kChainPointerSize + take));
        id = next;
    }
    return out;
}

}  // namespace jet
