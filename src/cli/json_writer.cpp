#include "cli/json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

std::string hex(const jet::Bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(b.size() * 2);
    for (auto x : b) {
        out += digits[x >> 4];
        out += digits[x & 0xF];
    }
    return out;
}

// JSON has no spelling for these; they travel as strings.
template <typename F>
std::string number(F v, std::string (*format)(F)) {
    if (std::isnan(v)) return "\"NaN\"";
    if (std::isinf(v)) return v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    return format(v);
}

struct JsonVisitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::uint8_t x) const { return std::to_string(x); }
    std::string operator()(std::int16_t x) const { return std::to_string(x); }
    std::string operator()(std::int32_t x) const { return std::to_string(x); }
    std::string operator()(std::int64_t x) const { return std::to_string(x); }
    std::string operator()(const jet::Currency& c) const { return jsonString(jet::formatCurrency(c)); }
    std::string operator()(float f) const { return number<float>(f, jet::formatSingle); }
    std::string operator()(double d) const { return number<double>(d, jet::formatDouble); }
    std::string operator()(const jet::DateTime& d) const { return jsonString(jet::formatDateTime(d)); }
    std::string operator()(const jet::ExtDateTime& d) const { return jsonString(jet::formatExtDateTime(d)); }
    std::string operator()(const std::string& s) const { return jsonString(s); }
    std::string operator()(const jet::Bytes& b) const { return "\"" + hex(b) + "\""; }
    std::string operator()(const jet::Guid& g) const { return jsonString(jet::formatGuid(g)); }
    std::string operator()(const jet::Decimal& d) const { return jsonString(jet::formatDecimal(d)); }
    // The id the row stores, as other readers show a complex field.
    std::string operator()(const jet::ComplexValue& c) const { return std::to_string(c.id()); }
};

}  // namespace

// Printable ASCII other than the quote and the backslash is written as it
// stands; most text of a dump is that, and passing it by saves the JSON
// library's copy and its UTF-8 walk. Everything else is the library's to
// escape. Text from the engine is UTF-8 already; should a damaged byte get
// through, it shows as U+FFFD, as the engine shows damaged text.
std::string jsonString(const std::string& s) {
    const bool asWritten =
        std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (asWritten) return '"' + s + '"';
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonValue(const db::Variant& v) { return std::visit(JsonVisitor{}, v.storage()); }

std::string jsonRow(const std::vector<std::string>& names, const std::vector<db::Variant>& values) {
    std::string out = "{";
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (i) out += ',';
        out += jsonString(names[i]);
        out += ':';
        out += jsonValue(values[i]);
    }
    out += '}';
    return out;
}

}  // namespace cli
