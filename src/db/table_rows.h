// Row sources behind recordsets: the rows of a table, fixed as a keyset of
// row locators when the recordset first reads, and rows built in memory.
// A recordset that only adds rows never reads its table's keyset, which for
// a large table would mean reading every page it holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/recordset.h"
#include "jet/table/column_default.h"
#include "jet/table/complex_column.h"
#include "jet/table/table.h"
#include "jet/table/table_writer.h"

namespace jet {
class Database;
}

namespace db {

class TableRows : public RowSource {
public:
    TableRows(jet::Database& database, std::unique_ptr<jet::Table> table);
    std::size_t size() const override;
    const std::vector<std::string>& names() const override { return names_; }
    std::vector<Variant> row(std::size_t position) override;
    TableRows* writableTable() override { return this; }
    const jet::TableDef& def() const { return table_->def(); }

    // Stores a new row and adds it to the end of the keyset.
    void add(std::vector<Variant> values);

    // `v` as the field at `position` stores it. Throws jet::Error when it
    // cannot hold it.
    Variant convertForField(std::size_t position, Variant v);

    // The default of the field at `position` for a new row, which must have
    // one. Throws jet::Error when this program cannot compute it.
    Variant defaultFor(std::size_t position);

private:
    void fetch(std::size_t position);
    std::vector<Variant> readRow(jet::RowId id);
    const jet::ComplexColumn& hidden(std::size_t position);
    void dropLostRows() const;
    std::vector<jet::RowId>& keyset() const;

    jet::Database& database_;
    std::unique_ptr<jet::Table> table_;
    jet::TableWriter* writer_ = nullptr;
    // Rows a failed commit lost leave the keyset as soon as they are known.
    // Read when first needed: the rows added before then are in the table.
    mutable std::optional<std::vector<jet::RowId>> keyset_;
    std::vector<std::string> names_;
    // A complex field's value carries its child records: the hidden tables
    // of those fields, found when first needed. Empty for most tables.
    std::vector<std::size_t> complexFields_;
    std::vector<std::optional<jet::ComplexColumn>> hidden_;
    // The defaults of fields, read when first asked for.
    std::vector<std::optional<jet::ColumnDefault>> defaults_;
    // Rows are read a batch at a time, each batch in one view of the file.
    mutable std::size_t batchStart_ = 0;
    mutable std::vector<std::optional<std::vector<Variant>>> batch_;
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
