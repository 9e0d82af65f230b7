/*
 * Converts text between UTF-8 std::string and char32_t strings, and lowers or folds ASCII case for
 * comparison. toU32 calls unsure on characters beyond the Basic Multilingual Plane, and foldText
 * does so on anything beyond ASCII, so callers only get text they can treat exactly.
 */
#include "jet/expr/expr_text.h"

#include <cctype>

#include "jet/expr/expr_errors.h"

namespace jet::expr::detail {

std::string lower(const std::string& s) {
    std::string r = s;
    // The cast to unsigned char keeps bytes of 0x80 and above a valid argument to tolower.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The lead byte picks the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, any other
// four; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
std::u32string toU32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        int n = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // The bound stops at the string's end, so a sequence cut short keeps the bits read so far,
        // and i then steps past the end, ending the loop.
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(n);
        // Characters beyond the BMP are two units in VBA's strings.
        if (cp > 0xFFFF) unsure("text with characters beyond the Basic Multilingual Plane");
        out.push_back(cp);
    }
    return out;
}

std::string toU8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        // At most three bytes per character, which covers every code point toU32 lets through.
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

char32_t foldAscii(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    return c;
}

// Case folding for text comparison; letters beyond ASCII fold by rules this
// program does not model.
std::u32string foldText(const std::u32string& s) {
    std::u32string r;
    for (char32_t c : s) {
        if (c >= 0x80) unsure("a text comparison of letters beyond ASCII");
        r.push_back(foldAscii(c));
    }
    return r;
}

}  // namespace jet::expr::detail
