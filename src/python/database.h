// An open database file, and the transaction that holds its appends whole.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "append.h"
#include "session.h"
#include "table.h"

namespace vellamond_python {

// A column or index of a new table, as create_table takes it: its name,
// its type or keys, and its flags, worded as vellamond-cli schema words them.
struct DesignLine {
    std::string name, what, flags;
};

class Transaction;

class Database {
public:
    // Throws db::Error: a missing file, a wrong password, a damaged file, a
    // file another program writes to.
    Database(const std::string& path, const std::optional<std::string>& password, bool readonly);

    const std::string& path() const { return session_->path; }
    bool readonly() const { return !session_->writable; }
    std::vector<std::string> tables() const;
    Table table(const std::string& name) const { return Table(session_, name); }
    std::vector<std::string> check() const;
    Table createTable(const std::string& name, const std::vector<DesignLine>& columns,
                      const std::vector<DesignLine>& indexes);
    AppendResult copyTable(const Database& source, const std::string& name, const std::optional<std::string>& newName);
    Transaction transaction() const;
    // Stores what is pending and lets go of the file; an open transaction
    // is dropped.
    void close();

private:
    std::shared_ptr<Session> session_;
};

// Holds every append on its database until the block ends: stored when it
// ends normally with no row refused, none of it stored otherwise.
class Transaction {
public:
    explicit Transaction(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    void begin();
    // Returns false: an exception from the block goes on.
    bool end(bool failed);

private:
    std::shared_ptr<Session> session_;
};

// A new, empty .mdb or .accdb, by the suffix of `path`, opened for writing.
Database createDatabase(const std::string& path, const std::optional<std::string>& password);

}  // namespace vellamond_python
