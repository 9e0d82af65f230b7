#include "db/table_rows.h"

#include "jet/database.h"

namespace db {

TableRows::TableRows(jet::Database& database, std::unique_ptr<jet::Table> table)
    : database_(database), table_(std::move(table)), keyset_(table_->rowIds()) {
    for (const auto& c : table_->def().columns) names_.push_back(c.name);
}

std::vector<Variant> TableRows::row(std::size_t position) { return table_->readRow(keyset_.at(position)); }

void TableRows::add(std::vector<Variant> values) {
    // The writer keeps the table's counters between rows, so it lives as
    // long as the recordset.
    if (!writer_) writer_ = std::make_unique<jet::TableWriter>(database_, table_->def(), table_->name());
    keyset_.push_back(writer_->insert(std::move(values)));
}

}  // namespace db
