// The one query shape the data layer runs: every column of one table.
#pragma once

#include <string>

namespace db {

// Returns the table name of "SELECT * FROM `name`", "SELECT * FROM [name]"
// or "SELECT * FROM name" (keywords in any case, an optional trailing
// semicolon). Throws db::Error for any other text, including a quoted name
// that is not closed or is followed by more text.
std::string tableNameFromQuery(const std::string& query);

}  // namespace db
