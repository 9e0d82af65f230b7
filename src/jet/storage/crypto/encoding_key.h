// The database's encoding key (header offset 0x3E) and the per-page value
// every protection scheme derives from it: a key that differs for each page,
// so that equal pages never encrypt alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "jet/core/bytes.h"

namespace jet::crypto {

using EncodingKey = std::array<std::uint8_t, 4>;

inline bool isBlank(const EncodingKey& key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; });
}

// The encoding key XOR the page number as a little-endian 32-bit integer.
inline EncodingKey pageBlock(const EncodingKey& key, std::uint32_t pageNumber) {
    EncodingKey out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = key[i] ^ static_cast<std::uint8_t>(pageNumber >> (8 * i));
    return out;
}

}  // namespace jet::crypto
