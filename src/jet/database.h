// An open database file: the pager, the catalogue and the tables.
#pragma once

#include <memory>
#include <string>

#include "jet/catalog.h"
#include "jet/pager.h"
#include "jet/table.h"

namespace jet {

class Database {
public:
    // Throws Error: NotFound for a missing file, NotADatabase, WrongPassword,
    // Corrupt or Unsupported as the file warrants.
    Database(const std::string& path, const std::string& password, Pager::Mode mode = Pager::Mode::ReadOnly);

    Pager& pager() { return pager_; }
    const Format& format() const { return pager_.format(); }
    const Catalog& catalog() { return catalog_; }

    // Opens a local table by name (case-insensitive). Throws Error(NotFound).
    std::unique_ptr<Table> openTable(const std::string& name);
    std::unique_ptr<Table> openTable(const CatalogEntry& entry);

private:
    Pager pager_;
    Catalog catalog_;
};

}  // namespace jet
