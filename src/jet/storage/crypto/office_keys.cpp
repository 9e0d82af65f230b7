/*
 * Key helpers the Office derivations share: password encoding, fitting to a length, hash
 * stretching and the wrong-password error.
 */
#include "jet/storage/crypto/office_keys.h"

#include <algorithm>

#include "jet/core/text_codec.h"

namespace jet::crypto {

namespace {

constexpr std::size_t kMaxPasswordUnits = 255;

}  // namespace

Bytes officePassword(const std::string& utf8) {
    Bytes units = utf8ToUtf16le(utf8);
    // Each UTF-16 unit takes two bytes, so the cut falls at 510 bytes. A character outside the
    // basic plane counts as two units.
    if (units.size() > kMaxPasswordUnits * 2) units.resize(kMaxPasswordUnits * 2);
    return units;
}

Bytes fitted(ByteSpan bytes, std::size_t length, std::uint8_t pad) {
    Bytes out(length, pad);
    std::copy_n(bytes.begin(), std::min(length, bytes.size()), out.begin());
    return out;
}

Bytes stretchedPasswordHash(Hasher& hasher, ByteSpan salt, ByteSpan password, std::uint32_t spins) {
    Bytes h = hasher.digest({salt, password});
    std::uint8_t round[4];
    for (std::uint32_t i = 0; i < spins; ++i) {
        // The round number is hashed as four little-endian bytes, so round 258 becomes 02 01 00
        // 00.
        for (int b = 0; b < 4; ++b) round[b] = static_cast<std::uint8_t>(i >> (8 * b));
        // The output replaces h, so each round hashes the previous round's result.
        hasher.digestInto({ByteSpan(round, 4), h}, h);
    }
    return h;
}

void rejectPassword(const std::string& password) {
    if (password.empty())
        throw Error(ErrorCode::WrongPassword, "the database is encrypted and needs a password, and none was given");
    throw Error(ErrorCode::WrongPassword, "the password is wrong for this encrypted database");
}

}  // namespace jet::crypto
