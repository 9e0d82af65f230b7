// Jet 3 text in the code page of the file or column: characters that the
// code pages place differently, and ones a code page cannot hold refused.
#include <gtest/gtest.h>

#include <optional>

#include "jet/core/error.h"
#include "jet/core/text_codec.h"

namespace {

TEST(TextCodec, CodePagesEncodeAndDecodeTheirOwnCharacters) {
    const struct {
        std::uint16_t codePage;
        const char* text;
        std::optional<jet::Bytes> bytes;
    } cases[] = {
        {0, "\xE2\x82\xAC", jet::Bytes{0x80}},          // the euro sign, as in 1252
        {1252, "A\xC3\xA9", jet::Bytes{0x41, 0xE9}},    // é
        {1252, "\xC5\xA0", jet::Bytes{0x8A}},           // Š, one of the 0x80-0x9F places
        {1251, "\xE2\x82\xAC", jet::Bytes{0x88}},       // the euro sign elsewhere
        {1251, "\xD0\x9F", jet::Bytes{0xCF}},           // Cyrillic П
        {1253, "\xCE\xA9", jet::Bytes{0xD9}},           // Greek Ω
        {932, "\xE3\x81\x82", jet::Bytes{0x82, 0xA0}},  // Hiragana あ, two bytes
        {1252, "\xD0\x9F", std::nullopt},
        {1251, "\xC3\xA9", std::nullopt},
        {1252, "\xFF", std::nullopt},  // not UTF-8
        {1251, "\xFF", std::nullopt},
    };
    for (const auto& k : cases) {
        const std::string label = std::to_string(k.codePage) + " " + k.text;
        if (!k.bytes) {
            EXPECT_THROW(jet::encodeCodePage(k.text, k.codePage), jet::Error) << label;
            continue;
        }
        EXPECT_EQ(jet::encodeCodePage(k.text, k.codePage), *k.bytes) << label;
        EXPECT_EQ(jet::decodeCodePage(*k.bytes, k.codePage), k.text) << label;
    }
}

// Text of Access 2000 and later is stored compressed, one byte a character
// with a zero byte switching between one- and two-byte runs, when that is
// possible and shorter; else as UTF-16.
TEST(TextCodec, UnicodeTextIsCompressedOnlyWhenThatIsPossibleAndShorter) {
    const jet::Bytes marker = {0xFF, 0xFE};
    auto compressed = [&](jet::Bytes rest) {
        rest.insert(rest.begin(), marker.begin(), marker.end());
        return rest;
    };
    const struct {
        const char* text;
        jet::Bytes stored;
    } cases[] = {
        {"abc", compressed({'a', 'b', 'c'})},
        {"h\xC3\xA9 w\xC3\xB6", compressed({'h', 0xE9, ' ', 'w', 0xF6})},  // Latin-1 letters take one byte
        {"abcdefgh\xE2\x82\xACijklmnop",                                   // a run of two-byte characters
         compressed(
             {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 0xAC, 0x20, 0, 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'})},
        {"a\xE2\x82\xAC", {'a', 0, 0xAC, 0x20}},  // not shorter
        {"a\xC4\x80"
         "b",
         {'a', 0, 0x00, 0x01, 'b', 0}},  // U+0100: its low byte is zero
        {"a\xF0\x9F\x98\x80"
         "b",
         {'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0}},  // a surrogate's low byte is zero
    };
    for (const auto& k : cases) {
        EXPECT_EQ(jet::encodeStoredText(k.text, true), k.stored) << k.text;
        EXPECT_EQ(jet::decodeStoredText(k.stored), k.text) << k.text;
    }
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(jet::encodeStoredText(withNul, true), (jet::Bytes{'a', 0, 0, 0, 'b', 0}));
    EXPECT_EQ(jet::encodeStoredText("abc", false), (jet::Bytes{'a', 0, 'b', 0, 'c', 0}));
}

// Long values go through the text a block at a time: characters on either
// side of a block's edge, and a damaged surrogate before a run of ASCII,
// must come out as they would one at a time.
TEST(TextCodec, LongUnicodeTextRoundTripsAcrossBlockEdges) {
    const std::u16string wide =
        u"The quick brown fox jumps over the lazy\u00E9dog, 0123456789 "
        u"\U0001F600 and on and on for a while\u20AC!";
    const std::string text =
        "The quick brown fox jumps over the lazy\xC3\xA9"
        "dog, 0123456789 "
        "\xF0\x9F\x98\x80 and on and on for a while\xE2\x82\xAC!";
    jet::Bytes stored;
    for (char16_t u : wide) {
        stored.push_back(static_cast<std::uint8_t>(u));
        stored.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    EXPECT_EQ(jet::encodeStoredText(text, false), stored);
    EXPECT_EQ(jet::decodeStoredText(stored), text);

    jet::Bytes damaged = {0x3D, 0xD8};  // a high surrogate without its low half
    for (char c : std::string("twenty ASCII letters")) damaged.insert(damaged.end(), {static_cast<std::uint8_t>(c), 0});
    damaged.insert(damaged.end(), {0x00, 0xDE});  // and a low one alone
    EXPECT_EQ(jet::decodeStoredText(damaged), "\xEF\xBF\xBDtwenty ASCII letters\xEF\xBF\xBD");
}

}  // namespace
