#include "jet/index/text_key.h"

#include <algorithm>
#include <array>
#include <string>

#include "jet/core/text_codec.h"
#include "jet/index/sort_codes.h"

namespace jet {

namespace {

using sort_codes::CharCode;
using sort_codes::CodeKind;

// Markers that close the sections of a General / General legacy key.
constexpr std::uint8_t kEndText = 0x01;
constexpr std::uint8_t kEndKey = 0x00;
// Accent codes: characters without one are filled in with this code, and
// trailing codes up to it say nothing and are dropped.
constexpr std::uint8_t kPlainAccent = 0x02;
// Unprintable characters are listed after the text with their position,
// encoded as a big-endian 16-bit value with the top bit set.
constexpr unsigned kUnprintablePositionBase = 7;
constexpr unsigned kUnprintablePositionScale = 4;
constexpr unsigned kUnprintablePositionFlag = 0x8000;
constexpr std::uint8_t kUnprintableSeparator = 0x06;
// Crazy flags are packed three to a byte under a fixed top bit; a trailing
// run of the second flag value is dropped, and a fixed suffix follows.
constexpr std::uint8_t kCrazyByteStart = 0x80;
constexpr std::uint8_t kCrazySecondFlag = 0x03;
constexpr std::size_t kCrazyFlagsPerByte = 3;
constexpr std::uint8_t kCrazySuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t kCrazyBeforeUnprintable = 0xFF;
// Surrogate units have computed codes and a fixed accent code.
constexpr char16_t kFirstHighSurrogate = 0xD800;
constexpr char16_t kFirstLowSurrogate = 0xDC00;
constexpr char16_t kLastLowSurrogate = 0xDFFF;
constexpr unsigned kHighSurrogateBase = 10238;
constexpr std::uint8_t kSurrogateAccent = 0x3F;
// General 97 keeps its accent codes as nibbles between two zero nibbles.
constexpr std::uint8_t kNibbleBound = 0x0;

std::u16string toUnits(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = nextCodePoint(text, i);
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(kFirstHighSurrogate + (cp >> 10)));
            units.push_back(static_cast<char16_t>(kFirstLowSurrogate + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

// Only the first units count, and trailing spaces never do.
std::u16string indexedUnits(std::string_view text) {
    std::u16string units = toUnits(text);
    if (units.size() > kMaxIndexedTextUnits) units.resize(kMaxIndexedTextUnits);
    while (!units.empty() && units.back() == u' ') units.pop_back();
    return units;
}

void invert(Bytes& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
}

// Surrogates are absent from the key tables: a high surrogate's code is
// its value less a fixed base; a low surrogate's base depends on where it
// falls in its block of 1024.
CharCode surrogateCode(char16_t unit) {
    unsigned value = unit;
    if (unit < kFirstLowSurrogate) {
        value -= kHighSurrogateBase;
    } else {
        unsigned offset = (unit - kFirstLowSurrogate) % 1024;
        static constexpr struct {
            unsigned below;
            unsigned base;
        } kLowBases[] = {{8, 9992}, {8 + 254, 9990}, {8 + 2 * 254, 9988}, {8 + 3 * 254, 9986}, {1024, 9984}};
        for (const auto& b : kLowBases) {
            if (offset < b.below) {
                value -= b.base;
                break;
            }
        }
    }
    CharCode c;
    c.kind = CodeKind::International;
    c.inlineLength = 2;
    c.inlineBytes[0] = static_cast<std::uint8_t>(value >> 8);
    c.inlineBytes[1] = static_cast<std::uint8_t>(value);
    c.auxLength = 1;
    c.aux[0] = kSurrogateAccent;
    return c;
}

// The sections of a General / General legacy key besides the main codes.
class KeyTail {
public:
    // An accent code (or modifier) of the character at `position` among the
    // characters with inline codes.
    void accent(std::size_t position, const CharCode& c, bool modifier) {
        if (accentChars_ < position) {
            accents_.insert(accents_.end(), position - accentChars_, kPlainAccent);
            accentChars_ = position;
        }
        if (!modifier) {
            accents_.insert(accents_.end(), c.aux.begin(), c.aux.begin() + c.auxLength);
            ++accentChars_;
        } else if (!accents_.empty()) {
            accents_.back() = static_cast<std::uint8_t>(accents_.back() + c.aux[0]);
        } else {
            // A modifier with nothing to modify stands alone, and does not
            // count when unprintable positions are worked out.
            accents_.push_back(c.aux[0]);
            modifierPrefix_ = 1;
        }
    }

    void unprintable(std::size_t position, const CharCode& c) {
        // Positions count the accent bytes written so far, plus the
        // characters not yet given one.
        std::size_t at = position;
        if (!accents_.empty()) at = accents_.size() + (position - accentChars_) - modifierPrefix_;
        unsigned code = (kUnprintablePositionBase + kUnprintablePositionScale * static_cast<unsigned>(at)) |
                        kUnprintablePositionFlag;
        unprintables_.push_back(static_cast<std::uint8_t>(code >> 8));
        unprintables_.push_back(static_cast<std::uint8_t>(code));
        unprintables_.push_back(kUnprintableSeparator);
        unprintables_.insert(unprintables_.end(), c.aux.begin(), c.aux.begin() + c.auxLength);
    }

    void crazy(std::uint8_t flag) { crazy_.push_back(flag); }

    void appendTo(Bytes& out) {
        while (!accents_.empty() && accents_.back() <= kPlainAccent) accents_.pop_back();
        out.insert(out.end(), accents_.begin(), accents_.end());
        if (crazy_.empty() && unprintables_.empty()) return;
        out.push_back(kEndText);
        out.push_back(kEndText);
        if (!crazy_.empty()) {
            appendCrazy(out);
            if (!unprintables_.empty()) out.push_back(kCrazyBeforeUnprintable);
        }
        if (!unprintables_.empty()) {
            out.push_back(kEndText);
            out.insert(out.end(), unprintables_.begin(), unprintables_.end());
        }
    }

private:
    void appendCrazy(Bytes& out) {
        while (!crazy_.empty() && crazy_.back() == kCrazySecondFlag) crazy_.pop_back();
        for (std::size_t i = 0; i < crazy_.size(); i += kCrazyFlagsPerByte) {
            std::uint8_t b = kCrazyByteStart;
            for (std::size_t j = 0; j < kCrazyFlagsPerByte && i + j < crazy_.size(); ++j)
                b |= static_cast<std::uint8_t>(crazy_[i + j] << (2 * (kCrazyFlagsPerByte - 1 - j)));
            out.push_back(b);
        }
        out.insert(out.end(), std::begin(kCrazySuffix), std::end(kCrazySuffix));
    }

    Bytes accents_;
    std::size_t accentChars_ = 0;
    std::size_t modifierPrefix_ = 0;
    Bytes unprintables_;
    Bytes crazy_;
};

void appendGeneralKey(Bytes& out, const std::u16string& units, sort_codes::Table table, bool ascending) {
    std::size_t start = out.size();
    out.reserve(start + 2 * units.size() + 8);
    const CharCode* latin1 = sort_codes::latin1Codes(table);
    KeyTail tail;
    std::size_t position = 0;  // characters with inline codes so far
    CharCode other;
    for (char16_t u : units) {
        bool surrogate = u >= kFirstHighSurrogate && u <= kLastLowSurrogate;
        if (u > 0xFF) other = surrogate ? surrogateCode(u) : sort_codes::codeFor(table, u);
        const CharCode& c = u <= 0xFF ? latin1[u] : other;
        std::size_t at = position;
        if (c.inlineLength) {
            for (std::size_t i = 0; i < c.inlineLength; ++i) out.push_back(c.inlineBytes[i]);
            ++position;
        }
        switch (c.kind) {
            case CodeKind::International: tail.accent(at, c, false); break;
            case CodeKind::InternationalExt:
                if (c.auxLength) tail.accent(at, c, false);
                tail.crazy(c.crazy);
                break;
            case CodeKind::UnprintableExt:
                if (c.aux[0] != 0) tail.accent(at, c, true);
                break;
            case CodeKind::Unprintable: tail.unprintable(at, c); break;
            case CodeKind::Simple:
            case CodeKind::Significant:
            case CodeKind::Ignored: break;
        }
    }
    out.push_back(kEndText);
    tail.appendTo(out);
    if (!ascending) {
        // The end marker is inverted with the rest, and a plain one follows.
        out.push_back(kEndKey);
        invert(out, start);
    }
    out.push_back(kEndKey);
}

// Half-byte writer for the accent section of General 97 keys.
class Nibbles {
public:
    void put(std::uint8_t n) {
        n &= 0x0F;
        if (count_ % 2 == 0) bytes_.push_back(static_cast<std::uint8_t>(n << 4));
        else bytes_.back() |= n;
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

// The inline codes of the General 97 significant letters. Access counts
// letters by these codes, so a character coded as two of them (ß as "ss",
// æ as "ae", œ as "oe") counts as two letters.
const std::array<bool, 256>& significantCodes() {
    static const std::array<bool, 256> codes = [] {
        std::array<bool, 256> marks{};
        const CharCode* latin1 = sort_codes::latin1Codes(sort_codes::Table::General97);
        for (std::size_t u = 0; u <= 0xFF; ++u)
            if (latin1[u].kind == CodeKind::Significant) marks[latin1[u].inlineBytes[0]] = true;
        return marks;
    }();
    return codes;
}

void appendGeneral97Key(Bytes& out, const std::u16string& units, bool ascending) {
    std::size_t start = out.size();
    Nibbles accents;
    std::size_t significant = 0;  // significant letters since the last accent code
    for (char16_t u : units) {
        CharCode c = sort_codes::codeFor(sort_codes::Table::General97, u);
        out.insert(out.end(), c.inlineBytes.begin(), c.inlineBytes.begin() + c.inlineLength);
        if (c.kind == CodeKind::International) {
            if (accents.empty()) accents.put(kNibbleBound);
            for (; significant > 0; --significant) accents.put(kPlainAccent);
            accents.put(c.aux[0]);
        } else {
            for (std::size_t i = 0; i < c.inlineLength; ++i) significant += significantCodes()[c.inlineBytes[i]];
        }
    }
    if (accents.empty()) {
        out.push_back(kEndKey);
    } else {
        accents.put(kNibbleBound);
        out.insert(out.end(), accents.bytes().begin(), accents.bytes().end());
    }
    if (!ascending) invert(out, start);
}

}  // namespace

bool textKeysSupported(SortOrder order) { return order == kGeneral97 || order == kGeneralLegacy || order == kGeneral; }

void appendTextKey(Bytes& out, std::string_view text, SortOrder order, bool ascending) {
    std::u16string units = indexedUnits(text);
    if (order == kGeneral97) appendGeneral97Key(out, units, ascending);
    else if (order == kGeneralLegacy) appendGeneralKey(out, units, sort_codes::Table::GeneralLegacy, ascending);
    else if (order == kGeneral) appendGeneralKey(out, units, sort_codes::Table::General, ascending);
    else
        throw Error(ErrorCode::Unsupported,
                    "text index keys in the sort order " + sortOrderName(order) + " cannot be built");
}

}  // namespace jet
