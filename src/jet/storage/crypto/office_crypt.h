// The Office encryption of ACE databases. The header page holds, at
// HeaderLayout::kCryptInfoOffset, a 16-bit length and then the encryption
// record whose version numbers select the scheme.
#pragma once

#include <memory>
#include <string>

#include "jet/storage/crypto/encoding_key.h"
#include "jet/storage/page_codec.h"

namespace jet::crypto {

// `header` is the unmasked header page of a database whose encoding key is
// set. Throws as makePageCodec does.
std::unique_ptr<PageCodec> makeOfficeCodec(ByteSpan header, const EncodingKey& key, const std::string& password);

}  // namespace jet::crypto
