/*
 * Picks the page codec of an encrypted ACE database from the encryption record in its header page.
 * makeOfficeCodec cuts the record out after its 16-bit length and passes it to forRecord.
 * forRecord dispatches on the major and minor version numbers at the record's start, or throws
 * Unsupported for schemes it does not handle.
 */
#include "jet/storage/crypto/office_crypt.h"

#include "jet/storage/crypto/agile.h"
#include "jet/storage/crypto/cryptoapi_info.h"
#include "jet/storage/crypto/rc4_cryptoapi.h"
#include "jet/storage/crypto/standard_aes.h"

namespace jet::crypto {

namespace {

// These are the two 16-bit version numbers that begin every record. A shorter record cannot be
// dispatched.
constexpr std::size_t kVersionSize = 4;

std::unique_ptr<PageCodec> forRecord(ByteSpan record, const EncodingKey& key, const std::string& password) {
    std::uint16_t major = u16(record, 0);
    std::uint16_t minor = u16(record, 2);
    std::string version = std::to_string(major) + "." + std::to_string(minor);

    if (major == 4 && minor == 4) return makeAgileCodec(record, key, password);
    // Minor version 2 is the binary CryptoAPI record, which RC4 and AES share, and its cipher
    // field chooses the codec. For example, version 4.2 naming RC4 goes to the RC4 CryptoAPI
    // codec.
    if ((major == 2 || major == 3 || major == 4) && minor == 2) {
        CryptoApiInfo info = readCryptoApiInfo(record);
        if (info.cipher == CryptoApiCipher::Rc4) return makeRc4CryptoApiCodec(info, key, password);
        return makeStandardAesCodec(info, key, password);
    }
    if ((major == 3 || major == 4) && minor == 3)
        throw Error(ErrorCode::Unsupported,
                    "the database is encrypted by an extensible third-party provider, which is not supported");
    if (major == 1 && minor == 1)
        throw Error(ErrorCode::Unsupported,
                    "the database uses the early Office RC4 encryption, which is not supported");
    throw Error(ErrorCode::Unsupported, "the database uses an unknown Office encryption (version " + version + ")");
}

}  // namespace

std::unique_ptr<PageCodec> makeOfficeCodec(ByteSpan header, const EncodingKey& key, const std::string& password) {
    try {
        std::size_t length = u16(header, HeaderLayout::kCryptInfoOffset);
        if (length < kVersionSize) throw Error(ErrorCode::Corrupt, "it is too short");
        return forRecord(sub(header, HeaderLayout::kCryptInfoOffset + 2, length), key, password);
    } catch (const Error& e) {
        // Only Corrupt errors get the header prefix, so WrongPassword and Unsupported keep their
        // own messages.
        if (e.code() != ErrorCode::Corrupt) throw;
        throw Error(ErrorCode::Corrupt,
                    std::string("the encryption record in the database header is damaged: ") + e.what());
    }
}

}  // namespace jet::crypto
