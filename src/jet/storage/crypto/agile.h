// Office Agile encryption, the default of Access 2010 and later: an XML
// descriptor names the cipher and hash, the password unlocks a random data
// key, and each page is AES-CBC encrypted with that key and an IV hashed
// from the page's block.
#pragma once

#include <memory>
#include <string>

#include "jet/storage/crypto/encoding_key.h"
#include "jet/storage/page_codec.h"

namespace jet::crypto {

// `record` starts with the version numbers. Throws Error(WrongPassword)
// when `password` fails the descriptor's verifier, Error(Corrupt) for a
// damaged descriptor and Error(Unsupported) for a cipher or hash the codec
// does not handle.
std::unique_ptr<PageCodec> makeAgileCodec(ByteSpan record, const EncodingKey& key, const std::string& password);

}  // namespace jet::crypto
