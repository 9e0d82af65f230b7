// Creating a table in an open, writable database, in two layers: the
// structure of a table (definition, usage maps, empty index trees), which
// needs only a pager and knows nothing of the catalogue, and createTable,
// which adds the catalogue's rows and properties around it. Building a new
// database uses the first layer for MSysObjects itself, whose definition
// must start at page 2, and for the other system tables.
#pragma once

#include <cstdint>
#include <string>

#include "jet/bytes.h"
#include "jet/table_design.h"

namespace jet {

class Database;
class Pager;
class PageAllocator;

// Writes the table's definition (chained over as many pages as it needs),
// its usage-map rows and one empty leaf page per index tree into the pager's
// open write group, and returns the definition's first page. The definition
// goes on `definitionPage` when it is not 0 (the caller allocated or
// reserved it), else on a newly allocated page. The design is checked first
// (checkTableDesign). Nothing is committed and the catalogue is not touched:
// the caller adds the catalogue row and commits, or rolls the group back.
std::uint32_t writeTableStructure(Pager& pager, PageAllocator& allocator, const TableDesign& design,
                                  std::uint32_t definitionPage = 0);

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
