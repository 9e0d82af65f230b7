// RFC 4180 CSV, read with libcsv: the first record names the fields, each
// later record is a row. An empty field without quotes is null; "" is an
// empty text. Spaces are part of a field, as they are written.
#pragma once

#include <istream>
#include <memory>

#include "cli/data_reader.h"

namespace cli {

class CsvReader : public RecordReader {
public:
    // Reads the header; throws DataFileError when there is none.
    explicit CsvReader(std::istream& in);
    ~CsvReader() override;
    const std::vector<std::string>& names() const override { return names_; }
    bool next(std::vector<db::Variant>& values) override;

private:
    struct Parser;
    bool nextRecord();
    bool feedLine();

    std::istream& in_;
    std::unique_ptr<Parser> parser_;
    std::vector<std::string> names_;
    std::int64_t linesRead_ = 0;
};

}  // namespace cli
