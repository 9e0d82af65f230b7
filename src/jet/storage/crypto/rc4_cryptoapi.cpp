/*
 * Implements the RC4 CryptoAPI page codec. The constructor hashes the salt and password once and
 * checks that hash against the record's encrypted verifier before keeping it. Each page then runs
 * through RC4 under a key hashed from the stored hash and the page's block.
 */
#include "jet/storage/crypto/rc4_cryptoapi.h"

#include <algorithm>

#include "jet/storage/crypto/digest.h"
#include "jet/storage/crypto/office_keys.h"
#include "jet/storage/crypto/rc4.h"

namespace jet::crypto {

namespace {

// A 40-bit key is handed to RC4 as 16 bytes, the last eleven zero, the way
// the CryptoAPI expands short keys; RC4 keyed with just the five bytes
// produces a different stream.
constexpr std::size_t kExpandedShortKey = 16;

class Rc4CryptoApiCodec final : public PageCodec {
public:
    Rc4CryptoApiCodec(const CryptoApiInfo& info, const EncodingKey& key, const std::string& password)
        : key_(key), keyBits_(info.keyBits), baseHash_(rc4CryptoApiPasswordHash(info.salt, password)) {
        // The verifier and its hash are one RC4 stream, not two.
        Bytes check = info.encryptedVerifier;
        check.insert(check.end(), info.encryptedVerifierHash.begin(), info.encryptedVerifierHash.end());
        // The empty EncodingKey is the verifier's block. A wrong password gives a different
        // keystream, so the decrypted hash will not match.
        rc4(rc4CryptoApiKey(baseHash_, EncodingKey{}, keyBits_), check);
        ByteSpan verifier(check.data(), info.encryptedVerifier.size());
        // Only the first verifierHashSize bytes of the decrypted stream after the verifier are
        // compared with the SHA-1 of the decrypted verifier.
        ByteSpan stored(check.data() + info.encryptedVerifier.size(), info.verifierHashSize);
        Bytes expected = hash(HashAlgorithm::Sha1, {verifier});
        if (!std::equal(stored.begin(), stored.end(), expected.begin())) rejectPassword(password);
    }

    // Encode and decode share apply because XORing the same keystream twice restores the page.
    void decode(std::uint32_t pageNumber, MutableByteSpan page) const override { apply(pageNumber, page); }
    void encode(std::uint32_t pageNumber, MutableByteSpan page) const override { apply(pageNumber, page); }
    std::string name() const override { return "Office RC4 CryptoAPI " + std::to_string(keyBits_) + "-bit"; }

private:
    void apply(std::uint32_t pageNumber, MutableByteSpan page) const {
        rc4(rc4CryptoApiKey(baseHash_, pageBlock(key_, pageNumber), keyBits_), page);
    }

    EncodingKey key_;
    std::size_t keyBits_;
    Bytes baseHash_;
};

}  // namespace

Bytes rc4CryptoApiPasswordHash(ByteSpan salt, const std::string& password) {
    return hash(HashAlgorithm::Sha1, {salt, officePassword(password)});
}

Bytes rc4CryptoApiKey(ByteSpan passwordHash, const EncodingKey& block, std::size_t keyBits) {
    Bytes k = hash(HashAlgorithm::Sha1, {passwordHash, block});
    // This keeps keyBits / 8 of SHA-1's 20 bytes: 128 bits keep 16 and 40 bits keep 5, which the
    // next line widens to 16 with zeros.
    k.resize(keyBits / 8);
    if (k.size() == 5) k.resize(kExpandedShortKey, 0);
    return k;
}

std::unique_ptr<PageCodec> makeRc4CryptoApiCodec(const CryptoApiInfo& info, const EncodingKey& key,
                                                 const std::string& password) {
    return std::make_unique<Rc4CryptoApiCodec>(info, key, password);
}

}  // namespace jet::crypto
