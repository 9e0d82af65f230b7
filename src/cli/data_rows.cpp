/*
 * Turns a data file into rows for import in two passes. surveyDataFile reads it through once with
 * the reader openReader picks, counting rows and, when asked, feeding the text of each non-null
 * value to a guess for its column. DataRows then reopens the same path and hands out rows strictly
 * in order. The survey's names and row count carry over to the second pass, so a JSON lines file
 * whose later lines bring new names is read again knowing every name.
 */
#include "cli/data_rows.h"

#include <algorithm>

#include "cli/column_guess.h"
#include "cli/csv_reader.h"
#include "cli/json_lines_reader.h"
#include "db/error.h"
#include "jet/core/literal.h"
#include "jet/schema/value_convert.h"

namespace cli {

namespace {

// Lowers ASCII case first, so "DATA.JSONL" counts as JSON lines too.
bool endsWith(const std::string& path, const std::string& suffix) {
    const std::string text = jet::lowerAscii(path);
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Binary mode leaves CR bytes in each line; the CSV reader deals with "\r" itself.
std::ifstream openData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataFileError("the data file \"" + path + "\" cannot be opened");
    return in;
}

// Expects a guess for every name; surveyDataFile resizes the guesses to the name count before
// calling this.
std::vector<jet::ColumnDesign> designs(const std::vector<std::string>& names, const std::vector<ColumnGuess>& guesses) {
    std::vector<jet::ColumnDesign> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.push_back(guesses.at(i).design(names[i]));
    return out;
}

}  // namespace

DataFormat formatForDataFile(const std::string& path) {
    return endsWith(path, ".jsonl") || endsWith(path, ".json") ? DataFormat::JsonLines : DataFormat::Csv;
}

std::unique_ptr<RecordReader> openReader(std::istream& in, DataFormat format) {
    if (format == DataFormat::JsonLines) return std::make_unique<JsonLinesReader>(in);
    return std::make_unique<CsvReader>(in);
}

DataSurvey surveyDataFile(const std::string& path, DataFormat format, bool guessTypes) {
    std::ifstream in = openData(path);
    std::unique_ptr<RecordReader> reader = openReader(in, format);
    DataSurvey survey{path, format, {}, 0, {}};
    std::vector<db::Variant> values;
    std::vector<ColumnGuess> guesses;
    while (reader->next(values)) {
        ++survey.rows;
        if (!guessTypes) continue;
        // Grows to the widest record so far, since a JSON lines record can hold more values than
        // the ones before it.
        guesses.resize(std::max(guesses.size(), values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!values[i].isNull()) guesses[i].see(jet::textOf(values[i]));
    }
    // getline stops both at the end and on a read error; bad() tells them apart, so a failed read
    // is refused rather than counted short.
    if (in.bad()) throw DataFileError("the data file \"" + path + "\" could not be read to its end");
    // Taken only after the loop, because a learning JSON lines reader adds names as lines bring
    // them.
    survey.names = reader->names();
    // Every name gets a guess, even one whose values were all null.
    guesses.resize(survey.names.size());
    if (guessTypes) survey.columns = designs(survey.names, guesses);
    return survey;
}

DataRows::DataRows(const DataSurvey& survey) : in_(openData(survey.path)), rows_(survey.rows) {
    // JSON lines gets the full list the survey found; CSV reads its header again.
    if (survey.format == DataFormat::JsonLines) reader_ = std::make_unique<JsonLinesReader>(in_, survey.names);
    else reader_ = std::make_unique<CsvReader>(in_);
}

std::vector<db::Variant> DataRows::row(std::size_t position) {
    // Asking again for the last row serves it from values_: with read_ at 3, position 2 is
    // returned without reading.
    if (position + 1 == read_) return values_;
    // The stream runs one way, so only the next row can be reached.
    if (position != read_) throw db::Error("the rows of a data file are read in order", db::error_number::kArgument);
    try {
        if (!reader_->next(values_)) throw DataFileError("the data file ended early");
    } catch (const DataFileError& e) {
        // The file changed since it was first read.
        throw db::Error(e.what(), db::error_number::kArgument);
    }
    // Pads or trims the row to the number of names.
    values_.resize(reader_->names().size());
    ++read_;
    return values_;
}

}  // namespace cli
