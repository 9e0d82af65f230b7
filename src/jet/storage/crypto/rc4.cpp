#define OPENSSL_SUPPRESS_DEPRECATED
#include "jet/storage/crypto/rc4.h"

#include <openssl/rc4.h>

namespace jet::crypto {

// The low-level RC4 interface is used on purpose: OpenSSL 3 only offers RC4
// through EVP when the legacy provider is loaded, and the formats need a new
// key schedule for every page, which the low-level calls make cheap.
void rc4(ByteSpan key, MutableByteSpan data) {
    RC4_KEY ks;
    RC4_set_key(&ks, static_cast<int>(key.size()), key.data());
    RC4(&ks, data.size(), data.data(), data.data());
}

}  // namespace jet::crypto
