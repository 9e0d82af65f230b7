#include "db/table_rows.h"

#include <algorithm>

#include "jet/database.h"
#include "jet/value_convert.h"

namespace db {

namespace {

constexpr std::size_t kBatchRows = 64;

}  // namespace

TableRows::TableRows(jet::Database& database, std::unique_ptr<jet::Table> table)
    : database_(database), table_(std::move(table)), keyset_(table_->rowIds()) {
    const auto& columns = table_->def().columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names_.push_back(columns[i].name);
        if (columns[i].isComplex()) complexFields_.push_back(i);
    }
    if (!complexFields_.empty()) hidden_.resize(columns.size());
}

const jet::ComplexColumn& TableRows::hidden(std::size_t position) {
    auto& slot = hidden_.at(position);
    if (!slot) slot = jet::resolveComplexColumn(database_, table_->def().columns[position]);
    return *slot;
}

std::vector<Variant> TableRows::readRow(jet::RowId id) {
    std::vector<Variant> row = table_->readRow(id);
    for (std::size_t c : complexFields_)
        if (row[c].is<std::int32_t>())
            row[c] = jet::readComplexValue(database_.pager(), hidden(c), row[c].as<std::int32_t>());
    return row;
}

Variant TableRows::convertForField(std::size_t position, Variant v) {
    const jet::ColumnDef& c = def().columns.at(position);
    if (c.isComplex()) return jet::complexForColumn(database_.format(), c, hidden(position), v);
    return jet::convertForColumn(database_.format(), c, std::move(v));
}

std::size_t TableRows::size() const {
    dropLostRows();
    return keyset_.size();
}

std::vector<Variant> TableRows::row(std::size_t position) {
    dropLostRows();
    if (position < batchStart_ || position >= batchStart_ + batch_.size() || !batch_[position - batchStart_])
        fetch(position);
    auto& slot = batch_[position - batchStart_];
    std::vector<Variant> values = std::move(*slot);
    slot.reset();
    return values;
}

void TableRows::fetch(std::size_t position) {
    batch_.clear();
    batchStart_ = position;
    jet::Pager::ReadView view(database_.pager());
    const std::size_t end = std::min(keyset_.size(), position + kBatchRows);
    // The first row is read whatever happens; a later one that fails is
    // left for its own turn, so that its error comes with its position.
    batch_.emplace_back(readRow(keyset_.at(position)));
    try {
        for (std::size_t i = position + 1; i < end; ++i) batch_.emplace_back(readRow(keyset_[i]));
    } catch (const jet::Error&) {}
}

void TableRows::add(std::vector<Variant> values) {
    if (!writer_) writer_ = &database_.writer(*table_);
    try {
        keyset_.push_back(writer_->insert(std::move(values)));
    } catch (...) {
        dropLostRows();
        throw;
    }
}

void TableRows::dropLostRows() const {
    if (!writer_) return;
    std::vector<jet::RowId> lost = writer_->takeLostRows();
    if (lost.empty()) return;
    std::sort(lost.begin(), lost.end());
    keyset_.erase(
        std::remove_if(keyset_.begin(), keyset_.end(),
                       [&](const jet::RowId& id) { return std::binary_search(lost.begin(), lost.end(), id); }),
        keyset_.end());
    batch_.clear();
}

}  // namespace db
