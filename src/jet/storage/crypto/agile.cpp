/*
 * Reads the XML descriptor that follows an 8-byte prefix, checks the password against the
 * descriptor's verifier, decrypts the data key and returns a page codec built on it.
 * makeAgileCodec reads the keyData element and the password keyEncryptor through cipherParams. It
 * stretches the password with that encryptor's hash, salt and spin count, then derives three keys
 * from the stretched hash, one for each fixed block, and uses them to decrypt the verifier input,
 * the verifier hash and the data key. AgileCodec then encrypts or decrypts each page with AES-CBC
 * under the data key, using an IV hashed from the keyData salt and the page's block.
 */
#include "jet/storage/crypto/agile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "jet/storage/crypto/aes.h"
#include "jet/storage/crypto/base64.h"
#include "jet/storage/crypto/digest.h"
#include "jet/storage/crypto/office_keys.h"
#include "jet/storage/crypto/xml_elements.h"

namespace jet::crypto {

namespace {

// The record is a 4-byte version, a 32-bit reserved field at offset 4 that must hold
// kReservedValue, and the XML from offset 8 to the end.
constexpr std::size_t kReservedOffset = 4;
constexpr std::uint32_t kReservedValue = 0x40;
constexpr std::size_t kXmlOffset = 8;

constexpr std::string_view kPasswordEncryptorUri = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

// Office caps the spin count at ten million; anything above is damage, and
// honouring it would stall the open for minutes.
constexpr std::uint64_t kMaxSpinCount = 10'000'000;

// Each key the password unlocks is derived with its own fixed block.
constexpr std::uint8_t kVerifierInputBlock[] = {0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
// Each block is hashed after the stretched password in unlock, so each of the three encrypted
// values gets its own key.
constexpr std::uint8_t kVerifierHashBlock[] = {0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr std::uint8_t kDataKeyBlock[] = {0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};

constexpr std::uint8_t kKeyPad = 0x36;

// Every descriptor fault goes through here as Error(Corrupt), with the reason after a common
// prefix.
[[noreturn]] void damaged(const std::string& why) { throw Error(ErrorCode::Corrupt, "in its XML descriptor, " + why); }

// A missing attribute is damage, and the message names both the element and the attribute.
std::string_view required(const XmlElement& el, std::string_view attr) {
    auto v = el.attribute(attr);
    if (!v) damaged("<" + el.name + "> has no " + std::string(attr));
    return *v;
}

// Decimal only, and from_chars must use up the whole text: "10x", "", "-1", a leading '+' and
// values beyond 64 bits are all refused.
std::uint64_t number(const XmlElement& el, std::string_view attr) {
    std::string_view text = required(el, attr);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) damaged(std::string(attr) + " is not a number");
    return v;
}

Bytes binary(const XmlElement& el, std::string_view attr) { return base64Decode(required(el, attr)); }

// Removes '-' and '_' and uppercases the rest, so "SHA-256", "sha_256" and "SHA256" all become
// "SHA256", and "ChainingModeCBC" becomes "CHAININGMODECBC".
std::string canonical(std::string_view name) {
    std::string s;
    for (char c : name)
        if (c != '-' && c != '_') s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An unknown hash name is reported as Unsupported rather than damage, quoting the name as written.
HashAlgorithm hashAlgorithm(const XmlElement& el) {
    std::string_view name = required(el, "hashAlgorithm");
    std::string c = canonical(name);
    if (c == "SHA1") return HashAlgorithm::Sha1;
    if (c == "SHA256") return HashAlgorithm::Sha256;
    if (c == "SHA384") return HashAlgorithm::Sha384;
    if (c == "SHA512") return HashAlgorithm::Sha512;
    throw Error(ErrorCode::Unsupported,
                "the database encryption uses the hash " + std::string(name) + ", which is not supported");
}

// The parameters common to the data key and the password key: both must be
// AES-CBC, the only cipher Access writes.
struct CipherParams {
    HashAlgorithm hash = HashAlgorithm::Sha1;
    // Set from keyBits only after it passes the AES size check, so it is always 16, 24 or 32.
    std::size_t keyBytes = 0;
    Bytes salt;
};

// keyBits must be a multiple of 8 that gives an AES key length: 256 gives 32 bytes, 100 fails the
// multiple test and 64 gives 8 bytes, which is not an AES size.
CipherParams cipherParams(const XmlElement& el) {
    std::string_view cipher = required(el, "cipherAlgorithm");
    std::string_view chaining = required(el, "cipherChaining");
    if (canonical(cipher) != "AES" || canonical(chaining) != "CHAININGMODECBC")
        throw Error(ErrorCode::Unsupported, "the database is encrypted with " + std::string(cipher) + " " +
                                                std::string(chaining) + ", which is not supported");
    if (number(el, "blockSize") != kAesBlockSize) damaged("the AES block size is wrong");
    std::uint64_t keyBits = number(el, "keyBits");
    if (keyBits % 8 != 0 || !isAesKeySize(keyBits / 8))
        throw Error(ErrorCode::Unsupported, "AES with a key of " + std::to_string(keyBits) + " bits is not supported");
    CipherParams p;
    p.hash = hashAlgorithm(el);
    p.keyBytes = keyBits / 8;
    p.salt = binary(el, "saltValue");
    if (p.salt.empty()) damaged("a salt is empty");
    return p;
}

// Returns the first element with that name at any depth; when there is none, the descriptor is
// damaged.
const XmlElement& find(const std::vector<XmlElement>& els, std::string_view name) {
    auto it = std::find_if(els.begin(), els.end(), [&](const XmlElement& e) { return e.name == name; });
    if (it == els.end()) damaged("<" + std::string(name) + "> is missing");
    return *it;
}

// Agile allows several key encryptors (password, certificate); Access uses
// the password one, whose encryptedKey is the element nested right under it.
const XmlElement& passwordKeyEncryptor(const std::vector<XmlElement>& els) {
    // Stopping one short of the end keeps els[i + 1] inside the vector. The first matching
    // encryptor is used, and its key must be the very next element, exactly one level deeper.
    for (std::size_t i = 0; i + 1 < els.size(); ++i) {
        if (els[i].name != "keyEncryptor" || els[i].attribute("uri") != kPasswordEncryptorUri) continue;
        const XmlElement& child = els[i + 1];
        if (child.name != "encryptedKey" || child.depth != els[i].depth + 1)
            damaged("the password key encryptor is empty");
        return child;
    }
    throw Error(ErrorCode::Unsupported,
                "the database is not encrypted with a password (certificate encryption is not supported)");
}

// The ciphertext is copied because aesCbc works in place. A length that is not a whole number of
// blocks is refused by aesCbc as Corrupt.
Bytes decryptCbc(ByteSpan key, ByteSpan iv, ByteSpan data) {
    if (data.empty()) damaged("an encrypted value is empty");
    Bytes out(data.begin(), data.end());
    aesCbc(key, iv, out, CipherDirection::Decrypt);
    return out;
}

// Pages are transformed in place. Encoding and decoding differ only in direction; both use the
// same data key and per-page IV.
class AgileCodec final : public PageCodec {
public:
    AgileCodec(const CipherParams& data, const EncodingKey& key, Bytes dataKey)
        : data_(data), key_(key), dataKey_(std::move(dataKey)) {}

    void decode(std::uint32_t pageNumber, MutableByteSpan page) const override {
        aesCbc(dataKey_, ivFor(pageNumber), page, CipherDirection::Decrypt);
    }
    void encode(std::uint32_t pageNumber, MutableByteSpan page) const override {
        aesCbc(dataKey_, ivFor(pageNumber), page, CipherDirection::Encrypt);
    }
    std::string name() const override {
        return "Agile AES-" + std::to_string(data_.keyBytes * 8) + " " + std::string(hashName(data_.hash));
    }

private:
    // Hashes the keyData salt followed by the page's block with the keyData hash, then fits the
    // result to one AES block. For page 5, only the first byte of the encoding key changes (it is
    // XORed with 5).
    Bytes ivFor(std::uint32_t pageNumber) const {
        EncodingKey block = pageBlock(key_, pageNumber);
        return fitted(hash(data_.hash, {data_.salt, block}), kAesBlockSize, kKeyPad);
    }

    // The keyData parameters: their hash and salt are used for each IV, and their key size appears
    // in name().
    CipherParams data_;
    EncodingKey key_;
    // Already cut to data_.keyBytes by makeAgileCodec.
    Bytes dataKey_;
};

}  // namespace

std::unique_ptr<PageCodec> makeAgileCodec(ByteSpan record, const EncodingKey& key, const std::string& password) {
    // This runs before any XML is read, so a record with a wrong prefix is never parsed.
    if (u32(record, kReservedOffset) != kReservedValue)
        throw Error(ErrorCode::Corrupt, "the reserved field before the XML descriptor is wrong");
    ByteSpan xml = record.subspan(kXmlOffset);
    std::vector<XmlElement> els =
        readXmlElements(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
    if (els.front().name != "encryption") damaged("the root element is <" + els.front().name + ">");

    // The keyData parameters govern the pages, while the encryptor's own parameters govern
    // unlocking, so their hash and key size can differ.
    CipherParams data = cipherParams(find(els, "keyData"));
    const XmlElement& encryptor = passwordKeyEncryptor(els);
    CipherParams pass = cipherParams(encryptor);
    std::uint64_t spins = number(encryptor, "spinCount");
    // The spin count sets how many hash rounds the stretch runs, so it is bounded before
    // stretching starts.
    if (spins > kMaxSpinCount) damaged("the spin count is " + std::to_string(spins));
    Bytes encryptedInput = binary(encryptor, "encryptedVerifierHashInput");
    Bytes encryptedHash = binary(encryptor, "encryptedVerifierHashValue");
    Bytes encryptedKey = binary(encryptor, "encryptedKeyValue");

    // A single Hasher serves both the stretch and all three unlocks, so one OpenSSL context is
    // reused throughout.
    Hasher hasher(pass.hash);
    Bytes stretched =
        stretchedPasswordHash(hasher, pass.salt, officePassword(password), static_cast<std::uint32_t>(spins));
    // All three encrypted values are decrypted with the same IV, the password salt fitted to one
    // block.
    Bytes iv = fitted(pass.salt, kAesBlockSize, kKeyPad);
    // Each key is the digest of the stretched hash followed by the value's fixed block, fitted to
    // the encryptor's key size.
    auto unlock = [&](ByteSpan block, ByteSpan encrypted) {
        Bytes k = fitted(hasher.digest({stretched, block}), pass.keyBytes, kKeyPad);
        return decryptCbc(k, iv, encrypted);
    };

    // The verifier input is a random value the size of the salt, padded to
    // whole blocks before it was encrypted; only the value itself is hashed.
    Bytes input = unlock(kVerifierInputBlock, encryptedInput);
    input.resize(std::min(input.size(), pass.salt.size()));
    Bytes storedHash = unlock(kVerifierHashBlock, encryptedHash);
    Bytes expected = hasher.digest({input});
    // The stored hash comes back padded to whole blocks (for SHA-1, 20 bytes inside 32), so only
    // its first digest-sized bytes are compared. A decrypted hash shorter than the digest also
    // sends the password to rejectPassword.
    if (storedHash.size() < expected.size() || !std::equal(expected.begin(), expected.end(), storedHash.begin()))
        rejectPassword(password);

    // The data key is decrypted only after the password has passed, so a wrong password never
    // reaches this check.
    Bytes dataKey = unlock(kDataKeyBlock, encryptedKey);
    if (dataKey.size() < data.keyBytes) damaged("the encrypted data key is too short");
    // The decryption returns whole blocks; for AES-192 the 32 decrypted bytes are cut to the 24
    // the key needs.
    dataKey.resize(data.keyBytes);
    return std::make_unique<AgileCodec>(data, key, std::move(dataKey));
}

}  // namespace jet::crypto
