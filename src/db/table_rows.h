// Row sources behind recordsets: the rows of a table, fixed as a keyset of
// row locators when the recordset opens, and rows built in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/recordset.h"
#include "jet/table.h"
#include "jet/table_writer.h"

namespace jet {
class Database;
}

namespace db {

class TableRows : public RowSource {
public:
    TableRows(jet::Database& database, std::unique_ptr<jet::Table> table);
    std::size_t size() const override { return keyset_.size(); }
    const std::vector<std::string>& names() const override { return names_; }
    std::vector<Variant> row(std::size_t position) override;
    const jet::TableDef& def() const { return table_->def(); }

    // Stores a new row and adds it to the end of the keyset.
    void add(std::vector<Variant> values);

private:
    jet::Database& database_;
    std::unique_ptr<jet::Table> table_;
    std::unique_ptr<jet::TableWriter> writer_;
    std::vector<jet::RowId> keyset_;
    std::vector<std::string> names_;
};

class MemoryRows : public RowSource {
public:
    MemoryRows(std::vector<std::string> names, std::vector<std::vector<Variant>> rows)
        : names_(std::move(names)), rows_(std::move(rows)) {}
    std::size_t size() const override { return rows_.size(); }
    const std::vector<std::string>& names() const override { return names_; }
    std::vector<Variant> row(std::size_t position) override { return rows_.at(position); }

private:
    std::vector<std::string> names_;
    std::vector<std::vector<Variant>> rows_;
};

}  // namespace db
