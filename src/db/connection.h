// A connection to one database file, opened from an OLE DB connection
// string. Connections to the same file are independent of each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/variant.h"

namespace jet {
class Database;
}

namespace db {

class Recordset;

constexpr std::int16_t kModeUnknown = 0;
constexpr std::int16_t kModeReadWrite = 3;
constexpr std::int16_t kSchemaTables = 20;

// What a connection and its recordsets share; it outlives a closed
// connection so that a recordset can tell it was closed.
class ConnectionState {
public:
    ConnectionState(std::unique_ptr<jet::Database> database, bool writable);
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;
    // Rows not yet in the file are committed first; a failure is kept for
    // CommitPendingWrites to report.
    ~ConnectionState();
    // The open file; null once the connection is closed.
    jet::Database* database() const { return database_.get(); }
    bool writable() const { return writable_; }
    // Puts the rows added on this connection into the file. Throws db::Error.
    void commit();
    // The same, where no one can be told: a failure is kept for
    // CommitPendingWrites to report.
    void commitQuietly() noexcept;
    // Lets go of the file, without committing.
    void close();

private:
    std::unique_ptr<jet::Database> database_;
    bool writable_;
};

// Puts every row added through the data layer and not yet in the file into
// it: the rows of every open connection of the process. The program calls
// this before it shows a box or a dialog and before it ends, so that what
// the user sees on screen is already on disk. Throws db::Error naming what
// could not be saved, including the failures of connections closed since
// the last call, which had no one to tell.
void CommitPendingWrites();

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Read/write mode, set before Open: 3 opens the file for writing.
    void Mode(std::int16_t mode);
    std::int16_t Mode() const { return mode_; }

    // Opens the file the string's Data Source names, with its password.
    // Either provider opens any supported format.
    void Open(const std::string& connectionString);
    // The same for a program that has a file name and a password rather
    // than a connection string; `writable` stands for mode 3.
    void openFile(const std::string& path, const std::string& password, bool writable);
    bool IsOpen() const;
    // Only the tables schema (20) is offered.
    std::unique_ptr<Recordset> OpenSchema(std::int16_t schema);
    // Runs "SELECT * FROM `table`" and returns the rows read-only.
    std::unique_ptr<Recordset> Execute(const std::string& commandText);
    // Commits the rows added on the connection, then closes it; a failed
    // commit is thrown after the connection is closed.
    void Close();

private:
    friend class Recordset;
    friend jet::Database& engineDatabase(const Connection& connection);

    const std::shared_ptr<ConnectionState>& state() const { return state_; }
    // Opens the file in the mode set; the entry points have checked their input.
    void openDatabase(const std::string& path, const std::string& password);

    std::int16_t mode_ = kModeUnknown;
    std::shared_ptr<ConnectionState> state_;
};

// The open file's engine database, for the parts of the data layer that work
// on the engine directly; throws objectClosed() when the connection is closed.
jet::Database& engineDatabase(const Connection& connection);

}  // namespace db
