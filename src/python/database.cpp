/*
 * Implements the Python Database and Transaction over a shared Session holding the connection, the
 * open transaction and a flag that a row was refused inside it. Each engine call goes through
 * inEngine, or inEngines when two sessions take part. Transaction::end reads that flag to choose
 * between commit and discard.
 */
#include "database.h"

#include <utility>

#include "db/column_wording.h"
#include "db/copied_design.h"
#include "db/error.h"
#include "db/new_objects.h"
#include "db/table_catalog.h"
#include "errors.h"
#include "jet/check/integrity_check.h"
#include "jet/database.h"

namespace py = pybind11;

namespace vellamond_python {

namespace {

// The lines are converted in the order given, so columns and indexes keep the caller's order.
jet::TableDesign designOf(const std::string& name, const std::vector<DesignLine>& columns,
                          const std::vector<DesignLine>& indexes) {
    jet::TableDesign design;
    design.name = name;
    for (const DesignLine& c : columns) design.columns.push_back(db::columnDesignFrom(c.name, c.what, c.flags));
    for (const DesignLine& i : indexes) design.indexes.push_back(db::indexDesignFrom(i.name, i.what, i.flags));
    return design;
}

}  // namespace

Database::Database(const std::string& path, const std::optional<std::string>& password, bool readonly)
    : session_(std::make_shared<Session>()) {
    // This is checked before the engine opens the file, so a missing path carries NotFound as its
    // cause.
    if (!db::FileExists(path))
        throw db::Error(db::missingFileMessage(path), db::error_number::kGeneral).because(jet::ErrorCode::NotFound);
    session_->path = path;
    session_->writable = !readonly;
    inEngine(*session_, [&] { session_->connection.openFile(path, password.value_or(""), !readonly); });
}

std::vector<std::string> Database::tables() const {
    return inEngine(*session_, [&] { return db::tableNames(session_->connection); });
}

std::vector<std::string> Database::check() const {
    return inEngine(*session_,
                    [&] { return jet::checkDatabase(db::engineDatabase(session_->connection)).problems; });
}

Table Database::createTable(const std::string& name, const std::vector<DesignLine>& columns,
                            const std::vector<DesignLine>& indexes) {
    const jet::TableDesign design = designOf(name, columns, indexes);
    inEngine(*session_, [&] { db::createTable(session_->connection, design); });
    return Table(session_, name);
}

AppendResult Database::copyTable(const Database& source, const std::string& name,
                                 const std::optional<std::string>& newName) {
    const std::string target = newName.value_or(name);
    // Both sessions are held while the source design is read and the table is created. Foreign-key
    // indexes are left out of the design and only reported afterwards, then the rows go in by
    // position with newIds off.
    std::vector<std::string> keysLeft = inEngines(*source.session_, *session_, [&] {
        db::CopiedDesign copied = db::copiedTableDesign(source.session_->connection, name, target,
                                                        db::formatOf(session_->connection));
        db::createTable(session_->connection, copied.design);
        return copied.foreignKeysLeft;
    });
    for (const std::string& index : keysLeft)
        warn("the foreign-key index " + index + " is not copied; relationships stay in the source");
    Table table(session_, target);
    return appendTable(*source.session_, name, table, AppendOptions{false, false});
}

Transaction Database::transaction() const { return Transaction(session_); }

void Database::close() {
    inEngine(*session_, [&] {
        // The transaction and refusal flag are dropped first, and the connection is closed only
        // while it is open, so a second close does nothing more.
        session_->transaction.reset();
        session_->refusedInTransaction = false;
        if (session_->connection.IsOpen()) session_->connection.Close();
    });
}

void Transaction::begin() {
    if (session_->transaction)
        throw db::Error("a transaction is already open on this database", db::error_number::kNotSupported);
    inEngine(*session_, [&] { session_->transaction.emplace(session_->connection); });
    session_->refusedInTransaction = false;
}

bool Transaction::end(bool failed) {
    if (!session_->transaction) return false;
    // The flag is read and cleared at once, so this transaction's refusal never carries into the
    // next one, whichever way this ends.
    const bool refused = std::exchange(session_->refusedInTransaction, false);
    try {
        inEngine(*session_, [&] {
            // One refused row discards the whole transaction, just as a failure does.
            if (failed || refused) session_->transaction->discard();
            else session_->transaction->commit();
        });
    } catch (const db::Error& e) {
        // The transaction is dropped even when commit or discard throws; the rethrown error keeps
        // the number and the cause, which is Io when there is none.
        session_->transaction.reset();
        throw db::Error("the rows could not be saved: " + e.description(), e.number()).because(
            e.cause().value_or(jet::ErrorCode::Io));
    }
    session_->transaction.reset();
    // A refusal without any other failure still throws, so the caller learns that nothing was
    // stored.
    if (refused && !failed)
        throw db::Error("nothing was stored: a refused row keeps every row of the transaction out",
                        db::error_number::kIntegrity, true);
    return false;
}

Database createDatabase(const std::string& path, const std::optional<std::string>& password) {
    {
        // The GIL is released only while the file is created and is taken back at the end of the
        // block, before the Database opens the file writable.
        py::gil_scoped_release free;
        db::throughEngine([&] { db::createDatabase(path, password.value_or("")); });
    }
    return Database(path, password, false);
}

}  // namespace vellamond_python
