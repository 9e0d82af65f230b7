// Writing the system tables of a new database into pages held in memory,
// before the file exists: each table's definition, its usage maps and its
// empty index trees, laid out as Access lays them out.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/bytes.h"
#include "jet/header.h"
#include "jet/system_tables.h"

namespace jet {

// Appends the tables to `pages` (whose index is the page number) and
// returns the page of each table's definition, in the order given. The
// first table's definition goes at the next page. Throws Error(Usage) when
// a definition does not fit one page.
std::vector<std::uint32_t> layOutSystemTables(const Format& f, SortOrder sortOrder,
                                              const std::vector<SystemTable>& tables, std::vector<Bytes>& pages);

// The database's page map (page 1): every page of `pageCount` in use, every
// later page free.
Bytes globalUsageMapPage(const Format& f, std::uint32_t pageCount);

}  // namespace jet
