/*
 * Parses the binary encryption record of the CryptoAPI-era schemes into a CryptoApiInfo. The
 * record has a version, a header whose length is stored at offset 8, and a verifier made of a
 * salt, an encrypted random value and its encrypted hash. The header's flags, cipher id, hash id
 * and key size are checked in that order, and each one can end the read with Error(Unsupported).
 * Sizes that do not match the verifier layout end it with Error(Corrupt).
 */
#include "jet/storage/crypto/cryptoapi_info.h"

#include <algorithm>
#include <cctype>

#include "jet/core/text_codec.h"

namespace jet::crypto {

namespace {

// The header length is a 32-bit value at offset 8, and the header itself starts at offset 12.
constexpr std::size_t kHeaderSizeOffset = 8;
constexpr std::size_t kHeaderOffset = 12;

// Fields of the header that follows the size.
constexpr std::size_t kFlags = 0;
// Offsets within the header; the provider name, in UTF-16LE, starts at offset 32 and runs to the
// end of the header.
constexpr std::size_t kCipherId = 8;
constexpr std::size_t kHashId = 12;
constexpr std::size_t kKeySize = 16;
constexpr std::size_t kProviderName = 32;

constexpr std::uint32_t kCipherIdFromFlags = 0;
constexpr std::uint32_t kCipherIdAes128 = 0x660E;
constexpr std::uint32_t kCipherIdAes192 = 0x660F;
constexpr std::uint32_t kCipherIdAes256 = 0x6610;
constexpr std::uint32_t kHashIdFromFlags = 0;

constexpr std::size_t kSha1Size = 20;
// The AES hash is the 20-byte SHA-1 padded to two 16-byte blocks, which makes 32 bytes.
constexpr std::size_t kRc4VerifierHashSize = 20;
constexpr std::size_t kAesVerifierHashSize = 32;

// Uppercase hex without leading zeros; the do-while loop makes 0 print as "0x0".
std::string hex(std::uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

// A key size of zero means the provider's default, which for RC4 depends on
// whether the provider is a "Base" one (40 bits) or a stronger one.
std::size_t defaultRc4KeyBits(ByteSpan providerName) {
    // The name is cut at its first NUL; if there is none, find returns npos, and min keeps the
    // whole string.
    std::string name = utf16leToUtf8(providerName);
    name.resize(std::min(name.size(), name.find('\0')));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    bool blank = std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); });
    // An empty or all-space name counts as blank and gives 40 bits, as does a name with " base "
    // as a separate word after lowercasing. Any other name gives 128.
    return blank || name.find(" base ") != std::string::npos ? 40 : 128;
}

}  // namespace

CryptoApiInfo readCryptoApiInfo(ByteSpan record) {
    using namespace cryptoapi_flags;
    std::uint32_t headerSize = u32(record, kHeaderSizeOffset);
    // The header must reach the provider name at offset 32, which also covers every fixed field
    // read below.
    if (headerSize < kProviderName)
        throw Error(ErrorCode::Corrupt, "the encryption header in the database header is too short");
    ByteSpan header = sub(record, kHeaderOffset, headerSize);

    CryptoApiInfo info;
    info.flags = u32(header, kFlags);
    if (info.flags & kExternal)
        throw Error(ErrorCode::Unsupported,
                    "the database is encrypted by an external provider, which is not supported");
    if (!(info.flags & kCryptoApi))
        throw Error(ErrorCode::Unsupported, "the database uses an Office encryption that is not supported");

    std::uint32_t cipherId = u32(header, kCipherId);
    std::size_t aesBits = 0;
    switch (cipherId) {
        // Id 0 leaves the choice to the flags: the AES flag means 128-bit AES, and otherwise the
        // cipher is RC4.
        case kCipherIdFromFlags:
            if (info.flags & kAes) aesBits = 128;
            break;
        case cryptoapi_ids::kCipherRc4: break;
        case kCipherIdAes128: aesBits = 128; break;
        case kCipherIdAes192: aesBits = 192; break;
        case kCipherIdAes256: aesBits = 256; break;
        default:
            throw Error(ErrorCode::Unsupported,
                        "the database is encrypted with an unknown cipher (" + hex(cipherId) + ")");
    }
    info.cipher = aesBits ? CryptoApiCipher::Aes : CryptoApiCipher::Rc4;

    std::uint32_t hashId = u32(header, kHashId);
    if (hashId != kHashIdFromFlags && hashId != cryptoapi_ids::kHashSha1)
        throw Error(ErrorCode::Unsupported, "the database encryption uses an unknown hash (" + hex(hashId) + ")");

    info.keyBits = u32(header, kKeySize);
    // A stored size of zero takes the default: the AES size from the cipher id, or for RC4 the
    // size implied by the provider name.
    if (info.keyBits == 0) info.keyBits = aesBits ? aesBits : defaultRc4KeyBits(header.subspan(kProviderName));
    // AES needs exactly the cipher's own size. RC4 needs a whole number of bytes from 40 to 128
    // bits, so 56 is accepted and 44 refused.
    bool keyOk = aesBits ? info.keyBits == aesBits : info.keyBits >= 40 && info.keyBits <= 128 && info.keyBits % 8 == 0;
    if (!keyOk)
        throw Error(ErrorCode::Unsupported, std::string(aesBits ? "AES" : "RC4") + " encryption with a key of " +
                                                std::to_string(info.keyBits) + " bits is not supported");

    // The verifier starts right after the header, at offset 12 plus the stored header length.
    std::size_t v = kHeaderOffset + headerSize;
    if (u32(record, v) != kCryptoApiSaltSize)
        throw Error(ErrorCode::Corrupt, "the encryption verifier has a damaged salt size");
    v += 4;
    ByteSpan salt = sub(record, v, kCryptoApiSaltSize);
    info.salt.assign(salt.begin(), salt.end());
    v += kCryptoApiSaltSize;
    ByteSpan verifier = sub(record, v, kCryptoApiVerifierSize);
    info.encryptedVerifier.assign(verifier.begin(), verifier.end());
    v += kCryptoApiVerifierSize;
    info.verifierHashSize = u32(record, v);
    if (info.verifierHashSize != kSha1Size)
        throw Error(ErrorCode::Corrupt, "the encryption verifier has a damaged hash size");
    v += 4;
    // The hash size field always says 20, but the encrypted hash is read as 32 bytes for AES
    // because it was padded to whole blocks.
    ByteSpan hash = sub(record, v, aesBits ? kAesVerifierHashSize : kRc4VerifierHashSize);
    info.encryptedVerifierHash.assign(hash.begin(), hash.end());
    return info;
}

}  // namespace jet::crypto
