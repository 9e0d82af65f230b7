/*
 * Walks every local table of an open database and collects problems and notes instead of stopping
 * at the first fault. Checker first loads the pages the global usage map marks free, then, table
 * by table, claims each page named by the table's data, long-value and index usage maps in
 * owners_, so a page used by two owners, marked free or lying past the end is reported. It reads
 * every row once and reuses those rows to rebuild each index's expected entries, which it compares
 * with the stored ones, and to check complex columns against their hidden tables. An Error thrown
 * while checking a table becomes one problem of that table, and the walk goes on with the next
 * table.
 */
#include "jet/integrity_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "jet/complex_column.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/index_reader.h"
#include "jet/page_allocator.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

class Checker {
public:
    explicit Checker(Database& db) : db_(db), pager_(db.pager()), f_(db.format()) {}

    // free_ must be filled before any table is checked, since claim() consults it; an exception
    // ends only the current table's check, after whatever problems it already recorded.
    CheckReport run() {
        loadFreePages();
        for (const CatalogEntry* e : db_.catalog().tableObjects()) {
            if (!e->isLocalTable()) continue;
            try {
                checkTable(*e);
            } catch (const Error& err) {
                problem(e->name, err.what());
            }
        }
        return report_;
    }

private:
    // Problems are prefixed with the quoted table name, so a report line reads like: table
    // "Orders": index "PK" holds 3 entries for 2 rows.
    void problem(const std::string& table, const std::string& what) {
        report_.problems.push_back("table \"" + table + "\": " + what);
    }

    // Both branches keep only pages below the page count in free_. When the map cannot be read,
    // one problem without a table prefix is recorded and free_ stays empty, so no page is later
    // reported as free.
    void loadFreePages() {
        try {
            UsageMap global = readUsageMap(pager_, RowId{kGlobalUsageMapPage, kGlobalUsageMapRow}.packed());
            if (global.kind == kUsageMapInline) {
                for (std::uint32_t p : global.pages(pager_))
                    if (p < pager_.pageCount()) free_.insert(p);
            } else {
                // Unusable pointers are left in the global map's spare slots.
                for (std::uint32_t& mp : global.bitmapPages)
                    if (mp >= pager_.pageCount()) mp = 0;
                for (std::uint32_t p : global.pages(pager_))
                    if (p < pager_.pageCount()) free_.insert(p);
            }
        } catch (const Error& e) {
            report_.problems.push_back(std::string("the global usage map cannot be read: ") + e.what());
        }
    }

    // owners_ maps a page to the first "table what" string that claimed it; a second claim by the
    // same string is silent, while any other string is reported. Example: "A the data usage map"
    // claims page 12, then table B's index claims 12, giving "shares page 12 with A the data usage
    // map". Pages past the end are reported and never recorded.
    void claim(const std::string& table, const std::string& what, std::uint32_t page) {
        if (page >= pager_.pageCount()) {
            problem(table, what + " lists page " + std::to_string(page) + ", past the end of the file");
            return;
        }
        if (free_.count(page))
            problem(table, what + " uses page " + std::to_string(page) + ", which the global usage map marks free");
        auto [it, fresh] = owners_.emplace(page, table + " " + what);
        if (!fresh && it->second != table + " " + what)
            problem(table, what + " shares page " + std::to_string(page) + " with " + it->second);
    }

