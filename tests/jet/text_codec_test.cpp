// Jet 3 text in the code page of the file or column: characters that the
// code pages place differently, and ones a code page cannot hold refused.
#include <gtest/gtest.h>

#include <optional>

#include "jet/error.h"
#include "jet/text_codec.h"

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

}  // namespace
