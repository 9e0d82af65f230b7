// Jet 3 and Jet 4 page encoding: RC4 over each page, keyed by the encoding
// key mixed with the page number. It needs no password; the database
// password of those formats is a separate check in the header.
#pragma once

#include <memory>

#include "jet/storage/crypto/encoding_key.h"
#include "jet/storage/page_codec.h"

namespace jet::crypto {

std::unique_ptr<PageCodec> makeJetRc4Codec(const EncodingKey& key);

}  // namespace jet::crypto