    void checkTable(const CatalogEntry& e) {
        auto table = db_.openTable(e);
        const TableDef& d = table->def();
        const std::string& name = e.name;

        std::vector<std::uint32_t> owned = table->ownedPages();
        std::set<std::uint32_t> ownedSet(owned.begin(), owned.end());
        // Each owned page must be a data page, not a long-value page, whose definition pointer is
        // this table's definition page; pages past the end were already reported by claim() and
        // are not read.
        for (std::uint32_t p : owned) {
            claim(name, "the data usage map", p);
            if (p >= pager_.pageCount()) continue;
            PageRef page = pager_.read(p);
            DataPage dp(f_, *page);
            if ((*page)[0] != kPageData || dp.isLongValuePage() || dp.tdefPage() != d.page)
                problem(name, "its usage map lists page " + std::to_string(p) + ", which is not one of its data pages");
        }
        // These pages are only checked against the owned set, not claimed: claiming them under a
        // second label would be reported as sharing with the data usage map.
        for (std::uint32_t p : readUsageMap(pager_, d.freePagesPointer).pages(pager_))
            if (!ownedSet.count(p))
                problem(name, "its free-space map lists page " + std::to_string(p) + ", which it does not own");
        for (const ColumnUsageMaps& cu : d.columnUsageMaps) {
            for (std::uint32_t p : readUsageMap(pager_, cu.ownedPages).pages(pager_))
                claim(name, "a long-value usage map", p);
        }

        std::vector<RowId> ids = table->rowIds();
        // A count that differs from the stored rows is a note, not a problem.
        if (ids.size() != d.rowCount)
            report_.notes.push_back("table \"" + name + "\": the row counter says " + std::to_string(d.rowCount) +
                                    ", " + std::to_string(ids.size()) + " rows are stored");

        std::vector<std::vector<Value>> rows;
        rows.reserve(ids.size());
        for (RowId id : ids) {
            try {
                rows.push_back(table->readRow(id));  // also reads every long value in full
            } catch (const Error& err) {
                problem(name, "row " + std::to_string(id.page) + ":" + std::to_string(id.row) +
                                  " cannot be read: " + err.what());
                // An empty vector keeps rows aligned with ids by position; the index and
                // complex-column checks skip empty rows.
                rows.emplace_back();
            }
        }

        for (std::size_t k = 0; k < d.realIndexes.size(); ++k) checkIndex(name, d, k, ids, rows);
        for (std::size_t c = 0; c < d.columns.size(); ++c)
            if (d.columns[c].isComplex()) checkComplexColumn(name, d, c, rows);
    }

    // Every row holds a complex id of its own, within the table's counter,
    // and every child record in the hidden table belongs to one of them.
    // (The hidden tables and their indexes are checked as tables of their own.)
    void checkComplexColumn(const std::string& name, const TableDef& d, std::size_t c,
                            const std::vector<std::vector<Value>>& rows) {
        const std::string label = "the complex column \"" + d.columns[c].name + "\"";
        ComplexColumn hidden;
        try {
            // A column that cannot be resolved gets one problem and no further checks.
            hidden = resolveComplexColumn(db_, d.columns[c]);
        } catch (const Error& err) {
            problem(name, label + " cannot be followed to its records: " + err.what());
            return;
        }
        std::set<std::int32_t> ids;
        for (const std::vector<Value>& row : rows) {
            if (row.empty()) continue;
            if (!row[c].is<std::int32_t>()) {
                problem(name, label + " holds no complex id in a row");
                continue;
            }
            const std::int32_t id = row[c].as<std::int32_t>();
            // Ids must lie in 1..complexAutoNumber; with a counter of 5, ids 0, -1 and 6 are each
            // reported.
            if (id <= 0 || static_cast<std::uint32_t>(id) > d.complexAutoNumber)
                problem(name, label + " holds the id " + std::to_string(id) +
                                  ", outside the table's complex counter (" + std::to_string(d.complexAutoNumber) +
                                  ")");
            if (!ids.insert(id).second) problem(name, label + " holds the id " + std::to_string(id) + " in two rows");
        }
        // An exception from here on is not caught in this method; it reaches run() and ends this
        // table's check.
        auto flat = db_.openTable(hidden.flatTableName);
        std::size_t orphans = 0;
        for (RowId id : flat->rowIds()) {
            const std::vector<Value> child = flat->readRow(id);
            const Value& parent = child[hidden.foreignKey];
            // A child whose foreign key is not an int32 or names no id seen above counts as an
            // orphan; only the total is reported.
            if (!parent.is<std::int32_t>() || !ids.count(parent.as<std::int32_t>())) ++orphans;
        }
        if (orphans)
            problem(name, label + " has " + std::to_string(orphans) + " records in \"" + hidden.flatTableName +
                              "\" that belong to no row");
    }

