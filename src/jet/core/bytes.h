// Little-endian access to on-disk bytes, bounds-checked against the buffer
// they come from so that a damaged file raises an error instead of reading
// past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "jet/core/error.h"

namespace jet {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

inline void requireRange(ByteSpan b, std::size_t off, std::size_t len) {
    // The range is checked without computing off + len, which could wrap. With size 10, off 8 and
    // len 3, the remainder 2 is less than 3 and it throws. off == size with len 0 passes.
    if (off > b.size() || len > b.size() - off)
        throw Error(ErrorCode::Corrupt, "a record reaches past the end of its page");
}

inline std::uint8_t u8(ByteSpan b, std::size_t off) {
    requireRange(b, off, 1);
    return b[off];
}

inline std::uint16_t u16(ByteSpan b, std::size_t off) {
    requireRange(b, off, 2);
    // The bytes 0x34, 0x12 read as 0x1234, lowest byte first.
    return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

inline std::uint32_t u24(ByteSpan b, std::size_t off) {
    requireRange(b, off, 3);
    // Three bytes fill the low 24 bits; the top byte of the result is always zero.
    return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
           (static_cast<std::uint32_t>(b[off + 2]) << 16);
}

inline std::uint32_t u32(ByteSpan b, std::size_t off) {
    requireRange(b, off, 4);
    return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
           (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

inline std::uint64_t u64(ByteSpan b, std::size_t off) {
    // The low half comes from off and the high half from off + 4. Each half checks its own range,
    // so a buffer shorter than eight bytes throws.
    return static_cast<std::uint64_t>(u32(b, off)) | (static_cast<std::uint64_t>(u32(b, off + 4)) << 32);
}

// The signed readers reinterpret the unsigned bits: a u16 of 0xFFFF reads as -1.
inline std::int16_t i16(ByteSpan b, std::size_t off) { return static_cast<std::int16_t>(u16(b, off)); }
inline std::int32_t i32(ByteSpan b, std::size_t off) { return static_cast<std::int32_t>(u32(b, off)); }
inline std::int64_t i64(ByteSpan b, std::size_t off) { return static_cast<std::int64_t>(u64(b, off)); }

inline float f32(ByteSpan b, std::size_t off) {
    std::uint32_t v = u32(b, off);
    // The bits are copied unchanged with memcpy, so no numeric conversion takes place.
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

inline double f64(ByteSpan b, std::size_t off) {
    std::uint64_t v = u64(b, off);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

inline void put8(MutableByteSpan b, std::size_t off, std::uint8_t v) {
    requireRange(b, off, 1);
    b[off] = v;
}

inline void put16(MutableByteSpan b, std::size_t off, std::uint16_t v) {
    requireRange(b, off, 2);
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put24(MutableByteSpan b, std::size_t off, std::uint32_t v) {
    requireRange(b, off, 3);
    // Only the low 24 bits of v are written; any higher byte is dropped.
    for (int i = 0; i < 3; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void put32(MutableByteSpan b, std::size_t off, std::uint32_t v) {
    requireRange(b, off, 4);
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void put64(MutableByteSpan b, std::size_t off, std::uint64_t v) {
    // The low half is written before the high half's range is checked, so a buffer with only four
    // bytes left gets the low half and then the throw.
    put32(b, off, static_cast<std::uint32_t>(v));
    put32(b, off + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void putF64(MutableByteSpan b, std::size_t off, double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    put64(b, off, v);
}

inline void putF32(MutableByteSpan b, std::size_t off, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    put32(b, off, v);
}

inline ByteSpan sub(ByteSpan b, std::size_t off, std::size_t len) {
    requireRange(b, off, len);
    // The result views the same memory as b and copies nothing, so it is valid only while b's
    // storage is.
    return b.subspan(off, len);
}

}  // namespace jet
