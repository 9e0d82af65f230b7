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
struct ConnectionState {
    std::unique_ptr<jet::Database> database;
    bool writable = false;
};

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
    bool IsOpen() const;
    // Only the tables schema (20) is offered.
    std::unique_ptr<Recordset> OpenSchema(std::int16_t schema);
    // Runs "SELECT * FROM `table`" and returns the rows read-only.
    std::unique_ptr<Recordset> Execute(const std::string& commandText);
    void Close();

    const std::shared_ptr<ConnectionState>& state() const { return state_; }

private:
    std::int16_t mode_ = kModeUnknown;
    std::shared_ptr<ConnectionState> state_;
};

}  // namespace db
