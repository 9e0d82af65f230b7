#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv_reader.h"
#include "cli/json_lines_reader.h"
#include "fuzz/targets.h"

namespace fuzzing {

namespace {

using Records = std::vector<std::vector<db::Variant>>;

template <typename Reader>
Records readAll(Reader& reader) {
    Records out;
    std::vector<db::Variant> values;
    while (reader.next(values)) out.push_back(values);
    return out;
}

// The readers give only these kinds of value.
bool sameValue(const db::Variant& a, const db::Variant& b) {
    if (a.storage().index() != b.storage().index()) return false;
    if (a.is<std::string>()) return a.as<std::string>() == b.as<std::string>();
    if (a.is<std::int64_t>()) return a.as<std::int64_t>() == b.as<std::int64_t>();
    if (a.is<double>()) return a.as<double>() == b.as<double>();
    if (a.is<bool>()) return a.as<bool>() == b.as<bool>();
    return a.isNull();
}

bool sameRecords(const Records& a, const Records& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), sameValue);
    });
}

// JSON lines learn their names as they go; a second reading that knows
// them all from the start must give the same records, each as long as the
// list of names.
void readJsonLines(const std::string& text) {
    std::istringstream first(text);
    cli::JsonLinesReader learning(first);
    Records learnt = readAll(learning);
    std::istringstream second(text);
    cli::JsonLinesReader knowing(second, learning.names());
    const Records known = readAll(knowing);
    for (auto& record : learnt) record.resize(learning.names().size());
    if (!sameRecords(known, learnt)) std::abort();
}

void readCsv(const std::string& text) {
    std::istringstream in(text);
    cli::CsvReader reader(in);
    for (const auto& record : readAll(reader))
        if (record.size() != reader.names().size()) std::abort();
}

}  // namespace

void dataReadersOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (data[0] & 1) readJsonLines(text);
        else readCsv(text);
    } catch (const cli::DataFileError&) {
    }
}

}  // namespace fuzzing
