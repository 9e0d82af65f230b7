/*
 * Turns column and index definitions into short words, and those words back into designs for new
 * tables. typeWithSize and columnFlags produce text such as "Text(50)" and "auto-number,required".
 * columnDesignFrom and indexDesignFrom parse the same kind of text, comma-separated with "-"
 * meaning none, and throw an argument Error for a name, size or flag a new column or index cannot
 * have. Matching of type names and flags ignores ASCII case.
 */
#include "db/column_wording.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "db/error.h"
#include "jet/core/literal.h"
#include "jet/table/row_codec.h"

namespace db {

namespace {

// Jet 4 and ACE count the size of text in bytes of UTF-16; a calculated
// column's size includes the header of its values.
std::size_t textCharacters(const jet::Format& format, const jet::ColumnDef& c) {
    // For example, a Jet 4 text column of length 100 holds 50 characters, while a Jet 3 length
    // counts characters directly.
    std::size_t bytes = c.length;
    // std::min clamps the subtraction, so a length smaller than the header gives 0 instead of
    // wrapping around.
    if (c.isCalculated()) bytes -= std::min<std::size_t>(bytes, jet::CalculatedLayout::kExtraBytes);
    return format.jet3 ? bytes : bytes / 2;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // Only spaces and tabs are trimmed; other whitespace stays part of the text.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The comma-separated words of a flags or keys text; none for "-" or "".
std::vector<std::string> items(const std::string& text) {
    std::vector<std::string> out;
    // "-" is what columnFlags and describeTable print for no flags, so it reads back as none.
    if (trimmed(text) == "-") return out;
    std::size_t start = 0;
    // Using `<=` reads the item after the last comma. At the end `comma` is the text's size and
    // `start` goes one past it. Empty items are skipped, so "a,,b" gives "a" and "b".
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = trimmed(text.substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        start = comma + 1;
    }
    return out;
}

Error designError(const std::string& what, const std::string& name, const std::string& why) {
    return Error("the " + what + " \"" + name + "\" " + why, error_number::kArgument);
}

// The types a new column can have, by the names typeWithSize gives them.
std::optional<jet::DataType> typeNamed(const std::string& name) {
    using jet::DataType;
    // Only these types can be named for a new column, each compared without ASCII case against the
    // name dataTypeName gives it.
    for (DataType t : {DataType::Boolean, DataType::Byte, DataType::Integer, DataType::Long, DataType::Currency,
                       DataType::Single, DataType::Double, DataType::DateTime, DataType::Binary, DataType::Text,
                       DataType::OLE, DataType::Memo, DataType::Guid, DataType::Numeric, DataType::BigInt,
                       DataType::ExtDateTime})
        if (jet::lowerAscii(jet::dataTypeName(static_cast<std::uint8_t>(t))) == jet::lowerAscii(name)) return t;
    return std::nullopt;
}

std::optional<int> number(const std::string& text) {
    int value = 0;
    const std::string t = trimmed(text);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars takes no leading '+' or spaces. Trailing characters and empty text are refused,
    // so "5x" and "" give no number.
    if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
    return value;
}

// The sizes in "Text(50)" or "Decimal(18,2)"; none when the type has no
// parentheses.
std::vector<int> typeSizes(const std::string& column, const std::string& sizes) {
    std::vector<int> out;
    for (const std::string& s : items(sizes)) {
        const std::optional<int> n = number(s);
        if (!n || *n < 0) throw designError("column", column, "has a size that is not a number: " + s);
        out.push_back(*n);
    }
    return out;
}

void applySizes(jet::ColumnDesign& c, const std::vector<int>& sizes) {
    using jet::DataType;
    // Any type may come without sizes. Text and Binary take one size and Numeric takes two;
    // anything else is refused.
    const bool fits = sizes.empty() || (c.type == DataType::Text && sizes.size() == 1) ||
                      (c.type == DataType::Binary && sizes.size() == 1) ||
                      (c.type == DataType::Numeric && sizes.size() == 2);
    if (!fits) throw designError("column", c.name, "has sizes its type does not take");
    // Text without a size gets 255, and "Text(50)" gets 50.
    if (c.type == DataType::Text) c.length = static_cast<std::uint16_t>(sizes.empty() ? 255 : sizes[0]);
    // A Numeric without sizes keeps the design's default precision and scale.
    if (c.type == DataType::Numeric && !sizes.empty()) {
        c.precision = static_cast<std::uint8_t>(sizes[0]);
        c.scale = static_cast<std::uint8_t>(sizes[1]);
    }
}

void applyColumnFlag(jet::ColumnDesign& c, const std::string& flag) {
    const std::string f = jet::lowerAscii(flag);
    // auto-number needs a Long column and auto-number-guid a Guid column.
    if (f == "auto-number" || f == "auto-number-guid") {
        const jet::DataType wanted = f == "auto-number" ? jet::DataType::Long : jet::DataType::Guid;
        if (c.type != wanted) throw designError("column", c.name, "cannot be " + f + " with its type");
        c.autoNumber = true;
    } else if (f == "required") {
        c.required = true;
    } else if (f == "hyperlink") {
        c.hyperlink = true;
    } else {
        throw designError("column", c.name, "cannot be made " + flag + ": a new column can be auto-number, "
                                            "auto-number-guid, required or hyperlink");
    }
}

void applyIndexFlag(jet::IndexDesign& index, const std::string& flag) {
    const std::string f = jet::lowerAscii(flag);
    // "required" is accepted for an index but changes nothing in the design.
    if (f == "primary") index.primary = true;
    else if (f == "unique") index.unique = true;
    else if (f == "ignore-nulls") index.ignoreNulls = true;
    else if (f != "required")
        throw designError("index", index.name, "cannot be made " + flag + ": an index can be primary, unique or "
                                               "ignore-nulls");
}

jet::IndexDesign::Key keyFrom(const std::string& text) {
    // The suffix is matched without case and only when there is text before it. "Name DESC" gives
    // Name, descending; "ASC" alone stays a column name; a key without a suffix is ascending.
    for (const char* order : {" ASC", " DESC"}) {
        const std::string suffix = order;
        if (text.size() > suffix.size() && jet::lowerAscii(text.substr(text.size() - suffix.size())) == jet::lowerAscii(suffix))
            return {trimmed(text.substr(0, text.size() - suffix.size())), suffix == " ASC"};
    }
    return {text, true};
}

}  // namespace

std::string typeWithSize(const jet::Format& format, const jet::ColumnDef& c) {
    const std::string name = jet::dataTypeName(c.rawType);
    switch (static_cast<jet::DataType>(c.rawType)) {
        // Text shows characters, not the bytes it is stored in; see textCharacters.
        case jet::DataType::Text: return name + "(" + std::to_string(textCharacters(format, c)) + ")";
        case jet::DataType::Binary: return name + "(" + std::to_string(c.length) + ")";
        case jet::DataType::Numeric:
            // A calculated decimal takes its precision from each value.
            if (c.isCalculated()) return name;
            return name + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
        default: return name;
    }
}

std::size_t columnSize(const jet::Format& format, const jet::ColumnDef& c) {
    // Only Text is converted to characters; every other type reports its stored length.
    if (c.type() == jet::DataType::Text) return textCharacters(format, c);
    return c.length;
}

std::string columnFlags(const jet::ColumnDef& c) {
    std::string out;
    auto add = [&](const char* flag) {
        if (!out.empty()) out += ',';
        out += flag;
    };
    if (c.isAutoLong()) add("auto-number");
    if (c.isAutoGuid()) add("auto-number-guid");
    if (c.required) add("required");
    if (c.isComplex()) add("complex");
    if (c.isCalculated()) add("calculated");
    if (c.isHyperlink()) add("hyperlink");
    // A column of a type the code does not know is still listed, marked unsupported-type.
    if (!c.isKnownType()) add("unsupported-type");
    return out.empty() ? "-" : out;
}

jet::ColumnDesign columnDesignFrom(const std::string& name, const std::string& type, const std::string& flags) {
    const std::size_t open = type.find('(');
    // A type with "(" must end in ")" and contain no other ")". For "Text(50)", `open` is 4 and
    // the size text is substr(5, 8 - 4 - 2), which is "50".
    const bool closed = open == std::string::npos || (type.back() == ')' && type.find(')') == type.size() - 1);
    const std::optional<jet::DataType> t = typeNamed(trimmed(type.substr(0, open)));
    // An unknown type name and unbalanced parentheses get the same error, which quotes the whole
    // type text.
    if (!t || !closed) throw designError("column", name, "has a type a new column cannot have: " + type);
    jet::ColumnDesign c;
    c.name = name;
    c.type = *t;
    if (open != std::string::npos) applySizes(c, typeSizes(name, type.substr(open + 1, type.size() - open - 2)));
    else applySizes(c, {});
    for (const std::string& flag : items(flags)) applyColumnFlag(c, flag);
    return c;
}

jet::IndexDesign indexDesignFrom(const std::string& name, const std::string& keys, const std::string& flags) {
    jet::IndexDesign index;
    index.name = name;
    for (const std::string& key : items(keys)) index.keys.push_back(keyFrom(key));
    // An index must name at least one column; "-" or an empty keys text leaves none.
    if (index.keys.empty()) throw designError("index", name, "names no column");
    for (const std::string& flag : items(flags)) applyIndexFlag(index, flag);
    return index;
}

}  // namespace db
