// The records of a data file on their way into a table: CSV (csv_reader.h)
// or JSON lines (json_lines_reader.h), read one record at a time so that a
// file of any size streams through.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "db/variant.h"

namespace cli {

enum class DataFormat { Csv, JsonLines };

// By the file's suffix: .jsonl and .json are JSON lines, anything else CSV.
DataFormat formatForDataFile(const std::string& path);

// Data that cannot be read as its format: the text names the line.
class DataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RecordReader {
public:
    virtual ~RecordReader() = default;
    // The field names, in the order next() gives the values.
    virtual const std::vector<std::string>& names() const = 0;
    // The next record's values, one per name: text for a field to read by
    // its own rules, null for an empty field. False after the last record.
    // Throws DataFileError.
    virtual bool next(std::vector<db::Variant>& values) = 0;
};

}  // namespace cli
