#include "jet/storage/page_codec.h"

#include <algorithm>

#include "jet/storage/crypto/jet_rc4_codec.h"
#include "jet/storage/crypto/office_crypt.h"

namespace jet {

std::unique_ptr<PageCodec> makePageCodec(const Format& format, ByteSpan header, const std::string& password) {
    crypto::EncodingKey key;
    ByteSpan stored = sub(header, HeaderLayout::kEncodingKeyOffset, key.size());
    std::copy(stored.begin(), stored.end(), key.begin());
    if (crypto::isBlank(key)) return nullptr;
    // Jet 3 and Jet 4 keep their database password in the header and encode
    // pages with the key alone; ACE moved both into Office encryption.
    if (format.isAce()) return crypto::makeOfficeCodec(header, key, password);
    return crypto::makeJetRc4Codec(key);
}

}  // namespace jet
