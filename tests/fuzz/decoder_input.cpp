/*
 * Builds inputs for the decoders target, along with the made-up header page that paged payloads
 * sit behind.
 */
#include "fuzz/decoder_input.h"

#include <algorithm>
#include <string_view>

#include "jet/storage/header.h"

namespace fuzzing {

// A Text input's choice byte picks entry byte % kCodePageCount. Reordering this list therefore
// changes which code page existing seeds decode with.
const std::uint16_t kCodePages[] = {0, 1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950};
const std::size_t kCodePageCount = std::size(kCodePages);

jet::Bytes decoderInput(jet::Version v, DecoderKind kind, jet::ByteSpan payload) {
    jet::Bytes out(2 + payload.size());
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(kind);
    std::copy(payload.begin(), payload.end(), out.begin() + 2);
    return out;
}

// Fills a zeroed page of the format's size with the magic bytes, the ACE or Jet signature at
// offset 4, and a version code indexed by the jet::Version value. It then returns the page through
// jet::maskedHeaderPage.
jet::Bytes headerPage(jet::Version v) {
    constexpr std::size_t kSignatureOffset = 4;
    const std::uint8_t versionCodes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    jet::DatabaseHeader h;
    h.format = &jet::formatFor(v);
    h.page.assign(h.format->pageSize, 0);
    std::copy(std::begin(jet::HeaderLayout::kMagic), std::end(jet::HeaderLayout::kMagic), h.page.begin());
    std::string_view signature = h.format->isAce() ? "Standard ACE DB" : "Standard Jet DB";
    std::copy(signature.begin(), signature.end(), h.page.begin() + kSignatureOffset);
    h.page[jet::HeaderLayout::kVersionOffset] = versionCodes[static_cast<std::size_t>(v)];
    return jet::maskedHeaderPage(h);
}

}  // namespace fuzzing
