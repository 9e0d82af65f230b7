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
    // The input text is printed with each failure so the failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(cli::jsonString(c.text), c.written) << c.text;
}

// Numbers are kept as their original text, so "1.50" keeps its trailing zero and the largest
// unsigned 64-bit value survives unchanged.
TEST(JsonReader, KeepsMemberOrderAndNumbersAsWritten) {
    json::Value v =
        json::parse(R"( {"z":[1.50,-2,1E3,18446744073709551615],"a":{"s":"\u00e9\ud83d\ude00","t":true},"n":null} )");
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].first, "z");
    std::vector<std::string> numbers;
    for (const json::Value& n : v.members[0].second.items) numbers.push_back(n.text);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1.50", "-2", "1E3", "18446744073709551615"}));
    // Escaped text, including a surrogate pair, is returned as UTF-8.
    EXPECT_EQ(v.find("a")->find("s")->text, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(v.find("a")->find("t")->boolean);
    EXPECT_TRUE(v.find("n")->isNull());
    EXPECT_EQ(v.find("missing"), nullptr);

    // Blank lines are skipped, so three lines with one empty give two values.
    EXPECT_EQ(json::parseLines("{\"a\":1}\n\n[2]\n").size(), 2u);
    // Empty input, a trailing comma, trailing content, a lone surrogate escape and a raw newline
    // inside a string must each throw.
    for (const char* bad : {"", "{\"a\":1,}", "[1] 2", "\"\\ud800\"", "\"a\nb\""})
        EXPECT_THROW(json::parse(bad), std::runtime_error) << bad;
}
