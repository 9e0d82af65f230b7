/*
 * Runs AES through the OpenSSL EVP interface on the caller's buffer in place, in ECB or CBC mode
 * with padding turned off. aesEcb and aesCbc choose the EVP cipher from the key length with
 * cipherFor and pass it to run, which checks the length, sets up a fresh context, transforms the
 * buffer and requires the final step to add nothing. A buffer or IV of the wrong length becomes
 * Error(Corrupt); anything OpenSSL refuses becomes Error(Unsupported).
 */
#include "jet/storage/crypto/aes.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace jet::crypto {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Only 16, 24 and 32 bytes are accepted; other lengths are reported in bits, so a 20-byte key
// gives "160 bits".
const EVP_CIPHER* cipherFor(std::size_t keyBytes, bool cbc) {
    switch (keyBytes) {
        case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default:
            throw Error(ErrorCode::Unsupported,
                        "AES with a key of " + std::to_string(keyBytes * 8) + " bits is not supported");
    }
}

void run(const EVP_CIPHER* cipher, ByteSpan key, const std::uint8_t* iv, MutableByteSpan data, CipherDirection d) {
    // Checked before OpenSSL runs so that a partial block is reported as damage rather than as an
    // OpenSSL failure in the final step.
    if (data.size() % kAesBlockSize != 0)
        throw Error(ErrorCode::Corrupt, "encrypted data is not a whole number of AES blocks");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    int enc = d == CipherDirection::Encrypt ? 1 : 0;
    // With padding off, EVP neither adds nor strips a block, so the output is exactly as long as
    // the input.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, enc) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw Error(ErrorCode::Unsupported, "the OpenSSL library refused to set up AES");
    int out = 0;
    // Input and output are the same buffer, so the data is rewritten in place; for empty data the
    // update is skipped but the final step still runs.
    if (!data.empty() &&
        EVP_CipherUpdate(ctx.get(), data.data(), &out, data.data(), static_cast<int>(data.size())) != 1)
        throw Error(ErrorCode::Unsupported, "the OpenSSL library refused an AES computation");
    std::uint8_t tail[kAesBlockSize];
    int tailLen = 0;
    // With padding off and whole blocks in, the final step must write zero bytes; any tail counts
    // as a failure.
    if (EVP_CipherFinal_ex(ctx.get(), tail, &tailLen) != 1 || tailLen != 0)
        throw Error(ErrorCode::Unsupported, "the OpenSSL library refused an AES computation");
}

}  // namespace

bool isAesKeySize(std::size_t bytes) { return bytes == 16 || bytes == 24 || bytes == 32; }

void aesEcb(ByteSpan key, MutableByteSpan data, CipherDirection d) {
    run(cipherFor(key.size(), false), key, nullptr, data, d);
}

void aesCbc(ByteSpan key, ByteSpan iv, MutableByteSpan data, CipherDirection d) {
    if (iv.size() != kAesBlockSize)
        throw Error(ErrorCode::Corrupt, "an AES initialisation vector is not one block long");
    run(cipherFor(key.size(), true), key, iv.data(), data, d);
}

}  // namespace jet::crypto
