// Helpers of the tests that add rows to copies of the sample databases.
#pragma once

#include <string>
#include <vector>

#include "jet/core/value.h"

namespace testsupport {

using Row = std::vector<jet::Value>;

// SHA-256 of the whole file in hex: equal digests mean the file is unchanged.
std::string fileDigest(const std::string& path);

// Every row of the table as the engine reads it, in storage order.
std::vector<Row> readTableRows(const std::string& file, const std::string& password, const std::string& table);

}  // namespace testsupport
