/*
 * Opens database files for Connection, from a connection string or from a path, and wraps each
 * open file in a ConnectionState that the connection shares with the recordsets opened on it. It
 * also lists the tables schema as an in-memory rowset. Commits run through throughEngine. A commit
 * that fails where no caller can hear it, in a state's destructor or in the quiet commit before an
 * open, is kept in one process-wide list. CommitPendingWrites reports those kept failures together
 * with its own and empties the list. Close commits first, lets go of the file whatever the commit
 * did, and only then throws.
 */
#include "db/connection.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "db/connection_string.h"
#include "db/error.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/table_rows.h"
#include "jet/database.h"

namespace db {

namespace {

// Strings of different lengths are unequal at once; otherwise each byte is compared through
// tolower, so "microsoft.ace.oledb.12.0" matches kAceProvider. The cast to unsigned char keeps
// bytes above 127 from reaching tolower as negative values.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Lists only the catalog objects for which schemaTableType gives a non-empty type. The catalog,
// schema, GUID, description and property id columns are always null.
std::unique_ptr<RowSource> tablesSchema(jet::Database& database) {
    struct Entry {
        std::string type;
        const jet::CatalogEntry* object;
    };
    std::vector<Entry> entries;
    for (const jet::CatalogEntry* e : database.catalog().tableObjects()) {
        std::string type = jet::schemaTableType(*e);
        if (!type.empty()) entries.push_back({type, e});
    }
    // The providers list the rowset ordered by type, then by name.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.type != b.type) return a.type < b.type;
        return a.object->name < b.object->name;
    });
    std::vector<std::string> names = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME",   "TABLE_TYPE",   "TABLE_GUID",
                                      "DESCRIPTION",   "TABLE_PROPID", "DATE_CREATED", "DATE_MODIFIED"};
    std::vector<std::vector<Variant>> rows;
    for (const Entry& e : entries) {
        // A time the catalog lacks becomes a null Variant rather than some default time.
        Variant created = e.object->created ? Variant(*e.object->created) : Variant();
        Variant modified = e.object->updated ? Variant(*e.object->updated) : Variant();
        rows.push_back({Variant(), Variant(), Variant(e.object->name), Variant(e.type), Variant(), Variant(), Variant(),
                        created, modified});
    }
    return std::make_unique<MemoryRows>(std::move(names), std::move(rows));
}

}  // namespace

namespace {

// Failures of commits that happened where no one could be told.
std::vector<std::string>& unreportedFailures() {
    // There is one list for the whole process, made on first use, so failures from the destructors
    // of any connection's state collect in one place.
    static std::vector<std::string> failures;
    return failures;
}

// Commits the pending rows of every pager before a file is opened. Being noexcept, it reports a
// db::Error only through the kept list.
void commitPendingQuietly() noexcept {
    try {
        throughEngine(jet::Pager::commitAll);
    } catch (const Error& e) {
        unreportedFailures().push_back(e.description());
    }
}

}  // namespace

ConnectionState::ConnectionState(std::unique_ptr<jet::Database> database, bool writable)
    : database_(std::move(database)), writable_(writable) {}

// Runs when the last holder of the state lets go, whether that is the connection or a recordset.
ConnectionState::~ConnectionState() { commitQuietly(); }

// Does not commit; Connection::Close commits before calling this.
void ConnectionState::close() { database_.reset(); }

void ConnectionState::commitQuietly() noexcept {
    try {
        commit();
    } catch (const Error& e) {
        unreportedFailures().push_back(e.description());
    }
}

void ConnectionState::commit() {
    // Once close() has run, database_ is null and this does nothing.
    if (database_) throughEngine([&] { database_->pager().commit(); });
}

