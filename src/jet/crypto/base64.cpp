/*
 * Turns base64 text into bytes, skipping whitespace and taking '=' only at the end. Each symbol
 * adds six bits to an accumulator, and a byte comes out whenever eight are ready. The group length
 * and the padding are checked once the text is used up. Any damage throws Error(Corrupt) through
 * bad().
 */
#include "jet/crypto/base64.h"

namespace jet::crypto {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

[[noreturn]] void bad() { throw Error(ErrorCode::Corrupt, "a base64 value in the encryption descriptor is damaged"); }

}  // namespace

Bytes base64Decode(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t symbols = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = sextet(c);
        // Once an '=' has been seen, any symbol after it is refused, so padding can only close the
        // text.
        if (v < 0 || padding > 0) bad();
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        ++symbols;
        // Only the low bits of acc are ever read, so bits shifted off its top do no harm. Three
        // symbols give 18 bits: two bytes come out, and the two bits left over are dropped at the
        // end.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    // A lone symbol in the last group carries fewer than eight bits.
    if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0)) bad();
    return out;
}

}  // namespace jet::crypto
