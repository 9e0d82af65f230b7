// Making new databases and tables through the data layer, for the command
// line and the sample generator; engine failures become db::Error.
#pragma once

#include <string>

#include "jet/schema/table_design.h"
#include "jet/storage/format.h"

namespace db {

class Connection;

// The format a new file gets from its name: Jet 4 for ".mdb", ACE 12 for
// ".accdb", in any case. Throws db::Error for any other name.
jet::Version formatForFileName(const std::string& path);

// A new, empty database at `path`, of the format its name asks for, with
// `password` (empty for none). Throws db::Error when the file exists or
// cannot be written; a failure leaves no file behind.
void createDatabase(const std::string& path, const std::string& password);

// The format of the file a connection has open.
jet::Version formatOf(const Connection& connection);

// Adds a table of the given design to the file the connection has open for
// writing; the table is in the file when this returns. Throws db::Error when
// the design is refused (a name already taken, a type the file cannot hold).
void createTable(Connection& connection, const jet::TableDesign& design);

}  // namespace db
