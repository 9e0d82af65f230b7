// A data file as rows of a recordset, for import: a first reading checks
// every line, counts the rows and, when asked, chooses each column's type;
// a second streams the rows to the copy.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/data_reader.h"
#include "db/recordset.h"
#include "jet/schema/table_design.h"

namespace cli {

// A reader of `format` over `in`.
std::unique_ptr<RecordReader> openReader(std::istream& in, DataFormat format);

struct DataSurvey {
    std::string path;
    DataFormat format = DataFormat::Csv;
    std::vector<std::string> names;
    std::size_t rows = 0;
    // A column each, as --create makes them; empty unless asked for.
    std::vector<jet::ColumnDesign> columns;
};

// Reads the whole file once. Throws DataFileError at its first fault, so
// that a file that cannot be read in full is refused before any row goes in.
DataSurvey surveyDataFile(const std::string& path, DataFormat format, bool guessTypes);

class DataRows : public db::RowSource {
public:
    explicit DataRows(const DataSurvey& survey);
    std::size_t size() const override { return rows_; }
    const std::vector<std::string>& names() const override { return reader_->names(); }
    // Rows are read in order; the current one can be read again.
    std::vector<db::Variant> row(std::size_t position) override;

private:
    std::ifstream in_;
    std::unique_ptr<RecordReader> reader_;
    std::size_t rows_;
    std::size_t read_ = 0;  // rows read so far; values_ is the last of them
    std::vector<db::Variant> values_;
};

}  // namespace cli
