/*
 * Implements the AES page codec of the binary CryptoAPI record. The constructor turns the password
 * into a SHA-1 base hash, which is stretched only when the record's AES flag is set. It then
 * decrypts the verifier under the key of the empty block and rejects the password unless the
 * verifier's hash matches. Each page is then run through AES-ECB under a key that keyFor derives
 * afresh from the base hash and the page's block.
 */
#include "jet/storage/crypto/standard_aes.h"

#include <algorithm>

#include "jet/storage/crypto/aes.h"
#include "jet/storage/crypto/digest.h"
#include "jet/storage/crypto/office_keys.h"

namespace jet::crypto {

namespace {

constexpr std::uint32_t kStretchRounds = 50000;
constexpr std::size_t kPadBlock = 64;

class StandardAesCodec final : public PageCodec {
public:
    StandardAesCodec(const CryptoApiInfo& info, const EncodingKey& key, const std::string& password)
        : key_(key), keyBytes_(info.keyBits / 8), stretched_(info.flags & cryptoapi_flags::kAes) {
        Hasher sha1(HashAlgorithm::Sha1);
        baseHash_ = stretchedPasswordHash(sha1, info.salt, officePassword(password), stretched_ ? kStretchRounds : 0);

        Bytes verifierKey = keyFor(EncodingKey{});
        Bytes verifier = info.encryptedVerifier;
        Bytes stored = info.encryptedVerifierHash;
        aesEcb(verifierKey, verifier, CipherDirection::Decrypt);
        aesEcb(verifierKey, stored, CipherDirection::Decrypt);
        Bytes expected = sha1.digest({verifier});
        // Only verifierHashSize bytes are compared, because the stored hash is decrypted in whole
        // AES blocks and can be longer than SHA-1's 20 bytes.
        if (!std::equal(expected.begin(), expected.begin() + info.verifierHashSize, stored.begin()))
            rejectPassword(password);
    }

    void decode(std::uint32_t pageNumber, MutableByteSpan page) const override {
        aesEcb(keyFor(pageBlock(key_, pageNumber)), page, CipherDirection::Decrypt);
    }
    void encode(std::uint32_t pageNumber, MutableByteSpan page) const override {
        aesEcb(keyFor(pageBlock(key_, pageNumber)), page, CipherDirection::Encrypt);
    }
    std::string name() const override {
        // The suffix tells the two record forms apart. For example, a 128-bit key with the flag
        // set gives "Office AES-128 standard".
        return "Office AES-" + std::to_string(keyBytes_ * 8) + (stretched_ ? " standard" : " CryptoAPI");
    }

private:
    // The hash is spread to key length by hashing it XORed into two blocks
    // of 0x36 and 0x5C bytes and joining the results.
    Bytes keyFor(const EncodingKey& block) const {
        Hasher sha1(HashAlgorithm::Sha1);
        Bytes h = sha1.digest({baseHash_, block});
        Bytes inner(kPadBlock, 0x36);
        Bytes outer(kPadBlock, 0x5C);
        // Only the first 20 bytes of each 64-byte block take the SHA-1 hash; the rest stay 0x36 or
        // 0x5C.
        for (std::size_t i = 0; i < h.size(); ++i) {
            inner[i] ^= h[i];
            outer[i] ^= h[i];
        }
        Bytes k = sha1.digest({inner});
        Bytes second = sha1.digest({outer});
        k.insert(k.end(), second.begin(), second.end());
        // Joined, the two digests give 40 bytes, which covers a 256-bit key's 32. A 128-bit key
        // keeps 16 bytes, all from the inner digest.
        k.resize(keyBytes_);
        return k;
    }

    EncodingKey key_;
    std::size_t keyBytes_;
    bool stretched_;
    Bytes baseHash_;
};

}  // namespace

std::unique_ptr<PageCodec> makeStandardAesCodec(const CryptoApiInfo& info, const EncodingKey& key,
                                                const std::string& password) {
    return std::make_unique<StandardAesCodec>(info, key, password);
}

}  // namespace jet::crypto
