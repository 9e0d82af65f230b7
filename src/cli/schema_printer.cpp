/*
 * Writes a table's design as tab-separated lines for the schema command. describeTable makes one
 * "column" line for each column, in design order, then one "index" line for each logical index.
 * Each index line gives the index's key columns with their sort order and its flags. A foreign
 * key's other table is named by looking its definition page up in the catalog.
 */
#include "cli/schema_printer.h"

#include "db/column_wording.h"

namespace cli {

namespace {

// A linear scan over the catalog's table objects. When no local table has that definition page,
// the page number is printed instead.
std::string tableNameByPage(jet::Database& db, std::uint32_t page) {
    for (const auto* e : db.catalog().tableObjects())
        if (e->isLocalTable() && e->tdefPage() == page) return e->name;
    return "page " + std::to_string(page);
}

}  // namespace

std::string describeTable(jet::Database& db, const jet::Table& table) {
    const jet::TableDef& d = table.def();
    std::string out;
    for (const jet::ColumnDef& c : d.columns)
        out += "column\t" + c.name + "\t" + db::typeWithSize(db.format(), c) + "\t" + db::columnFlags(c) + "\n";
    for (const jet::LogicalIndex& li : d.indexes) {
        // A logical index refers to its real index by position, and each key refers to its column
        // by position in `d.columns`.
        const jet::RealIndex& ri = d.realIndexes[li.realIndex];
        std::string cols;
        for (const jet::IndexColumn& ic : ri.columns) {
            if (!cols.empty()) cols += ", ";
            cols += d.columns[ic.column].name + (ic.ascending ? " ASC" : " DESC");
        }
        std::string flags;
        auto add = [&](const std::string& flag) {
            if (!flags.empty()) flags += ',';
            flags += flag;
        };
        if (li.isPrimary()) add("primary");
        if (ri.unique()) add("unique");
        if (ri.ignoreNulls()) add("ignore-nulls");
        if (ri.required()) add("required");
        if (li.isForeignKey()) add("foreign-key(" + tableNameByPage(db, li.relTablePage) + ")");
        // For example, a primary key on ID prints "index", the index's name, "ID ASC" and
        // "primary,unique" when the real index is unique; no flags prints "-".
        out += "index\t" + li.name + "\t" + cols + "\t" + (flags.empty() ? "-" : flags) + "\n";
    }
    return out;
}

}  // namespace cli
