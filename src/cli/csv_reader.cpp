#include "cli/csv_reader.h"

#include <csv.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace cli {

namespace {

using Record = std::vector<std::optional<std::string>>;

// Blanks around a field are kept: a writer that meant them quoted nothing.
int noSpace(unsigned char) { return 0; }

}  // namespace

struct CsvReader::Parser {
    csv_parser csv{};
    Record fields;
    // Records completed by the last line fed, with the line each began on.
    std::deque<std::pair<Record, std::int64_t>> ready;
    std::int64_t line = 0;
    std::int64_t recordStart = 0;
    bool finished = false;

    Parser() {
        if (csv_init(&csv, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0)
            throw DataFileError("out of memory for the CSV reader");
        csv_set_space_func(&csv, noSpace);
    }
    ~Parser() { csv_free(&csv); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    static void onField(void* text, std::size_t size, void* self) {
        Record& fields = static_cast<Parser*>(self)->fields;
        if (text) fields.emplace_back(std::string(static_cast<const char*>(text), size));
        else fields.emplace_back();
    }
    static void onRecord(int, void* self) {
        auto* p = static_cast<Parser*>(self);
        p->ready.emplace_back(std::move(p->fields), p->recordStart);
        p->fields.clear();
    }
    void parse(const std::string& text) {
        // A field quoted across lines keeps the parser inside its record.
        if (csv.pstate == 0) recordStart = line;
        if (csv_parse(&csv, text.data(), text.size(), onField, onRecord, this) != text.size())
            throw DataFileError("line " + std::to_string(line) +
                                ": not CSV: a quote inside a field without quotes, or text after a closing quote");
    }
    void finish() {
        finished = true;
        if (csv_fini(&csv, onField, onRecord, this) != 0)
            throw DataFileError("line " + std::to_string(recordStart) + ": not CSV: a quoted field is not closed");
    }
};

CsvReader::CsvReader(std::istream& in) : in_(in), parser_(std::make_unique<Parser>()) {
    if (!nextRecord()) throw DataFileError("the CSV file is empty: its first line must name the fields");
    for (auto& name : parser_->ready.front().first) names_.push_back(name.value_or(""));
    parser_->ready.pop_front();
}

CsvReader::~CsvReader() = default;

// Lines go to the parser one at a time, so that every record is known by
// the line it ends on.
bool CsvReader::feedLine() {
    std::string text;
    if (!std::getline(in_, text)) {
        parser_->finish();
        return false;
    }
    ++linesRead_;
    parser_->line = linesRead_;
    // A byte order mark is how some programs start a UTF-8 file.
    if (linesRead_ == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // The parser passes over a blank line, but in a file of one column it is
    // a row whose one field is empty: export writes a null there so.
    if (names_.size() == 1 && parser_->csv.pstate == 0 && (text.empty() || text == "\r")) {
        parser_->ready.emplace_back(Record(1), linesRead_);
        return true;
    }
    if (!in_.eof()) text += '\n';
    parser_->parse(text);
    return true;
}

bool CsvReader::nextRecord() {
    while (parser_->ready.empty() && !parser_->finished) feedLine();
    return !parser_->ready.empty();
}

bool CsvReader::next(std::vector<db::Variant>& values) {
    if (!nextRecord()) return false;
    auto [record, line] = std::move(parser_->ready.front());
    parser_->ready.pop_front();
    if (record.size() != names_.size())
        throw DataFileError("line " + std::to_string(line) + ": " + std::to_string(record.size()) +
                            " fields where the header names " + std::to_string(names_.size()));
    values.resize(record.size());
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i]) values[i] = std::move(*record[i]);
        else values[i] = db::Variant();
    }
    return true;
}

}  // namespace cli
