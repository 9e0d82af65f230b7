// Office RC4 CryptoAPI encryption, what Access 2007 writes when asked for
// its older, compatible encryption: RC4 over each page with a key hashed
// from the password hash and the page's block.
#pragma once

#include <memory>
#include <string>

#include "jet/crypto/cryptoapi_info.h"
#include "jet/crypto/encoding_key.h"
#include "jet/page_codec.h"

namespace jet::crypto {

// Throws Error(WrongPassword) when `password` fails the record's verifier.
std::unique_ptr<PageCodec> makeRc4CryptoApiCodec(const CryptoApiInfo& info, const EncodingKey& key,
                                                 const std::string& password);

}  // namespace jet::crypto
