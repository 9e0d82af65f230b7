// A table of an open database: its columns, its rows read in batches, and
// the rows a program appends to it.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "db/recordset.h"
#include "session.h"

namespace vellamond_python {

// A column as vellamond-cli schema shows it.
struct Column {
    std::string name;
    std::string type;  // "Text(50)", "Long", ...
    std::size_t size = 0;
    bool required = false;
    bool autoNumber = false;
    bool calculated = false;
};

// Walks the rows of a table as they were when the walk began: rows stored
// meanwhile, by this program or another, are not visited.
class RowIterator {
public:
    RowIterator(std::shared_ptr<Session> session, const std::string& table, bool asTuples);
    RowIterator(RowIterator&&) = default;
    // Lets go of the rows inside the engine's lock: another thread may be
    // working on the same file.
    ~RowIterator();
    pybind11::object next();

private:
    using Batch = std::vector<std::vector<db::Variant>>;

    static Batch read(Session& session, db::Recordset& rows, Batch spent);
    // Takes the batch read ahead, or reads one when none is, and starts
    // reading the one after it: the engine reads while the interpreter
    // makes values of the rows before.
    void fill();

    std::shared_ptr<Session> session_;
    std::unique_ptr<db::Recordset> rows_;
    std::vector<pybind11::object> names_;
    bool asTuples_;
    Batch batch_;
    std::size_t next_ = 0;
    std::future<Batch> ahead_;
};

class Table {
public:
    // Throws db::Error when the database has no such table.
    Table(std::shared_ptr<Session> session, std::string name);
    const std::string& name() const { return name_; }
    const std::vector<Column>& columns() const { return columns_; }
    std::int64_t size() const;
    RowIterator rows(bool asTuples) const { return RowIterator(session_, name_, asTuples); }
    const std::shared_ptr<Session>& session() const { return session_; }

private:
    std::shared_ptr<Session> session_;
    std::string name_;
    std::vector<Column> columns_;
};

}  // namespace vellamond_python
