// mdbtools as an independent reader of the files we read and write: running
// mdb-json, and whether a value it prints says the same as ours.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/schema/table_def.h"
#include "support/json.h"
#include "support/programs.h"

namespace testsupport {

// mdbtools is installed by the test script, so its absence is a fault of the
// set-up and must not pass as a skipped comparison.
::testing::AssertionResult mdbtoolsInstalled();

// mdb-json's rows of one table, with dates and times as ISO texts.
Output mdbJson(const std::string& file, const std::string& table);
// The same, read; throws std::runtime_error when mdb-json fails.
std::vector<json::Value> mdbJsonRows(const std::string& file, const std::string& table);

std::string base64Decode(const std::string& text);
std::string hex(const std::string& bytes);

// A value as failure messages show it.
std::string show(const json::Value* v);

// The same JSON value; numbers are compared by what they mean.
bool sameValue(const json::Value* a, const json::Value* b);

// How mdb-json prints each kind of column.
enum class Rule { Plain, Single, Double, DateTime, Guid, Binary, Ole };

// For mdbtools' name of a column type, or for a column of ours.
Rule ruleFor(const std::string& type);
Rule ruleFor(const jet::ColumnDef& column);

// Whether our value `ours` (as vellamond-cli dump writes it) says the same
// as mdb-json's `theirs`; `why` explains a difference.
bool agree(Rule rule, const json::Value* ours, const json::Value* theirs, std::string& why);

}  // namespace testsupport
