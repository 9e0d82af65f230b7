// Writing the encryption record of a new Access 2007 database protected by a
// password: Office RC4 with the CryptoAPI, a 128-bit key from the Enhanced
// provider, and a salted verifier that proves the password.
#pragma once

#include <string>

#include "jet/core/bytes.h"

namespace jet::crypto {

// The record as it follows its 2-byte length in the header (version 4.2).
// The salt and verifier are fresh random bytes. Throws Error(Usage) for a
// password longer than the 255 characters Access accepts.
Bytes newRc4CryptoApiRecord(const std::string& password);

// Random bytes from the system's secure source; Error(Io) when it fails.
Bytes secureRandom(std::size_t n);

}  // namespace jet::crypto
