// The design of a new table that holds what an existing table holds, in a
// file of the same or another format: the columns with their types, sizes
// and rules, and the indexes. What a format cannot carry across is decided
// here, and refused before anything is written.
#pragma once

#include <string>
#include <vector>

#include "jet/schema/table_design.h"
#include "jet/storage/format.h"

namespace db {

class Connection;

struct CopiedDesign {
    jet::TableDesign design;
    // The source's foreign-key indexes, which stay behind: the tables their
    // relationships name need not be in the target.
    std::vector<std::string> foreignKeysLeft;
};

// The design of `table` of the connection's file under the name `newName`,
// for a file of format `target`, checked against that format. Throws
// db::Error naming the table or column when the table cannot be copied
// there.
CopiedDesign copiedTableDesign(Connection& source, const std::string& table, const std::string& newName,
                               jet::Version target);

}  // namespace db
