// Adding rows to a table. One insert is one write group of the pager: the
// row, its long values, its index entries, the usage maps and the table's
// counters reach the file together at the end, or not at all. Every rule
// of the table (required fields, unique indexes, enforced relationships,
// the row size) is checked before the group commits; a refused row leaves
// the file exactly as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/index_tree.h"
#include "jet/long_value_writer.h"
#include "jet/page_allocator.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

class Database;

class TableWriter {
public:
    // Throws Error(Unsupported) naming the feature when the table holds
    // something this engine cannot keep right while adding rows.
    TableWriter(Database& database, TableDef def, std::string name);

    const TableDef& def() const { return def_; }

    // `values` has one entry per column (design order), each already
    // converted for its column or null when not assigned. Auto-numbers left
    // null are generated. Returns where the row was stored.
    RowId insert(std::vector<Value> values);

private:
    void assignAutoNumbers(std::vector<Value>& values);
    void checkRequired(const std::vector<Value>& values) const;
    void checkRelationships(const std::vector<Value>& values);
    RowId placeRow(const Bytes& row);
    void addIndexEntries(const std::vector<Value>& values, RowId id);
    IndexTree& tree(std::size_t realIndex);
    void restoreCounters(const TableDef& saved);
    void reload();

    Database& database_;
    TableDef def_;
    std::string name_;
    PageAllocator allocator_;
    std::uint32_t lastDataPage_ = 0;
    // Kept between rows so that index pages are not decoded again for each
    // one; they refer to def_'s index records, which therefore never move.
    std::vector<std::unique_ptr<IndexTree>> trees_;
    LongValueWriter longValues_;
    std::uint64_t epoch_ = 0;  // the pager's lock epoch def_ was read under
};

// Why the table cannot take new rows, or an empty text when it can.
std::string writeProblem(const TableDef& def);

}  // namespace jet