    void checkIndex(const std::string& name, const TableDef& d, std::size_t k, const std::vector<RowId>& ids,
                    const std::vector<std::vector<Value>>& rows) {
        const RealIndex& ri = d.realIndexes[k];
        // The label comes from the first logical index that uses real index k, or falls back to
        // its position, as index #2.
        std::string label = "index #" + std::to_string(k);
        for (const LogicalIndex& li : d.indexes)
            if (li.realIndex == k) {
                label = "index \"" + li.name + "\"";
                break;
            }
        for (std::uint32_t p : readUsageMap(pager_, ri.usageMapPointer).pages(pager_)) claim(name, label, p);
        if (keyProblem(d, ri)) return;  // keys of an unknown sort order cannot be rebuilt here

        std::vector<IndexEntry> expected;
        std::set<Bytes> keysSeen;
        bool duplicate = false;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Unreadable rows and rows for which rowHasEntry is false add no expected entry.
            if (rows[i].empty() || !rowHasEntry(d, ri, rows[i])) continue;
            IndexEntry entry;
            entry.key = encodeKey(f_, d, ri, rows[i]);
            entry.row = ids[i];
            // Keys with a null part never collide in a unique index.
            bool anyNull = false;
            for (const IndexColumn& ic : ri.columns) anyNull = anyNull || rows[i][ic.column].isNull();
            // Only the first clash matters: duplicate is reported once however many keys repeat.
            if (ri.unique() && !anyNull && !keysSeen.insert(entry.key).second) duplicate = true;
            expected.push_back(std::move(entry));
        }
        if (duplicate) problem(name, label + " allows no duplicates but holds the same key twice");
        std::sort(expected.begin(), expected.end());
        std::vector<IndexEntry> actual = readIndexEntries(pager_, ri.rootPage);
        // Only the first out-of-order position is reported; the comparison below uses a sorted
        // copy so that misordering alone does not also show as missing or extra entries.
        for (std::size_t i = 1; i < actual.size(); ++i)
            if (!(actual[i - 1] < actual[i])) {
                problem(name, label + " is out of order at entry " + std::to_string(i));
                break;
            }
        if (actual.size() != expected.size())
            problem(name, label + " holds " + std::to_string(actual.size()) + " entries for " +
                              std::to_string(expected.size()) + " rows");
        std::vector<IndexEntry> sortedActual = actual;
        std::sort(sortedActual.begin(), sortedActual.end());
        std::vector<IndexEntry> missing, extra;
        // Both inputs are sorted, so set_difference counts repeats: expected {a, b} against stored
        // {a, a, c} gives missing {b} and extra {a, c}.
        std::set_difference(expected.begin(), expected.end(), sortedActual.begin(), sortedActual.end(),
                            std::back_inserter(missing));
        std::set_difference(sortedActual.begin(), sortedActual.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        if (!missing.empty())
            problem(name, label + " lacks the entries of " + std::to_string(missing.size()) + " rows");
        if (!extra.empty())
            problem(name, label + " holds " + std::to_string(extra.size()) + " entries that match no row");
    }

    Database& db_;
    Pager& pager_;
    const Format& f_;
    CheckReport report_;
    std::set<std::uint32_t> free_;
    std::map<std::uint32_t, std::string> owners_;
};

}  // namespace

CheckReport checkDatabase(Database& database) {
    // The read view is held for the whole run of the Checker.
    Pager::ReadView view(database.pager());
    return Checker(database).run();
}

}  // namespace jet
