// The dump's JSON spelling of text, and the reader the tests compare dumps with.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cli/json_writer.h"
#include "support/json.h"

namespace json = testsupport::json;

TEST(JsonText, EscapesControlCharactersAndKeepsOtherTextAsWritten) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"Plain text, 42 ~", "\"Plain text, 42 ~\""},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f caf\xC3\xA9 \xF0\x9F\x98\x80", "\"\x7f caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::jsonString(c.text), c.written) << c.text;
}

TEST(JsonReader, KeepsMemberOrderAndNumbersAsWritten) {
    json::Value v =
        json::parse(R"( {"z":[1.50,-2,1E3,18446744073709551615],"a":{"s":"\u00e9\ud83d\ude00","t":true},"n":null} )");
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].first, "z");
    const json::Value& numbers = v.members[0].second;
    ASSERT_EQ(numbers.items.size(), 4u);
    EXPECT_EQ(numbers.items[0].text, "1.50");
    EXPECT_EQ(numbers.items[1].text, "-2");
    EXPECT_EQ(numbers.items[2].text, "1E3");
    EXPECT_EQ(numbers.items[3].text, "18446744073709551615");
    EXPECT_EQ(v.find("a")->find("s")->text, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(v.find("a")->find("t")->boolean);
    EXPECT_TRUE(v.find("n")->isNull());
    EXPECT_EQ(v.find("missing"), nullptr);

    EXPECT_EQ(json::parseLines("{\"a\":1}\n\n[2]\n").size(), 2u);
    for (const char* bad : {"", "{\"a\":1,}", "[1] 2", "\"\\ud800\"", "\"a\nb\""})
        EXPECT_THROW(json::parse(bad), std::runtime_error) << bad;
}
