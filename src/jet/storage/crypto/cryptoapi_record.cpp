/*
 * Builds a fresh version 4.2 CryptoAPI encryption record for RC4 with a 128-bit key, laid out so
 * that readCryptoApiInfo reads it back. The header holds the flags, the RC4 and SHA-1 ids, the key
 * size, the provider type and the provider name in UTF-16LE. The verifier is a random 16-byte
 * value followed by its SHA-1, encrypted as one RC4 stream under a key derived from a random salt
 * and the password, and then stored in two parts with the hash size between them.
 */
#include "jet/storage/crypto/cryptoapi_record.h"

#include <openssl/rand.h>

#include "jet/core/text_codec.h"
#include "jet/storage/crypto/cryptoapi_info.h"
#include "jet/storage/crypto/digest.h"
#include "jet/storage/crypto/rc4.h"
#include "jet/storage/crypto/rc4_cryptoapi.h"

namespace jet::crypto {

namespace {

constexpr std::uint16_t kMajor = 4;
constexpr std::uint16_t kMinor = 2;
constexpr std::uint32_t kKeyBits = 128;
constexpr std::uint32_t kProviderTypeRsaFull = 1;
constexpr char kProvider[] = "Microsoft Enhanced Cryptographic Provider v1.0";
constexpr std::size_t kMaxPasswordCharacters = 255;

void append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The fields follow the offsets readCryptoApiInfo expects: flags at 0, cipher id at 8, hash id at
// 12, key size at 16 and the name at 32. The two bytes at the end terminate the name.
Bytes encryptionHeader() {
    Bytes h;
    append32(h, cryptoapi_flags::kCryptoApi);
    append32(h, 0);  // no extra data
    append32(h, cryptoapi_ids::kCipherRc4);
    append32(h, cryptoapi_ids::kHashSha1);
    append32(h, kKeyBits);
    append32(h, kProviderTypeRsaFull);
    append32(h, 0);
    append32(h, 0);
    Bytes name = utf8ToUtf16le(kProvider);
    h.insert(h.end(), name.begin(), name.end());
    h.push_back(0);
    h.push_back(0);
    return h;
}

// The verifier and its SHA-1, encrypted as one RC4 stream with the key of block 0.
Bytes encryptedVerifier(ByteSpan salt, const std::string& password) {
    Bytes verifier = secureRandom(kCryptoApiVerifierSize);
    Bytes check = verifier;
    Bytes digest = hash(HashAlgorithm::Sha1, {verifier});
    check.insert(check.end(), digest.begin(), digest.end());
    rc4(rc4CryptoApiKey(rc4CryptoApiPasswordHash(salt, password), EncodingKey{}, kKeyBits), check);
    return check;
}

}  // namespace

Bytes secureRandom(std::size_t n) {
    Bytes out(n);
    // RAND_bytes takes an int length, so n must fit in one.
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1)
        throw Error(ErrorCode::Io, "the system gave no random bytes for the encryption");
    return out;
}

Bytes newRc4CryptoApiRecord(const std::string& password) {
    // Counts UTF-16 code units through the byte length: 255 units take 510 bytes and are accepted,
    // while 256 units take 512 bytes and are refused. A character outside the Basic Multilingual
    // Plane counts as two units.
    if (utf8ToUtf16le(password).size() > 2 * kMaxPasswordCharacters)
        throw Error(ErrorCode::Usage, "the database password is longer than 255 characters");
    Bytes r;
    // Major and minor versions as little-endian 16-bit values; both fit in one byte, so each high
    // byte is zero.
    r.push_back(kMajor);
    r.push_back(0);
    r.push_back(kMinor);
    r.push_back(0);
    append32(r, cryptoapi_flags::kCryptoApi);
    Bytes header = encryptionHeader();
    append32(r, static_cast<std::uint32_t>(header.size()));
    r.insert(r.end(), header.begin(), header.end());
    Bytes salt = secureRandom(kCryptoApiSaltSize);
    append32(r, kCryptoApiSaltSize);
    r.insert(r.end(), salt.begin(), salt.end());
    Bytes check = encryptedVerifier(salt, password);
    // The first 16 encrypted bytes are the verifier itself. The rest is the encrypted 20-byte
    // SHA-1, whose length is written before it.
    r.insert(r.end(), check.begin(), check.begin() + kCryptoApiVerifierSize);
    append32(r, static_cast<std::uint32_t>(check.size() - kCryptoApiVerifierSize));
    r.insert(r.end(), check.begin() + kCryptoApiVerifierSize, check.end());
    return r;
}

}  // namespace jet::crypto
