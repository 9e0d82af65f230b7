// Laying out the system tables of a new database: their definitions as the
// data describing them gives them, written through the same structure
// writer as any created table, and the database's first page map.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/catalog/system_tables.h"
#include "jet/core/bytes.h"
#include "jet/schema/table_def_writer.h"
#include "jet/storage/header.h"

namespace jet {

class Pager;

// The definition of one system table in a database sorting by `order`.
// Throws Error(Usage) when its indexes are not numbered from 0.
TableLayout systemTableLayout(const SystemTable& table, SortOrder order);

// Writes the tables into the pager's open write group, each definition on
// its page of `definitions`: pages that must directly follow the last page
// of the file, which this reserves before anything else takes them.
// Throws Error(Corrupt) when they do not.
void writeSystemTables(Pager& pager, const std::vector<SystemTable>& tables,
                       const std::vector<std::uint32_t>& definitions);

// The database's page map (page 1): every page of `pageCount` in use, every
// later page free.
Bytes globalUsageMapPage(const Format& f, std::uint32_t pageCount);

}  // namespace jet
