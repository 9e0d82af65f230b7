/*
 * Serves a table's rows to a recordset by position. Row locators are read once into keyset_ when
 * first needed. Rows are read from them in batches of up to kBatchRows under one read view, and
 * complex fields are filled through hidden tables found once per column. add() inserts through the
 * database's writer, and dropLostRows(), which size() and row() call first, removes the rows a
 * failed write lost.
 */
#include "db/table_rows.h"

#include <algorithm>

#include "db/error.h"
#include "jet/database.h"
#include "jet/schema/value_convert.h"

namespace db {

namespace {

constexpr std::size_t kBatchRows = 256;

}  // namespace

TableRows::TableRows(jet::Database& database, std::unique_ptr<jet::Table> table)
    : database_(database), table_(std::move(table)) {
    const auto& columns = table_->def().columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names_.push_back(columns[i].name);
        if (columns[i].isComplex()) complexFields_.push_back(i);
    }
    if (!complexFields_.empty()) hidden_.resize(columns.size());
}

const jet::ComplexColumn& TableRows::hidden(std::size_t position) {
    auto& slot = hidden_.at(position);
    // The hidden table is resolved on first use and kept in its slot; at() throws
    // std::out_of_range for a position past the last column.
    if (!slot) slot = jet::resolveComplexColumn(database_, table_->def().columns[position]);
    return *slot;
}

std::vector<Variant> TableRows::readRow(jet::RowId id) {
    std::vector<Variant> row = table_->readRow(id);
    // A complex field read as an Int32 is replaced by the value read with that number through its
    // hidden table; any other value stays as the table gave it.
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

Variant TableRows::defaultFor(std::size_t position) {
    if (defaults_.empty()) defaults_.resize(def().columns.size());
    auto& slot = defaults_.at(position);
    if (!slot) slot.emplace(def().columns[position]);
    return slot->value(database_.format());
}

std::vector<jet::RowId>& TableRows::keyset() const {
    // Read from inside a recordset's own calls, whose callers expect the
    // data layer's errors.
    if (!keyset_) keyset_ = throughEngine([&] { return table_->rowIds(); });
    return *keyset_;
}

std::size_t TableRows::size() const {
    dropLostRows();
    return keyset().size();
}

std::vector<Variant> TableRows::row(std::size_t position) {
    dropLostRows();
    // The row is fetched again when its position lies outside the batch or its slot was already
    // handed out, since each slot is moved from and reset below. With batchStart_ 0 and 256 rows
    // held, row(10) comes from the batch, while row(300) starts a new batch at 300.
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
    const std::vector<jet::RowId>& ids = keyset();
    const std::size_t end = std::min(ids.size(), position + kBatchRows);
    // The batch's pages come in runs, as a table's rows mostly lie.
    std::vector<std::uint32_t> pages;
    // Only changes of page are kept: locators on pages 5, 5, 6, 6, 5 give 5, 6, 5.
    for (std::size_t i = position; i < end; ++i)
        if (pages.empty() || pages.back() != ids[i].page) pages.push_back(ids[i].page);
    database_.pager().prefetch(pages);
    // The first row is read whatever happens; a later one that fails is
    // left for its own turn, so that its error comes with its position.
    batch_.emplace_back(readRow(ids.at(position)));
    try {
        // A failure ends the batch short. The next row() at that position starts a batch there,
        // reads that row first and throws.
        for (std::size_t i = position + 1; i < end; ++i) batch_.emplace_back(readRow(ids[i]));
    } catch (const jet::Error&) {}
}

void TableRows::add(std::vector<Variant> values) {
    if (!writer_) writer_ = &database_.writer(*table_);
    try {
        const jet::RowId id = writer_->insert(std::move(values));
        if (keyset_) keyset_->push_back(id);
    } catch (...) {
        dropLostRows();
        throw;
    }
}

void TableRows::dropLostRows() const {
    if (!writer_) return;
    std::vector<jet::RowId> lost = writer_->takeLostRows();
    // A keyset read later finds the table without them.
    if (lost.empty() || !keyset_) return;
    // The lost rows are sorted for binary_search. The batch is cleared because each removal shifts
    // every later position.
    std::sort(lost.begin(), lost.end());
    std::erase_if(*keyset_, [&](const jet::RowId& id) { return std::binary_search(lost.begin(), lost.end(), id); });
    batch_.clear();
}

}  // namespace db
