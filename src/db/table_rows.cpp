#include "db/table_rows.h"

namespace db {

TableRows::TableRows(std::unique_ptr<jet::Table> table) : table_(std::move(table)), keyset_(table_->rowIds()) {
    for (const auto& c : table_->def().columns) names_.push_back(c.name);
}

std::vector<Variant> TableRows::row(std::size_t position) { return table_->readRow(keyset_.at(position)); }

}  // namespace db
