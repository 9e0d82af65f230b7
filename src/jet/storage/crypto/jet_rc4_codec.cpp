/*
 * Encrypts and decrypts pages by running RC4 over them in place, keyed for each page by the
 * encoding key XORed with the page number. Because RC4 combines the same keystream with the data
 * by XOR either way, encode and decode both call apply.
 */
#include "jet/storage/crypto/jet_rc4_codec.h"

#include "jet/storage/crypto/rc4.h"

namespace jet::crypto {

namespace {

class JetRc4Codec final : public PageCodec {
public:
    explicit JetRc4Codec(const EncodingKey& key) : key_(key) {}

    void decode(std::uint32_t pageNumber, MutableByteSpan page) const override { apply(pageNumber, page); }
    void encode(std::uint32_t pageNumber, MutableByteSpan page) const override { apply(pageNumber, page); }
    std::string name() const override { return "Jet RC4"; }

private:
    void apply(std::uint32_t pageNumber, MutableByteSpan page) const {
        // Each page gets its own 4-byte key, so two equal pages produce different ciphertext.
        EncodingKey k = pageBlock(key_, pageNumber);
        rc4(k, page);
    }

    EncodingKey key_;
};

}  // namespace

std::unique_ptr<PageCodec> makeJetRc4Codec(const EncodingKey& key) { return std::make_unique<JetRc4Codec>(key); }

}  // namespace jet::crypto
