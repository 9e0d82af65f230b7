// Appending rows a program made to a table, by the rules of vellamond-cli
// append: a field the table will not take is left empty and the row goes
// in; a row the table refuses stays out and the rest go on.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "table.h"

namespace vellamond_python {

// Why a row or a field stayed out: the row's index in the rows given, the
// field (none when the rule is about no one field), and the reason.
using Refusal = std::tuple<std::int64_t, std::optional<std::string>, std::string>;

struct AppendResult {
    std::int64_t stored = 0;
    std::int64_t refused = 0;
    // Fields left empty in rows that went in.
    std::int64_t fieldsLeftEmpty = 0;
    std::vector<Refusal> refusals;
};

struct AppendOptions {
    bool byName = true;
    bool newIds = false;
};

// Dicts are matched to the fields by their keys with `byName`, by the
// order of their keys without; sequences always by position. Outside a
// transaction the rows are in the file when this returns. Throws db::Error
// for rows the table cannot take at all (no key names a field, a required
// field has neither a key nor a default, a sequence of another length);
// the rows before them are stored.
AppendResult appendRows(Table& table, pybind11::iterable rows, const AppendOptions& options);

// Every row of `sourceTable` of `source` into `target`, by position, as
// vellamond-cli copy-table fills the table it made.
AppendResult appendTable(Session& source, const std::string& sourceTable, Table& target,
                         const AppendOptions& options);

}  // namespace vellamond_python
