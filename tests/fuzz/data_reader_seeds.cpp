/*
 * Supplies starting inputs for the data readers target. Each is a selector byte followed by text:
 * 0 picks CSV and 1 picks JSON lines, because dataReadersOneInput tests only the low bit.
 */
#include <algorithm>
#include <string>

#include "fuzz/targets.h"

namespace fuzzing {

namespace {

jet::Bytes seed(char format, const std::string& text) {
    jet::Bytes out(text.size() + 1);
    out[0] = static_cast<std::uint8_t>(format);
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

}  // namespace

std::vector<jet::Bytes> dataReaderSeeds() {
    // Covers quoted commas and doubled quotes, empty fields, a newline inside quotes, an unclosed
    // quote, nulls, escapes, an integer beyond int64 and an array value.
    return {
        seed(0, "ID,Name,When,Amount,Flag\r\n1,\"a, \"\"b\"\"\",2024-03-01T10:00:00,12.5000,true\r\n2,,,,\r\n"),
        seed(0, "\xEF\xBB\xBFNotes\n\"one\r\ntwo\"\n\"\"\n"),
        seed(0, "A,B\n1,\"open\n"),
        seed(1, "{\"ID\":1,\"Name\":\"x\",\"Amount\":\"1.5000\",\"Flag\":false,\"N\":null}\n"
                "\n{\"Name\":\"\\u00e9\",\"Big\":18446744073709551615,\"F\":-1.5e300}\n"),
        seed(1, "{\"row\":2,\"field\":\"ID\",\"reason\":\"r\",\"values\":{\"ID\":7,\"Name\":\"m\"}}\n"),
        seed(1, "{\"ID\":[1]}\n"),
    };
}

}  // namespace fuzzing
