// Copying every row of one recordset into the table of another, by column
// position or by name: the one row loop behind vellamond-cli append and copy-table and
// the benchmarks. Callers open the connections and recordsets, and decide
// how refusals are reported.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/error.h"
#include "db/variant.h"

namespace db {

class Recordset;

struct CopyOptions {
    // Leaves the target's auto-numbers to the target, as an append query
    // that leaves out the ID column does, so that keys cannot clash.
    bool newIds = false;
    // Matches fields by name, as Access compares names, instead of by
    // position; a target field the source has no field for gets its default.
    bool byName = false;
    // Stops after this many rows; every row when absent.
    std::optional<std::int64_t> rowLimit = std::nullopt;
};

// What the caller hears while the rows go across; rows count from 1. Any of
// them may be empty.
struct CopyListener {
    // Once, before the first row of a copy by name: the source fields no
    // target field takes, and the target fields that get their defaults.
    std::function<void(const std::vector<std::string>& sourceOnly, const std::vector<std::string>& targetOnly)>
        fieldsUnmatched;
    // Before each row is copied.
    std::function<void(std::int64_t row)> rowStarted;
    // A field the target would not take; the field is left empty and the
    // row still goes in. `field` counts from 0.
    std::function<void(std::int64_t row, std::int32_t field, const Error& why)> fieldRefused;
    // A row the target refused. When `why` is not a row refusal, the file
    // itself failed and the copy stops after this row.
    std::function<void(std::int64_t row, const Error& why)> rowRefused;
    // A row refused for a rule of the target, with the source row's values
    // as they were before the copy took them; read again only when this is
    // set, so that it costs nothing otherwise.
    std::function<void(std::int64_t row, const Error& why, const std::vector<Variant>& values)> refusedRowValues;
};

struct CopyOutcome {
    std::int64_t rows = 0;           // rows offered to the target
    std::int64_t refusedRows = 0;    // of those, rows the target refused one by one
    std::int64_t refusedFields = 0;  // fields left empty in rows that went in
    // Why the copy stopped before the last row: a failure of the file rather
    // than of a row, which would refuse every row after it.
    std::optional<Error> stopped;
};

// Copies the rows of `from`, from its current row on, into `to`, a table
// opened on a connection in read/write mode; target fields the table
// computes are left to it. Rows reach the file as the recordsets and
// connections commit them. Throws db::Error before copying anything when,
// by position, the two do not have the same number of fields, or, by name,
// no field matches, a required target field would have no value, or a
// default cannot be computed.
CopyOutcome copyRows(Recordset& from, Recordset& to, const CopyOptions& options, const CopyListener& listener);

}  // namespace db
