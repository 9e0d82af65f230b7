// The design of one table as readable lines: its columns in design order
// and its indexes.
#pragma once

#include <string>

#include "jet/database.h"

namespace cli {

std::string describeTable(jet::Database& database, const jet::Table& table);

}  // namespace cli
