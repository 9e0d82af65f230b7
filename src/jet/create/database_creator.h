// Creating a new, empty database file with the system tables, containers
// and properties that Access gives a database it creates.
#pragma once

#include <cstdint>
#include <string>

#include "jet/storage/format.h"
#include "jet/storage/header.h"

namespace jet {

struct DatabaseOptions {
    Version version = Version::Ace12;  // Jet4 (.mdb) or Ace12 (.accdb)
    std::string password;              // empty for none
    SortOrder sortOrder = kGeneral;    // General; Jet 4 takes its legacy version
    std::uint16_t codePage = 1252;     // Jet 4's text code page for keys
};

// Writes the database to a new file at `path`, first under a temporary name
// beside it, so that a failure leaves nothing behind. Throws Error(Usage)
// when the file exists or the password is too long (20 characters in
// Jet 4, 255 in ACE), Error(Io) when it cannot be written, and
// Error(Unsupported) for another version or a sort order other than
// General. A Jet 4 password is kept masked in the header; an ACE one
// encrypts the pages (Office RC4 CryptoAPI, 128-bit), as Access 2007 does.
void createDatabase(const std::string& path, const DatabaseOptions& options);

}  // namespace jet
