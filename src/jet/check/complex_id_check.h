// The complex ids that one complex column's rows hold, gathered while a
// check reads the rows and checked once it has read them all: every row
// holds an id of its own, within the table's counter, and every child
// record in the column's flat table belongs to one of them. The ids go
// through an ExternalSorter, so a long table costs no more memory than a
// short one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jet/check/external_sorter.h"
#include "jet/core/value.h"
#include "jet/schema/table_def.h"
#include "jet/table/complex_column.h"

namespace jet {

class Database;

class ComplexIdCheck {
public:
    ComplexIdCheck(const TableDef& table, std::size_t column, std::size_t memoryBytes);

    std::size_t column() const { return column_; }
    // How the problems name the column.
    const std::string& label() const { return label_; }

    // `place` counts the rows in storage order.
    void addRow(const std::vector<Value>& row, std::uint64_t place);

    // What is wrong with the ids, in the order of the rows it is found in.
    std::vector<std::string> rowProblems();

    // The child records of the flat table whose parent id no row holds.
    // Throws Error as reading the flat table does.
    std::uint64_t countOrphans(Database& database, const ComplexColumn& hidden);

private:
    using Problem = std::pair<std::uint64_t, std::string>;  // the row's place, the text

    std::vector<Problem> repeatedIds();

    std::size_t column_;
    std::uint32_t counter_;
    std::string label_;
    std::size_t memoryBytes_;
    ExternalSorter ids_;  // keyed by id, numbered by place
    std::vector<Problem> problems_;
};

}  // namespace jet
