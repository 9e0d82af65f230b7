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
    if (known != learnt) std::abort();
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
