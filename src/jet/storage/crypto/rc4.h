// RC4 as the file formats use it: a fresh key schedule for every buffer.
#pragma once

#include "jet/core/bytes.h"

namespace jet::crypto {

// Encrypts or decrypts `data` in place (RC4 is its own inverse).
void rc4(ByteSpan key, MutableByteSpan data);

}  // namespace jet::crypto
