/*
 * Implements recordsets over a RowSource. Opening fixes the source and the shared connection
 * state. Reads go through a cached copy of the current row, and additions collect their values in
 * a pending row that Update hands to the table. Field and FieldCollection are thin handles that
 * forward to the recordset's private methods by position. Added rows are committed through the
 * connection state when the recordset closes or is destroyed, so Close must follow the last Update
 * for a commit failure to be seen.
 */
#include "db/recordset.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "db/table_rows.h"
#include "jet/database.h"
#include "jet/table/calculated.h"

namespace db {

const std::string& Field::Name() const { return rs_.fieldName(position_); }
Variant Field::Value() const { return rs_.value(position_); }
void Field::Value(Variant v) { rs_.assign(position_, std::move(v)); }
bool Field::IsAutoIncrement() const {
    const jet::ColumnDef* c = rs_.column(position_);
    return c && c->isAutoNumber();
}
bool Field::IsCalculated() const {
    const jet::ColumnDef* c = rs_.column(position_);
    return c && c->isCalculated();
}

bool Field::IsComplex() const {
    const jet::ColumnDef* c = rs_.column(position_);
    return c && c->isComplex();
}

std::int32_t FieldCollection::Count() const { return static_cast<std::int32_t>(rs_.fieldCount()); }

Field FieldCollection::Item(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= rs_.fieldCount())
        throw Error(
            "Item cannot be found in the collection: there is no field at position " + std::to_string(position) + ".",
            error_number::kArgument);
    return Field(rs_, static_cast<std::size_t>(position));
}

// The name is resolved once, when the Field is made; fieldPosition throws kArgument for an unknown
// name.
Field FieldCollection::Item(const std::string& name) const { return Field(rs_, rs_.fieldPosition(name)); }

Recordset::Recordset() = default;

Recordset::~Recordset() {
    // A destructor must not throw, so the quiet commit is used here; call Close to learn of a
    // failure.
    if (added_ && state_) state_->commitQuietly();
}

void Recordset::Open(const std::string& source, Connection& connection, int cursorType, int lockType) {
    if (IsOpen()) throw Error("The recordset is already open.", error_number::kObjectOpen);
    if (cursorType != kOpenKeyset || lockType != kLockOptimistic)
        throw Error("Only keyset cursors with optimistic locking are offered.", error_number::kNotSupported);
    if (!connection.IsOpen()) throw objectClosed();
    openTable(tableNameFromQuery(source), connection);
}

void Recordset::openTable(const std::string& name, Connection& connection) {
    if (IsOpen()) throw Error("The recordset is already open.", error_number::kObjectOpen);
    if (!connection.IsOpen()) throw objectClosed();
    auto state = connection.state();
    jet::Database& database = *state->database();
    // The table is looked up and opened inside throughEngine so that engine failures become
    // db::Error. The kNoSuchTable Error thrown inside is not a jet::Error, so it passes through
    // unchanged.
    throughEngine([&] {
        const jet::CatalogEntry* entry = database.catalog().findTable(name);
        if (!entry)
            throw Error(
                "The table '" + name + "' cannot be found. Make sure it exists and that its name is spelled correctly.",
                error_number::kNoSuchTable);
        openOn(state, std::make_unique<TableRows>(database, database.openTable(*entry)));
    });
}

void Recordset::openRows(std::unique_ptr<RowSource> source, Connection& connection) {
    if (IsOpen()) throw Error("The recordset is already open.", error_number::kObjectOpen);
    if (!connection.IsOpen()) throw objectClosed();
    openOn(connection.state(), std::move(source));
}

void Recordset::openOn(std::shared_ptr<ConnectionState> state, std::unique_ptr<RowSource> source) {
    state_ = std::move(state);
    source_ = std::move(source);
    // Found once: the fields of every added row go through it.
    tableRows_ = source_->writableTable();
    // Resets the walk and any pending row, so a recordset reopened after Close starts at the first
    // row with nothing pending.
    position_ = 0;
    onAddedRow_ = false;
    current_.reset();
    adding_.reset();
}

const jet::ColumnDef* Recordset::column(std::size_t position) const {
    requireOpen();
    if (!tableRows_ || position >= fieldCount()) return nullptr;
    // The field position indexes the table definition's columns directly, so field order must
    // match column order.
    return &tableRows_->def().columns.at(position);
}

Variant Recordset::defaultValue(std::size_t position) {
    requireOpen();
    return throughEngine([&] { return tableRows_->defaultFor(position); });
}

