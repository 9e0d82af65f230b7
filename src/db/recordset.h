// A recordset: a fixed set of rows walked forward, with the fields of the
// current row readable by position or by name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/variant.h"

namespace jet {
struct ColumnDef;
}

namespace db {

class Connection;
class TableRows;
class ConnectionState;

constexpr int kOpenKeyset = 1;
constexpr int kLockOptimistic = 3;

// Where a recordset's rows come from: a table of the database or a list
// built in memory (the schema rowset).
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::size_t size() const = 0;
    virtual const std::vector<std::string>& names() const = 0;
    virtual std::vector<Variant> row(std::size_t position) = 0;
    // The table rows can be added to, when the rows are a table's.
    virtual TableRows* writableTable() { return nullptr; }
};

class Recordset;

class Field {
public:
    Field(Recordset& rs, std::size_t position) : rs_(rs), position_(position) {}
    const std::string& Name() const;
    Variant Value() const;
    // Sets the field of the row being added; a value the field cannot hold
    // is refused here, naming the field, and the field keeps its value.
    void Value(Variant v);
    // The table numbers this field itself (a Long or GUID auto-number).
    bool IsAutoIncrement() const;
    // The table computes this field from the rest of the row; it takes no value.
    bool IsCalculated() const;
    // The field holds child records: an attachment, multi-value or version
    // history field.
    bool IsComplex() const;

private:
    Recordset& rs_;
    std::size_t position_;
};

class FieldCollection {
public:
    explicit FieldCollection(Recordset& rs) : rs_(rs) {}
    std::int32_t Count() const;
    // Throws db::Error for a position or name the recordset does not have.
    Field Item(std::int32_t position) const;
    Field Item(const std::string& name) const;

private:
    Recordset& rs_;
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens the rows of "SELECT * FROM `table`" on an open connection. The
    // set of rows is fixed here: rows added later are not visited.
    void Open(const std::string& source, Connection& connection, int cursorType, int lockType);
    // The same for a program that has the table's name rather than a query.
    void openTable(const std::string& name, Connection& connection);
    // Opens rows the caller supplies, read only, for as long as the
    // connection is open: data from outside the database on its way into
    // one of its tables.
    void openRows(std::unique_ptr<RowSource> source, Connection& connection);

    // True after the last row (and at once for no rows). EOF itself is a C macro.
    bool Eof() const;
    void MoveNext();
    // Starts a new row; its fields start empty. Needs a table opened on a
    // connection in read/write mode.
    void AddNew();
    // Stores the row begun by AddNew. A row the table refuses is dropped,
    // and the error says why; the next AddNew starts afresh. Rows reach the
    // file in groups: at the latest when the recordset or its connection
    // closes, or at CommitPendingWrites.
    void Update();
    std::int32_t RecordCount() const;
    // Every field of the current row, moved out: for a reader that takes
    // each row once, then moves on (the Python module's batches).
    std::vector<Variant> takeRow();
    FieldCollection Fields() { return FieldCollection(*this); }
    // Commits the rows the recordset added, then closes it; a failed commit
    // is thrown after the recordset is closed.
    void Close();
    bool IsOpen() const { return source_ != nullptr; }

private:
    // The connection opens recordsets for Execute and OpenSchema; fields
    // read and set the recordset's rows.
    friend class Connection;
    friend class Field;
    friend class FieldCollection;
    // The row copy takes each field's value once, and moves it.
    friend class RowCopy;

    void openOn(std::shared_ptr<ConnectionState> state, std::unique_ptr<RowSource> source);
    void requireOpen() const;
    std::size_t fieldCount() const;
    const std::string& fieldName(std::size_t position) const;
    std::size_t fieldPosition(const std::string& name) const;
    std::vector<Variant>& currentRow();
    Variant& currentValue(std::size_t position);
    Variant value(std::size_t position);
    // The value of a field of the current row, moved out: for a reader that
    // reads each field once before it moves on.
    Variant takeValue(std::size_t position);
    void assign(std::size_t position, Variant v);
    // The column behind a field of a table; null for other row sources.
    const jet::ColumnDef* column(std::size_t position) const;
    // The default a new row of the table gives the field; see TableRows.
    Variant defaultValue(std::size_t position);
    std::size_t position() const;

    std::shared_ptr<ConnectionState> state_;
    std::unique_ptr<RowSource> source_;
    TableRows* tableRows_ = nullptr;  // source_, when it is a table
    mutable std::size_t position_ = 0;
    mutable bool onAddedRow_ = false;  // position_ is to be the last row
    std::optional<std::vector<Variant>> current_;
    std::optional<std::vector<Variant>> adding_;
    bool added_ = false;  // rows were stored, to be committed when it closes
};

}  // namespace db
