#include "jet/storage/crypto/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>

namespace jet::crypto {

namespace {

[[noreturn]] void bad() { throw Error(ErrorCode::Corrupt, "a base64 value in the encryption descriptor is damaged"); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The symbols with their padding, completed to whole groups of four as the
// decoder wants them; an unpadded last group is accepted as written. Returns
// the number of '=' the groups end with.
std::size_t padToGroups(std::string& symbols) {
    // npos + 1 is 0: text of padding alone holds no data.
    std::size_t data = symbols.find_last_not_of('=') + 1;
    std::size_t written = symbols.size() - data;
    // The decoder reads '=' as a zero sextet, so one inside the data would pass.
    if (symbols.find('=') < data || written > 2 || data % 4 == 1) bad();
    if (written > 0 && symbols.size() % 4 != 0) bad();
    symbols.append((4 - symbols.size() % 4) % 4, '=');
    return symbols.size() - data;
}

}  // namespace

Bytes base64Decode(std::string_view text) {
    std::string symbols;
    symbols.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(symbols), [](char c) { return !isSpace(c); });
    std::size_t padding = padToGroups(symbols);

    // EVP_DecodeBlock counts the padding as zero bytes, and it drops some
    // characters at either end instead of refusing them; a length other than
    // three bytes per group means it dropped some.
    std::size_t decoded = symbols.size() / 4 * 3;
    Bytes out(decoded);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(symbols.data()),
                            static_cast<int>(symbols.size()));
    if (n < 0 || static_cast<std::size_t>(n) != decoded) bad();
    out.resize(decoded - padding);
    return out;
}

}  // namespace jet::crypto
