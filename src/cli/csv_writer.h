// Rows as RFC 4180 CSV lines: UTF-8, CRLF after each, quotes (by libcsv)
// only around a field that needs them. Values are written as
//   Yes/No                 true / false
//   numbers                as dump prints them, the shortest text that
//                          reads back to the same number
//   Currency, Decimal      every digit the field holds, "." before the fraction
//   Date/Time              ISO 8601, 2024-03-01T14:05:00
//   Binary, OLE            hex digits, as dump writes them
//   GUID                   {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
//   text                   as it stands; an empty text as ""
//   null                   an empty field
// Complex fields have no place in a CSV field; the caller leaves them out.
#pragma once

#include <string>
#include <vector>

#include "db/variant.h"

namespace cli {

std::string csvHeader(const std::vector<std::string>& names);
std::string csvLine(const std::vector<db::Variant>& values);

}  // namespace cli
