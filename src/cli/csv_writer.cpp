#include "cli/csv_writer.h"

#include <csv.h>

#include "cli/json_writer.h"

namespace cli {

namespace {

bool needsQuotes(const std::string& text) {
    return text.empty() || text.find_first_of(",\"\r\n") != std::string::npos;
}

void appendField(std::string& line, const std::string& text) {
    if (!needsQuotes(text)) {
        line += text;
        return;
    }
    // Every character at most doubled, and the two quotes.
    const std::size_t at = line.size();
    line.resize(at + 2 * text.size() + 2);
    line.resize(at + csv_write(line.data() + at, line.size() - at, text.data(), text.size()));
}

// dump's JSON without the quotes around a string: text needs none here, and
// the rest is plain ASCII that JSON left alone.
std::string plainText(const db::Variant& v) {
    if (v.is<std::string>()) return v.as<std::string>();
    std::string json = jsonValue(v);
    if (json.size() >= 2 && json.front() == '"') return json.substr(1, json.size() - 2);
    return json;
}

template <typename Items, typename Text>
std::string line(const Items& items, Text text) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        text(out, items[i]);
    }
    out += "\r\n";
    return out;
}

}  // namespace

std::string csvHeader(const std::vector<std::string>& names) {
    return line(names, [](std::string& out, const std::string& name) { appendField(out, name); });
}

std::string csvLine(const std::vector<db::Variant>& values) {
    return line(values, [](std::string& out, const db::Variant& v) {
        if (!v.isNull()) appendField(out, plainText(v));
    });
}

}  // namespace cli
