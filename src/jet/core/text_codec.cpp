#include "jet/core/text_codec.h"

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "jet/core/error.h"

namespace jet {

namespace {

constexpr std::uint8_t kCompressedMarker[2] = {0xFF, 0xFE};

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Runs of ASCII are most of the text in most tables, so they are found,
// widened and narrowed sixteen bytes at a time where the processor has the
// instructions for it (every x86-64 does), eight bytes at a time elsewhere.

// The length of the run of ASCII bytes at the start of `p`.
std::size_t asciiRun(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

// Writes the `n` ASCII bytes at `in` as little-endian UTF-16 units at `out`.
void widenAscii(const char* in, std::size_t n, std::uint8_t* out) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; k + 4 <= n; k += 4) {
        std::uint32_t four;
        std::memcpy(&four, in + k, 4);
        std::uint64_t w = four;
        w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
        w = (w | (w << 8)) & 0x00FF00FF00FF00FFull;
        std::memcpy(out + 2 * k, &w, 8);
    }
    for (; k < n; ++k) {
        out[2 * k] = static_cast<std::uint8_t>(in[k]);
        out[2 * k + 1] = 0;
    }
}

// Narrows the leading ASCII units of the `units` little-endian UTF-16 units
// at `in` into bytes at `out`; returns how many there were.
std::size_t narrowAsciiUnits(const std::uint8_t* in, std::size_t units, char* out) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= units; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, notAscii), zero)) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(v, v));
    }
#endif
    for (; k + 4 <= units; k += 4) {
        std::uint64_t w;
        std::memcpy(&w, in + 2 * k, 8);
        if (w & 0xFF80FF80FF80FF80ull) break;
        w = (w | (w >> 8)) & 0x0000FFFF0000FFFFull;
        w = (w | (w >> 16)) & 0x00000000FFFFFFFFull;
        const auto four = static_cast<std::uint32_t>(w);
        std::memcpy(out + k, &four, 4);
    }
    for (; k < units && in[2 * k] < 0x80 && in[2 * k + 1] == 0; ++k) out[k] = static_cast<char>(in[2 * k]);
    return k;
}

// Builds UTF-8 from UTF-16 code units, straight into a buffer sized for the
// worst case; unpaired surrogates become U+FFFD so that a damaged value
// still reads as text.
class Utf16ToUtf8 {
public:
    // Every unit takes at most three bytes, a surrogate pair four.
    explicit Utf16ToUtf8(std::size_t maxUnits) : out_(maxUnits * 3, '\0'), at_(out_.data()) {}

    void add(char16_t u) {
        if (u < 0x80 && high_ == 0) *at_++ = static_cast<char>(u);
        else addOther(u);
    }

    // As many of the leading ASCII units of the `units` at `p` as there
    // are; returns their number.
    std::size_t addAsciiUnits(const std::uint8_t* p, std::size_t units) {
        char* start = at_;
        const std::size_t n = narrowAsciiUnits(p, units, start);
        if (n == 0 || high_ == 0) {
            at_ += n;
            return n;
        }
        // A high surrogate without its low half goes before them.
        std::memmove(start + 3, start, n);
        put(0xFFFD);
        high_ = 0;
        at_ += n;
        return n;
    }

    void addAscii(const std::uint8_t* p, std::size_t n) {
        if (high_ != 0) {
            put(0xFFFD);
            high_ = 0;
        }
        std::memcpy(at_, p, n);
        at_ += n;
    }

