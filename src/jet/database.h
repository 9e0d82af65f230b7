// An open database file: the pager, the catalogue, the tables and their
// writers.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "jet/catalog/catalog.h"
#include "jet/storage/pager.h"
#include "jet/table/table.h"
#include "jet/table/table_writer.h"
#include "jet/table/tables.h"

namespace jet {

class Database : public Tables {
public:
    // Throws Error: NotFound for a missing file, NotADatabase, WrongPassword,
    // Corrupt or Unsupported as the file warrants.
    Database(const std::string& path, const std::string& password, Pager::Mode mode = Pager::Mode::ReadOnly,
             FileIo& io = defaultFileIo());
    // Commits the open write group; a failure loses its rows, as the pager
    // reports nowhere else. Callers that must know commit first.
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Pager& pager() override { return pager_; }
    const Format& format() const { return pager_.format(); }
    const Catalog& catalog() { return catalog_; }
    // Reads the catalogue again, after objects were added to it; entries
    // taken from the old one no longer hold.
    void refreshCatalog() { catalog_ = Catalog(pager_); }

    // Opens a local table by name (case-insensitive). Throws Error(NotFound).
    std::unique_ptr<Table> openTable(const std::string& name) override;
    std::unique_ptr<Table> openTable(const CatalogEntry& entry);
    std::unique_ptr<Table> openTableAt(std::uint32_t tdefPage) override;

    // The one writer of an open table, made on first use. Throws
    // Error(Unsupported) when the table cannot take rows.
    TableWriter& writer(const Table& table) override;
    // The writer of the table defined on `tdefPage`, when one was made.
    TableWriter* existingWriter(std::uint32_t tdefPage) override;

private:
    Pager pager_;
    Catalog catalog_;
    std::map<std::uint32_t, std::unique_ptr<TableWriter>> writers_;  // by definition page
};

}  // namespace jet
