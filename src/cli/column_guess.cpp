/*
 * Narrows a column's type as values are seen: each flag starts true and stays true only while
 * every value so far fits. design() takes the first type still standing, so the values 12 then
 * 1.50 give Double.
 */
#include "cli/column_guess.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <regex>

#include "jet/core/literal.h"

namespace cli {

namespace {

constexpr std::size_t kLongestText = 255;

bool isTruth(const std::string& text) {
    const std::string lower = jet::lowerAscii(text);
    return lower == "true" || lower == "false";
}

bool isLong(const std::string& text) {
    std::int32_t n = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, n);
    // The whole text must parse as a 32-bit integer: "+5", " 5" and "2147483648" all fail.
    return r.ec == std::errc() && r.ptr == end;
}

// The places after the point of a plain decimal, -1 for other text.
int placesOf(const std::string& text) {
    static const std::regex kDecimal(R"(-?[0-9]+\.([0-9]+))");
    std::smatch m;
    return std::regex_match(text, m, kDecimal) ? static_cast<int>(m.length(1)) : -1;
}

bool isIsoDate(const std::string& text) {
    static const std::regex kIso(R"([0-9]{4}-[0-9]{2}-[0-9]{2}([T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]+)?)?)?)");
    double days = 0;
    // The shape alone is not enough: readDateTime must also read the text.
    return std::regex_match(text, kIso) && jet::readDateTime(text, jet::Dialect::Field, days);
}

// Characters, as a Text field counts them: what UTF-16 needs.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    return n;
}

}  // namespace

void ColumnGuess::see(const std::string& text) {
    any_ = true;
    longest_ = std::max(longest_, characters(text));
    yesNo_ = yesNo_ && isTruth(text);
    whole_ = whole_ && isLong(text);
    if (money_) {
        const int places = placesOf(text);
        // Every value needs 2 or 4 places, the same as the one before: 1.50 then 2.5 fails.
        money_ = (places == 2 || places == 4) && (places_ < 0 || places == places_);
        places_ = places;
    }
    double d = 0;
    number_ = number_ && jet::readDouble(text, d) && !text.empty();
    date_ = date_ && isIsoDate(text);
}

jet::ColumnDesign ColumnGuess::design(const std::string& name) const {
    jet::ColumnDesign c;
    c.name = name;
    c.allowZeroLength = true;
    if (!any_) c.length = kLongestText;
    else if (yesNo_) c.type = jet::DataType::Boolean;
    else if (whole_) c.type = jet::DataType::Long;
    else if (money_) c.type = jet::DataType::Currency;
    else if (number_) c.type = jet::DataType::Double;
    else if (date_) c.type = jet::DataType::DateTime;
    else if (longest_ <= kLongestText) c.length = static_cast<std::uint16_t>(std::max<std::size_t>(longest_, 1));
    else c.type = jet::DataType::Memo;
    // A column of only empty strings gets length 1, not 0.
    return c;
}

}  // namespace cli
