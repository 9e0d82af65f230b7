// Creating a table in an open, writable database: the layout of its
// definition as Access derives it from a design, and createTable, which
// writes that structure and adds the catalogue's rows and properties
// around it.
#pragma once

#include <cstdint>
#include <string>

#include "jet/core/bytes.h"
#include "jet/schema/table_def_writer.h"
#include "jet/schema/table_design.h"

namespace jet {

class Database;

// The definition Access gives the design in a database sorting by
// `order`, with the places of its maps and index roots still to be set
// (see writeTableStructure). The design must have passed checkTableDesign.
TableLayout tableLayout(SortOrder order, const TableDesign& design);

// The table's properties blob (MSysObjects.LvProp) as Access keeps the
// column rules: Required, AllowZeroLength of text and memo columns, and
// DefaultValue; empty when there is nothing to keep.
Bytes tablePropertiesBlob(const Format& format, const TableDesign& design);

// Adds the table: checks the design and its name against the catalogue
// (Error(Usage) when the name is taken), commits any rows the pager's group
// holds, then writes the structure, the MSysObjects row (through the
// catalogue's own writer, which keeps its indexes) and the access-control
// rows Access gives a new table, and commits them as one group, so that the
// table is whole in the file or absent. The database's catalogue is read
// again afterwards, and the table opens at once. Throws what
// checkTableDesign throws, and Error(Unsupported) for a Jet 3 file.
void createTable(Database& database, const TableDesign& design);

}  // namespace jet
