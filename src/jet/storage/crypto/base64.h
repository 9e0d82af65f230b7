// Base64 as the encryption descriptor stores salts and encrypted keys.
#pragma once

#include <string_view>

#include "jet/core/bytes.h"

namespace jet::crypto {

// Whitespace is skipped. Throws Error(Corrupt) for any other character
// outside the alphabet or for a length no encoder produces.
Bytes base64Decode(std::string_view text);

}  // namespace jet::crypto