void CommitPendingWrites() {
    std::string failures;
    try {
        throughEngine(jet::Pager::commitAll);
    } catch (const Error& e) {
        failures = e.description();
    }
    // std::exchange empties the list before the throw, so each kept failure is reported once. For
    // example, if commitAll fails with "A" and the list holds "B" and "C", the message is
    // "A\nB\nC".
    for (const std::string& f : std::exchange(unreportedFailures(), {})) failures += (failures.empty() ? "" : "\n") + f;
    if (!failures.empty()) throw Error(failures, error_number::kGeneral);
}

Connection::Connection() = default;
Connection::~Connection() = default;

// Any value is stored, but only 3 (kModeReadWrite) later opens the file for writing; every other
// value opens it read-only.
void Connection::Mode(std::int16_t mode) {
    if (IsOpen()) throw Error("The mode cannot be changed while the connection is open.", error_number::kObjectOpen);
    mode_ = mode;
}

bool Connection::IsOpen() const { return state_ && state_->database(); }

// Either provider name is accepted, in any case, and both open the file the same way. A missing
// Data Source is refused before anything is committed or opened.
void Connection::Open(const std::string& connectionString) {
    if (IsOpen()) throw Error("The connection is already open.", error_number::kObjectOpen);
    ConnectionSettings s = parseConnectionString(connectionString);
    if (!sameText(s.provider, kAceProvider) && !sameText(s.provider, kJetProvider))
        throw Error("Provider cannot be found: \"" + s.provider + "\". It may not be properly installed.",
                    error_number::kProviderNotFound);
    if (s.dataSource.empty())
        throw Error("The connection string names no database file (Data Source).", error_number::kGeneral);
    openDatabase(s.dataSource, s.password);
}

void Connection::openFile(const std::string& path, const std::string& password, bool writable) {
    if (IsOpen()) throw Error("The connection is already open.", error_number::kObjectOpen);
    if (path.empty()) throw Error("No database file was named.", error_number::kGeneral);
    // The mode set here stays in mode_ after the open.
    mode_ = writable ? kModeReadWrite : kModeUnknown;
    openDatabase(path, password);
}

void Connection::openDatabase(const std::string& path, const std::string& password) {
    // A connection sees every row stored before it opened, on any other
    // connection of the process too.
    commitPendingQuietly();
    const bool writable = mode_ == kModeReadWrite;
    const jet::Pager::Mode pagerMode = writable ? jet::Pager::Mode::ReadWrite : jet::Pager::Mode::ReadOnly;
    // If the engine cannot open the file, the exception leaves state_ as it was.
    state_ = std::make_shared<ConnectionState>(
        throughEngine([&] { return std::make_unique<jet::Database>(path, password, pagerMode); }), writable);
}

std::unique_ptr<Recordset> Connection::OpenSchema(std::int16_t schema) {
    if (!IsOpen()) throw objectClosed();
    if (schema != kSchemaTables)
        throw Error("Only the tables schema (" + std::to_string(kSchemaTables) + ") can be listed.",
                    error_number::kNotSupported);
    auto rs = std::make_unique<Recordset>();
    // The recordset shares state_, so after Close it can still see that the file was released.
    rs->openOn(state_, throughEngine([&] { return tablesSchema(*state_->database()); }));
    return rs;
}

std::unique_ptr<Recordset> Connection::Execute(const std::string& commandText) {
    auto rs = std::make_unique<Recordset>();
    rs->Open(commandText, *this, kOpenKeyset, kLockOptimistic);
    return rs;
}

jet::Database& engineDatabase(const Connection& connection) {
    if (!connection.IsOpen()) throw objectClosed();
    return *connection.state_->database();
}

// The error is kept by value so that the file is released before it is thrown. A failed commit
// still leaves the connection closed. Because close() has already released the file, the state's
// destructor finds nothing to commit, and the same failure is not kept again for
// CommitPendingWrites.
void Connection::Close() {
    if (!IsOpen()) throw objectClosed();
    std::optional<Error> failure;
    try {
        state_->commit();
    } catch (const Error& e) {
        failure = e;
    }
    state_->close();
    state_.reset();
    if (failure) throw *failure;
}

}  // namespace db