    std::string finish() {
        if (high_ != 0) put(0xFFFD);
        high_ = 0;
        out_.resize(static_cast<std::size_t>(at_ - out_.data()));
        return std::move(out_);
    }

private:
    void addOther(char16_t u) {
        if (high_ != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                put(0x10000 + ((char32_t{high_} - 0xD800) << 10) + (u - 0xDC00));
                high_ = 0;
                return;
            }
            put(0xFFFD);
            high_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF) put(0xFFFD);
        else put(u);
    }

    void put(char32_t cp) {
        if (cp < 0x80) {
            *at_++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *at_++ = static_cast<char>(0xC0 | (cp >> 6));
            *at_++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *at_++ = static_cast<char>(0xE0 | (cp >> 12));
            *at_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *at_++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *at_++ = static_cast<char>(0xF0 | (cp >> 18));
            *at_++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *at_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *at_++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string out_;
    char* at_;
    char16_t high_ = 0;
};

// Calls `unit` with the UTF-16 unit or the surrogate pair of a code point.
template <class Unit>
void putUtf16(char32_t cp, Unit&& unit) {
    if (cp < 0x10000) {
        unit(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    unit(static_cast<char16_t>(0xD800 + (cp >> 10)));
    unit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Each byte of UTF-8 makes at most one UTF-16 unit.
Bytes plainUtf16(std::string_view text) {
    Bytes out(text.size() * 2);
    std::uint8_t* at = out.data();
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t run = asciiRun(text.data() + i, text.size() - i);
        widenAscii(text.data() + i, run, at);
        at += 2 * run;
        i += run;
        if (i == text.size()) break;
        putUtf16(nextCodePoint(text, i), [&](char16_t u) {
            *at++ = static_cast<std::uint8_t>(u);
            *at++ = static_cast<std::uint8_t>(u >> 8);
        });
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

// Code page 1252 bytes 0x80-0x9F; the rest of the page equals Latin-1.
// Windows maps the five bytes the page leaves unassigned to the control
// characters of the same number, and Access stores those characters that
// way, so they must come back unchanged rather than as U+FFFD.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isWestern(std::uint16_t cp) { return cp == 0 || cp == 1252; }

std::string iconvName(std::uint16_t cp) { return "CP" + std::to_string(cp); }

struct IconvCloser {
    void operator()(void* h) const { iconv_close(static_cast<iconv_t>(h)); }
};

std::string runIconv(const char* to, const char* from, const char* data, std::size_t len, bool strict) {
    iconv_t raw = iconv_open(to, from);
    if (raw == reinterpret_cast<iconv_t>(-1))
        throw Error(ErrorCode::Unsupported,
                    std::string("text in code page ") + from + " cannot be converted on this system");
    std::unique_ptr<void, IconvCloser> h(raw);
    std::string out;
    out.resize(len * 4 + 16);
    char* in = const_cast<char*>(data);
    std::size_t inLeft = len;
    char* o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(raw, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            if (strict)
                throw Error(ErrorCode::Conversion, std::string("the text cannot be written in code page ") + to);
            if (errno == E2BIG) break;
            ++in;
            --inLeft;  // skip an undecodable byte
        }
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    char32_t cp;
    std::size_t n;
    if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        n = 2;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        n = 3;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        n = 4;
    } else throw Error(ErrorCode::Conversion, "the text is not valid UTF-8");
    if (i + n > s.size()) throw Error(ErrorCode::Conversion, "the text is not valid UTF-8");
    for (std::size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) throw Error(ErrorCode::Conversion, "the text is not valid UTF-8");
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        throw Error(ErrorCode::Conversion, "the text is not valid UTF-8");
    i += n;
    return cp;
}

std::u32string utf8ToCodePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(nextCodePoint(s, i));
    return out;
}

namespace {

// The characters of UTF-8 text, each counted as `size` says, checking the
// text on the way; runs of ASCII go eight bytes at a time.
template <class Size>
std::size_t measure(std::string_view s, Size size) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t run = asciiRun(s.data() + i, s.size() - i);
        i += run;
        n += run;
        if (i < s.size()) n += size(nextCodePoint(s, i));
    }
    return n;
}

}  // namespace

std::size_t codePointCount(std::string_view s) {
    return measure(s, [](char32_t) { return std::size_t{1}; });
}

std::size_t utf16Length(std::string_view s) {
    return measure(s, [](char32_t cp) { return std::size_t{cp >= 0x10000 ? 2u : 1u}; });
}

void requireUtf8(std::string_view text) { (void)codePointCount(text); }

std::string codePointsToUtf8(std::u32string_view cps) {
    std::string out;
    for (char32_t c : cps) appendUtf8(out, c);
    return out;
}

std::string utf16leToUtf8(ByteSpan b) {
    Utf16ToUtf8 out(b.size() / 2);
    std::size_t i = 0;
    while (i + 1 < b.size()) {
        i += 2 * out.addAsciiUnits(b.data() + i, (b.size() - i) / 2);
        if (i + 1 >= b.size()) break;
        out.add(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
        i += 2;
    }
    return out.finish();
}

Bytes utf8ToUtf16le(std::string_view text) { return plainUtf16(text); }

// Compressed text alternates between runs of one-byte characters (high byte
// zero) and runs of two-byte characters; a zero byte switches mode.
std::string decodeStoredText(ByteSpan b) {
    if (b.size() < 2 || b[0] != kCompressedMarker[0] || b[1] != kCompressedMarker[1]) return utf16leToUtf8(b);
    Utf16ToUtf8 out(b.size());
    bool compressed = true;
    std::size_t i = 2;
    while (i < b.size()) {
        if (b[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            std::size_t run = asciiRun(reinterpret_cast<const char*>(b.data() + i), b.size() - i);
            // A zero byte is ASCII too, and ends the run: it switches mode.
            run = static_cast<std::size_t>(std::find(b.begin() + static_cast<std::ptrdiff_t>(i),
                                                     b.begin() + static_cast<std::ptrdiff_t>(i + run), 0) -
                                           (b.begin() + static_cast<std::ptrdiff_t>(i)));
            if (run > 0) {
                out.addAscii(b.data() + i, run);
                i += run;
            } else {
                out.add(b[i++]);
            }
        } else {
            if (i + 1 >= b.size()) break;
            out.add(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
            i += 2;
        }
    }
    return out.finish();
}

Bytes encodeStoredText(std::string_view text, bool allowCompression) {
    if (!allowCompression || text.empty()) return plainUtf16(text);
    Bytes out(kCompressedMarker, kCompressedMarker + 2);
    out.reserve(text.size() + 8);
    bool compressed = true, possible = true;
    std::size_t units = 0;
    auto put = [&](char16_t u) {
        ++units;
        // A character whose low byte is zero cannot be written in either
        // mode without being mistaken for a mode switch.
        possible = possible && (u & 0xFF) != 0;
        bool oneByte = u <= 0xFF;
        if (oneByte != compressed) {
            out.push_back(0);
            compressed = oneByte;
        }
        out.push_back(static_cast<std::uint8_t>(u));
        if (!oneByte) out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        // A run of ASCII goes in whole, in one-byte mode.
        const std::size_t run = asciiRun(text.data() + i, text.size() - i);
        if (run > 0) {
            if (std::memchr(text.data() + i, 0, run)) return plainUtf16(text);
            if (!compressed) {
                out.push_back(0);
                compressed = true;
            }
            out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                       text.begin() + static_cast<std::ptrdiff_t>(i + run));
            units += run;
            i += run;
            continue;
        }
        putUtf16(nextCodePoint(text, i), put);
        if (!possible) return plainUtf16(text);
    }
    return out.size() < units * 2 ? out : plainUtf16(text);
}

std::string decodeCodePage(ByteSpan b, std::uint16_t codePage) {
    if (isWestern(codePage)) {
        std::string out;
        out.reserve(b.size());
        for (std::uint8_t c : b) {
            char32_t cp = (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : c;
            appendUtf8(out, cp);
        }
        return out;
    }
    return runIconv("UTF-8", iconvName(codePage).c_str(), reinterpret_cast<const char*>(b.data()), b.size(), false);
}

Bytes encodeCodePage(std::string_view text, std::uint16_t codePage) {
    if (isWestern(codePage)) {
        Bytes out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            char32_t cp = nextCodePoint(text, i);
            if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
                out.push_back(static_cast<std::uint8_t>(cp));
                continue;
            }
            std::size_t k = 0;
            while (k < kCp1252High.size() && kCp1252High[k] != cp) ++k;
            if (k == kCp1252High.size())
                throw Error(ErrorCode::Conversion, "the text holds a character that code page 1252 cannot store");
            out.push_back(static_cast<std::uint8_t>(0x80 + k));
        }
        return out;
    }
    requireUtf8(text);
    std::string s = runIconv(iconvName(codePage).c_str(), "UTF-8", text.data(), text.size(), true);
    return Bytes(s.begin(), s.end());
}

std::string decodeFileText(bool jet3, ByteSpan bytes, std::uint16_t codePage) {
    return jet3 ? decodeCodePage(bytes, codePage) : utf16leToUtf8(bytes);
}

std::string decodeColumnText(bool jet3, ByteSpan bytes, std::uint16_t codePage) {
    return jet3 ? decodeCodePage(bytes, codePage) : decodeStoredText(bytes);
}

}  // namespace jet