void Recordset::AddNew() {
    requireOpen();
    if (!tableRows_ || !state_->writable())
        throw Error("The recordset cannot add rows: open the table on a connection in read/write mode.",
                    error_number::kNotSupported);
    // A row still pending is stored first, as a second AddNew implies.
    if (adding_) Update();
    // One empty Variant per field, so assign can write to any position.
    adding_.emplace(source_->names().size());
}

void Recordset::assign(std::size_t position, Variant v) {
    requireOpen();
    if (!adding_) throw Error("A field can only be set on a row begun with AddNew.", error_number::kNotSupported);
    const jet::ColumnDef& c = tableRows_->def().columns.at(position);
    // Access computes calculated fields itself and refuses any value for
    // one, at the assignment, so that the rest of the row still goes in.
    if (c.isCalculated()) throw fromEngine(jet::Error(jet::ErrorCode::Constraint, jet::calculatedFieldMessage(c.name)));
    (*adding_)[position] = throughEngine([&] { return tableRows_->convertForField(position, std::move(v)); });
}

void Recordset::Update() {
    requireOpen();
    if (!adding_) throw Error("There is no row begun with AddNew to store.", error_number::kNotSupported);
    std::vector<Variant> values = std::move(*adding_);
    // The pending row is cleared before the add, so a row the table refuses is dropped and the
    // next AddNew starts from empty fields.
    adding_.reset();
    throughEngine([&] { tableRows_->add(std::move(values)); });
    // Set only after a successful add, so Close and the destructor commit only when at least one
    // row was stored.
    added_ = true;
    // On the new row, found when the position is next needed: counting the
    // rows would read the whole keyset, which an append never needs.
    onAddedRow_ = true;
    current_.reset();
}

void Recordset::requireOpen() const {
    if (!source_ || !state_ || !state_->database()) throw objectClosed();
}

std::size_t Recordset::position() const {
    if (onAddedRow_) {
        // Resolved only when needed: if the source reports 6 rows after the add, the cursor lands
        // on 5, the last row.
        position_ = source_->size() - 1;
        onAddedRow_ = false;
    }
    return position_;
}

bool Recordset::Eof() const {
    requireOpen();
    // With no rows, position 0 equals size 0, so Eof is true at once.
    return position() >= source_->size();
}

void Recordset::MoveNext() {
    requireOpen();
    if (position() >= source_->size())
        throw Error("Either BOF or EOF is True, or the current record has been deleted.",
                    error_number::kNoCurrentRecord);
    // position() was called just above, so position_ already reflects a pending move to an added
    // row.
    ++position_;
    current_.reset();
}

std::int32_t Recordset::RecordCount() const {
    requireOpen();
    return static_cast<std::int32_t>(source_->size());
}

void Recordset::Close() {
    requireOpen();
    // A commit failure is held back so the recordset still closes fully before the failure is
    // thrown again.
    std::optional<Error> failure;
    if (added_) {
        try {
            state_->commit();
        } catch (const Error& e) {
            failure = e;
        }
    }
    source_.reset();
    tableRows_ = nullptr;
    state_.reset();
    current_.reset();
    adding_.reset();
    added_ = false;
    if (failure) throw *failure;
}

std::size_t Recordset::fieldCount() const {
    requireOpen();
    return source_->names().size();
}

const std::string& Recordset::fieldName(std::size_t position) const {
    requireOpen();
    return source_->names().at(position);
}

std::size_t Recordset::fieldPosition(const std::string& name) const {
    requireOpen();
    const auto& names = source_->names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (jet::namesEqual(names[i], name)) return i;
    throw Error("Item cannot be found in the collection: there is no field named \"" + name + "\".",
                error_number::kArgument);
}

std::vector<Variant>& Recordset::currentRow() {
    requireOpen();
    if (this->position() >= source_->size())
        throw Error("Either BOF or EOF is True, or the current record has been deleted.",
                    error_number::kNoCurrentRecord);
    // A row is read from the source once and cached until the cursor moves, a row is added, or
    // takeRow moves it out.
    if (!current_) current_ = throughEngine([&] { return source_->row(position_); });
    return *current_;
}

Variant& Recordset::currentValue(std::size_t position) { return currentRow().at(position); }

Variant Recordset::value(std::size_t position) { return currentValue(position); }

Variant Recordset::takeValue(std::size_t position) { return std::move(currentValue(position)); }

std::vector<Variant> Recordset::takeRow() {
    std::vector<Variant> row = std::move(currentRow());
    // Dropping the cache after the move makes a later read fetch the row from the source again,
    // rather than see moved-from values.
    current_.reset();
    return row;
}

}  // namespace db
