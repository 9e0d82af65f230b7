// Creating a table in an open, writable database.
#pragma once

#include <string>

#include "jet/table_design.h"

namespace jet {

class Database;

// Adds the table inside the pager's current write group and commits it, so
// that the table is whole in the file or absent. Throws Error(Usage) for a
// design that breaks a rule (empty or duplicate names, a name already taken
// in the database, a length out of range, an index on a missing or long
// column, two primary keys), naming what is wrong, and Error(Unsupported)
// for what the engine cannot create (complex and calculated columns, a type
// the format cannot hold).
void createTable(Database& database, const TableDesign& design);

}  // namespace jet
