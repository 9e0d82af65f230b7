// What a table's writer reaches of the database it belongs to: the pager,
// the other tables (the hidden tables of complex columns, the tables its
// relationships refer to) and their writers. The database provides it, so
// that tables and their writers need nothing of the catalogue above them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace jet {

class Pager;
class Table;
class TableWriter;

class Tables {
public:
    virtual ~Tables() = default;
    virtual Pager& pager() = 0;
    // A local table by name (case-insensitive). Throws Error(NotFound).
    virtual std::unique_ptr<Table> openTable(const std::string& name) = 0;
    // The local table defined on `tdefPage`; null when there is none.
    virtual std::unique_ptr<Table> openTableAt(std::uint32_t tdefPage) = 0;
    // The one writer of an open table, made on first use. Throws
    // Error(Unsupported) when the table cannot take rows.
    virtual TableWriter& writer(const Table& table) = 0;
    // The writer of the table defined on `tdefPage`, when one was made.
    virtual TableWriter* existingWriter(std::uint32_t tdefPage) = 0;
};

}  // namespace jet
