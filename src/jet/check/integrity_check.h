// A structural check of a whole database: what must hold for Access and
// other readers to accept the file after rows were added to it.
#pragma once

#include <string>
#include <vector>

namespace jet {

class Database;

struct CheckReport {
    std::vector<std::string> problems;  // the file is not sound
    std::vector<std::string> notes;     // harmless oddities, such as a stale row counter
};

// For every table: the row counter against the rows stored, the usage maps
// against the pages holding rows, each index holding exactly one entry per
// row in key order, unique indexes without duplicates, long values that
// read back whole; for complex columns, a complex id of its own in every
// row, within the table's counter, and no child record that belongs to no
// row. Also that no page in use is marked free.
//
// Memory stays within a fixed bound however large the file: the rows are
// read once, the entries they call for are sorted with a temporary file
// when a table is long, and each index is walked leaf by leaf. Throws
// std::system_error when that temporary file cannot be made or written
// (TMPDIR, else /tmp, missing or full).
CheckReport checkDatabase(Database& database);

}  // namespace jet
