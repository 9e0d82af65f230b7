// Office RC4 CryptoAPI encryption, what Access 2007 writes when asked for
// its older, compatible encryption: RC4 over each page with a key hashed
// from the password hash and the page's block.
#pragma once

#include <memory>
#include <string>

#include "jet/storage/crypto/cryptoapi_info.h"
#include "jet/storage/crypto/encoding_key.h"
#include "jet/storage/page_codec.h"

namespace jet::crypto {

// SHA-1 of the salt and the password, from which every key of the file is hashed.
Bytes rc4CryptoApiPasswordHash(ByteSpan salt, const std::string& password);

// The RC4 key of one block (block 0 encrypts the verifier, each page's block
// the page): SHA-1 of the password hash and the block, cut to the key size.
Bytes rc4CryptoApiKey(ByteSpan passwordHash, const EncodingKey& block, std::size_t keyBits);

// Throws Error(WrongPassword) when `password` fails the record's verifier.
std::unique_ptr<PageCodec> makeRc4CryptoApiCodec(const CryptoApiInfo& info, const EncodingKey& key,
                                                 const std::string& password);

}  // namespace jet::crypto
