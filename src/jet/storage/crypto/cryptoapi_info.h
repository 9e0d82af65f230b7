// The binary encryption record of the CryptoAPI-era Office schemes (record
// versions 2.2, 3.2 and 4.2): the cipher, the key size, and the salted
// verifier that proves a password before any page is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/core/bytes.h"

namespace jet::crypto {

enum class CryptoApiCipher { Rc4, Aes };

struct CryptoApiInfo {
    std::uint32_t flags = 0;
    CryptoApiCipher cipher = CryptoApiCipher::Rc4;
    std::size_t keyBits = 0;
    Bytes salt;
    Bytes encryptedVerifier;
    std::uint32_t verifierHashSize = 0;
    Bytes encryptedVerifierHash;
};

namespace cryptoapi_flags {
constexpr std::uint32_t kCryptoApi = 0x04;
constexpr std::uint32_t kExternal = 0x10;
constexpr std::uint32_t kAes = 0x20;
}  // namespace cryptoapi_flags

// The algorithm ids of the record's header that the RC4 scheme names.
namespace cryptoapi_ids {
constexpr std::uint32_t kCipherRc4 = 0x6801;
constexpr std::uint32_t kHashSha1 = 0x8004;
}  // namespace cryptoapi_ids

// The verifier's salt and its encrypted random value: 16 bytes each.
constexpr std::size_t kCryptoApiSaltSize = 16;
constexpr std::size_t kCryptoApiVerifierSize = 16;

// `record` starts with the version numbers. Throws Error(Corrupt) for a
// damaged record and Error(Unsupported) for a cipher, hash or key size the
// codecs do not handle. Only SHA-1 occurs in these records.
CryptoApiInfo readCryptoApiInfo(ByteSpan record);

}  // namespace jet::crypto
