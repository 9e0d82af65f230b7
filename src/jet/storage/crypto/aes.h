// AES in the two modes the Office schemes use. No padding: pages and the
// stored key material are always whole 16-byte blocks, and anything else is
// reported as damage.
#pragma once

#include <cstddef>

#include "jet/core/bytes.h"

namespace jet::crypto {

constexpr std::size_t kAesBlockSize = 16;

enum class CipherDirection { Decrypt, Encrypt };

// Key lengths of 16, 24 or 32 bytes; `data` is transformed in place.
void aesEcb(ByteSpan key, MutableByteSpan data, CipherDirection direction);
void aesCbc(ByteSpan key, ByteSpan iv, MutableByteSpan data, CipherDirection direction);

bool isAesKeySize(std::size_t bytes);

}  // namespace jet::crypto
