// The layout of an input to the decoders target, shared by the target and
// the seed builder:
//
//   byte 0   file generation (a jet::Version, taken modulo their number)
//   byte 1   which decoder (a DecoderKind, taken modulo their number)
//   rest     the decoder's payload, described at each kind
//
// Where a payload carries pages, they become pages 1, 2, ... of a file whose
// header page is made here for the generation, unencrypted, so that the
// fuzzer spends its effort on the pages rather than on the header.
#pragma once

#include <cstdint>

#include "jet/core/bytes.h"
#include "jet/storage/format.h"

namespace fuzzing {

enum class DecoderKind : std::uint8_t {
    Database,    // pages: the whole file after the header; the catalogue is page 2
    TableDef,    // pages: a table definition starting at page 1, then anything
    Row,         // u16 row length, the row, pages: its table's definition from page 1
    UsageMap,    // u32 packed pointer to the map's row, pages
    LongValue,   // u8 descriptor length, the descriptor, pages
    Properties,  // a property blob
    Text,        // u8 code page choice, stored text
};
constexpr std::uint8_t kDecoderKinds = 7;
constexpr std::uint8_t kVersions = 7;

jet::Bytes decoderInput(jet::Version v, DecoderKind kind, jet::ByteSpan payload);

// A header page of generation `v` without password or encryption.
jet::Bytes headerPage(jet::Version v);

// The code pages the Text kind chooses from: the Western default and the
// other Windows code pages Access 97 files are written in.
extern const std::uint16_t kCodePages[];
extern const std::size_t kCodePageCount;

}  // namespace fuzzing
