// JSON lines: one object a line, names to values, as dump prints a row.
// A line as --rejects writes it ({"row":..,"reason":..,"values":{..}}) is
// read from its "values", so that a mended rejects file goes straight in.
// Values keep dump's encodings (dates, currency, decimals, GUIDs as text),
// which a field reads back by the rules of any value given to it.
#pragma once

#include <istream>
#include <map>
#include <string>

#include "cli/data_reader.h"

namespace cli {

class JsonLinesReader : public RecordReader {
public:
    // Learns each new name as a line brings it; names() then lists them all
    // once the file has been read through.
    explicit JsonLinesReader(std::istream& in);
    // Takes the names a first reading found; a name not among them is an
    // error.
    JsonLinesReader(std::istream& in, std::vector<std::string> names);
    const std::vector<std::string>& names() const override { return names_; }
    bool next(std::vector<db::Variant>& values) override;

private:
    std::size_t positionOf(const std::string& name);
    DataFileError lineError(const std::string& why) const;

    std::istream& in_;
    std::vector<std::string> names_;
    std::map<std::string, std::size_t> positions_;
    bool learning_;
    std::int64_t line_ = 0;
};

}  // namespace cli
