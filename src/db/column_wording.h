// How columns and indexes are worded for people and programs (vellamond-cli
// schema, the Python module), and the same wording read back as the design
// of a new column or index, so that what one prints the other takes.
#pragma once

#include <cstddef>
#include <string>

#include "jet/schema/table_def.h"
#include "jet/schema/table_design.h"
#include "jet/storage/format.h"

namespace db {

// "Text(50)", "Decimal(18,2)", "Long": the type with its size where it has one.
std::string typeWithSize(const jet::Format& format, const jet::ColumnDef& column);

// Characters for Text, bytes for every other type; 0 for Memo and OLE
// Object, whose values have no fixed bound.
std::size_t columnSize(const jet::Format& format, const jet::ColumnDef& column);

// "auto-number,required", or "-" for none.
std::string columnFlags(const jet::ColumnDef& column);

// A new column from a type as typeWithSize words it and flags as
// columnFlags does (auto-number, auto-number-guid, required, hyperlink;
// "-" or empty for none). Throws db::Error naming the column for a type or
// flag a new column cannot have.
jet::ColumnDesign columnDesignFrom(const std::string& name, const std::string& type, const std::string& flags);

// A new index from its keys, "A ASC, B DESC" (ascending when not said),
// and flags as vellamond-cli schema words them: primary, unique,
// ignore-nulls, and required, which a primary key implies. Throws
// db::Error naming the index for anything else.
jet::IndexDesign indexDesignFrom(const std::string& name, const std::string& keys, const std::string& flags);

}  // namespace db
