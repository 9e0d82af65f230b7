/*
 * Reads one JSON object from each non-blank line into values placed by field name. When learning,
 * a name met for the first time is added at the end, so names() grows as lines are read, and a
 * record can have fewer values than the final name list. With a fixed list, an unknown name is an
 * error. Lines in the rejects format are unwrapped to their "values" object. Every error is a
 * DataFileError that starts with the line number.
 */
#include "cli/json_lines_reader.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <utility>

namespace cli {

namespace {

using Json = nlohmann::json;

// Only spaces, tabs and CR; such a line is skipped, though still counted.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r") == std::string::npos; }

// A rejects line carries the row among its notes about it.
const Json& rowObject(const Json& line) {
    // Unwraps only when "values" is an object and "reason" sits beside it, so a row with an
    // ordinary field named values stays whole.
    auto values = line.find("values");
    if (values != line.end() && values->is_object() && line.contains("reason")) return *values;
    return line;
}

}  // namespace

JsonLinesReader::JsonLinesReader(std::istream& in) : in_(in), learning_(true) {}

JsonLinesReader::JsonLinesReader(std::istream& in, std::vector<std::string> names)
    : in_(in), names_(std::move(names)), learning_(false) {
    // Positions follow the given order; for a duplicate name emplace keeps the first position.
    for (std::size_t i = 0; i < names_.size(); ++i) positions_.emplace(names_[i], i);
}

DataFileError JsonLinesReader::lineError(const std::string& why) const {
    return DataFileError("line " + std::to_string(line_) + ": " + why);
}

std::size_t JsonLinesReader::positionOf(const std::string& name) {
    if (auto it = positions_.find(name); it != positions_.end()) return it->second;
    if (!learning_) throw lineError("the name \"" + name + "\" was not in the file when it was first read");
    // A new name goes last, so no earlier position moves.
    names_.push_back(name);
    positions_.emplace(name, names_.size() - 1);
    return names_.size() - 1;
}

namespace {

// Numbers beyond a 64-bit integer keep their digits as text, for a
// Decimal field to read exactly.
db::Variant valueOf(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return {};
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer: return v.get<std::int64_t>();
        case Json::value_t::number_unsigned:
            // An unsigned value above the int64 maximum, such as 9223372036854775808, falls
            // through to its digits as text.
            if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return static_cast<std::int64_t>(v.get<std::uint64_t>());
            return v.dump();
        case Json::value_t::number_float: return v.get<double>();
        case Json::value_t::string: return v.get<std::string>();
        // Arrays and objects end up here; next() catches this to name the field and the line.
        default: throw std::invalid_argument(std::string("a JSON ") + v.type_name() + " is no field value");
    }
}

}  // namespace

bool JsonLinesReader::next(std::vector<db::Variant>& values) {
    std::string text;
    do {
        if (!std::getline(in_, text)) return false;
        // Blank lines are counted too, so the numbers in messages match the file.
        ++line_;
    } while (blank(text));
    Json line;
    try {
        line = Json::parse(text);
    } catch (const Json::exception& e) {
        // A syntax error, or a number past a double's range.
        // The library's own prefix names its exception, and line 1 of the
        // one line it was given.
        const std::string what = e.what();
        // Keeps the library's message from "column" on, or all of it when that word is absent.
        const std::size_t at = what.find("column");
        throw lineError("not JSON: " + (at == std::string::npos ? what : what.substr(at)));
    }
    if (!line.is_object()) throw lineError("not a JSON object of field names and values");
    const Json& row = rowObject(line);
    // Starts as one null for each known name, so a name the line leaves out reads as null.
    values.assign(names_.size(), db::Variant());
    for (const auto& [name, value] : row.items()) {
        const std::size_t at = positionOf(name);
        // While learning, a new name's position lies just past the vector, which grows to hold it.
        if (at >= values.size()) values.resize(at + 1);
        try {
            values[at] = valueOf(value);
        } catch (const std::invalid_argument& e) {
            throw lineError("the value of \"" + name + "\": " + e.what());
        }
    }
    return true;
}

}  // namespace cli
