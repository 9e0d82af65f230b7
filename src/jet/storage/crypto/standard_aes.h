// Office AES encryption in the binary CryptoAPI record: AES-ECB over each
// page with a key derived from the password hash and the page's block.
//
// The record comes in two forms. With the AES flag set, the password hash
// is stretched over 50,000 rounds. Access also writes the record with the
// flag clear and the AES cipher named directly, when an AES CryptoAPI
// provider is configured in place of its default encryption; that form does
// not stretch the password hash at all (db-nonstandard.accdb in the sample
// set is one).
#pragma once

#include <memory>
#include <string>

#include "jet/storage/crypto/cryptoapi_info.h"
#include "jet/storage/crypto/encoding_key.h"
#include "jet/storage/page_codec.h"

namespace jet::crypto {

// Throws Error(WrongPassword) when `password` fails the record's verifier.
std::unique_ptr<PageCodec> makeStandardAesCodec(const CryptoApiInfo& info, const EncodingKey& key,
                                                const std::string& password);

}  // namespace jet::crypto
