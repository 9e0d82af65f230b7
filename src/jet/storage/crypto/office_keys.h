// Key material shared by the Office encryption schemes of ACE databases.
#pragma once

#include <cstdint>
#include <string>

#include "jet/core/bytes.h"
#include "jet/storage/crypto/digest.h"

namespace jet::crypto {

// The password as the Office schemes hash it: UTF-16LE, cut to the 255
// characters Access accepts.
Bytes officePassword(const std::string& utf8);

// `bytes` cut or padded with `pad` to `length`. The derivations pad short
// hashes to the key or block size rather than reject them.
Bytes fitted(ByteSpan bytes, std::size_t length, std::uint8_t pad);

// H(salt + password), then `spins` rounds of H(round number + previous).
// The rounds are what makes guessing passwords slow, so callers compute this
// once and derive every key they need from the result.
Bytes stretchedPasswordHash(Hasher& hasher, ByteSpan salt, ByteSpan password, std::uint32_t spins);

// Error(WrongPassword), telling an empty password from a wrong one.
[[noreturn]] void rejectPassword(const std::string& password);

}  // namespace jet::crypto
