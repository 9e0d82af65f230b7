// One open table: its definition and access to its rows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/schema/table_def.h"
#include "jet/storage/pager.h"
#include "jet/table/row_codec.h"

namespace jet {

class Table {
public:
    Table(Pager& pager, TableDef def, std::string name);

    const std::string& name() const { return name_; }
    const TableDef& def() const { return def_; }

    // The locators of every live row, in storage order. This is the keyset
    // a cursor fixes when it opens; the rows themselves are read on demand.
    std::vector<RowId> rowIds() const;

    // Hands the locator of every live row to `visit`, in storage order, a
    // page at a time: the keyset without holding it.
    void forEachRowId(const std::function<void(RowId)>& visit) const;

    // Decodes the row at `id`, following an overflow pointer when the row
    // was moved. Throws Error(Corrupt) for a missing or deleted row.
    std::vector<Value> readRow(RowId id) const;

    // The pages owned by the table, according to its usage map.
    std::vector<std::uint32_t> ownedPages() const;

private:
    void visitRowIds(const std::vector<std::uint32_t>& pages, const std::function<void(RowId)>& visit) const;

    Pager& pager_;
    TableDef def_;
    std::string name_;
    RowDecoder decoder_;
};

// Follows overflow pointers from a row header to the row's bytes. `holder`
// keeps the page alive while the span is used.
ByteSpan locateRow(Pager& pager, RowId id, PageRef& holder);

}  // namespace jet
