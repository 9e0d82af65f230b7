// Creating a new, empty database file with the system tables, containers
// and properties that Access gives a database it creates.
#pragma once

#include <cstdint>
#include <string>

#include "jet/format.h"
#include "jet/header.h"

namespace jet {

struct DatabaseOptions {
    Version version = Version::Ace12;  // Jet4 (.mdb) or Ace12 (.accdb)
    std::string password;              // empty for none
    SortOrder sortOrder = kGeneral;    // General; Jet 4 takes its legacy version
    std::uint16_t codePage = 1252;     // Jet 4's text code page for keys
};

// Writes the database to a new file at `path`, first under a temporary name
// beside it, so that a failure leaves nothing behind. Throws Error(Usage)
// when the file exists, Error(Io) when it cannot be written.
void createDatabase(const std::string& path, const DatabaseOptions& options);

}  // namespace jet
