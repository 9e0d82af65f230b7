#include "jet/check/integrity_check.h"

#include <algorithm>
#include <map>
#include <optional>

#include "jet/check/complex_id_check.h"
#include "jet/check/external_sorter.h"
#include "jet/check/index_check.h"
#include "jet/database.h"
#include "jet/index/index_key.h"
#include "jet/storage/data_page.h"
#include "jet/storage/usage_map.h"

namespace jet {

namespace {

// Memory for the sorts of one table, shared among its indexes and complex
// columns while its rows are read: a table of millions of rows is checked
// in this and a few pages.
constexpr std::size_t kSortMemory = 32u << 20;
// Marks the keys of a unique index that have no null part, the ones that
// must not repeat.
constexpr std::uint8_t kUniqueKey = 1;

// Who uses each page: a small number per page for its first user, whose
// name is kept once, and a bit per page that the global usage map marks
// free.
class PageUse {
public:
    explicit PageUse(std::uint32_t pageCount) : free_(pageCount), users_(pageCount) {}

    void markFree(std::uint32_t page) { free_[page] = true; }
    bool isFree(std::uint32_t page) const { return free_[page]; }

    // The number standing for a user's name.
    std::uint32_t user(const std::string& name) {
        auto [it, added] = ids_.emplace(name, static_cast<std::uint32_t>(names_.size() + 1));
        if (added) names_.push_back(name);
        return it->second;
    }

    // Records `user` on the page; the name of another user there before, if any.
    const std::string* claim(std::uint32_t page, std::uint32_t user) {
        std::uint32_t& first = users_[page];
        if (first == 0) first = user;
        return first == user ? nullptr : &names_[first - 1];
    }

private:
    std::vector<bool> free_;
    std::vector<std::uint32_t> users_;  // 0 for none
    std::vector<std::string> names_;    // of user n at n - 1
    std::map<std::string, std::uint32_t> ids_;
};

// What one index is given while the rows of its table are read.
struct IndexRows {
    std::optional<ExternalSorter> entries;  // none when its keys cannot be built
    std::optional<Error> failure;           // the first row whose key could not be built
};

struct TableRows {
    std::vector<IndexRows> indexes;  // by real index
    std::vector<ComplexIdCheck> complex;
};

bool hasNullPart(const RealIndex& index, const std::vector<Value>& row) {
    return std::ranges::any_of(index.columns, [&](const IndexColumn& ic) { return row[ic.column].isNull(); });
}

// Whether the rows are given keys of the index to sort. The check of the
// index itself says why not, when a damaged definition is the reason.
bool canBuildKeys(const TableDef& d, const RealIndex& index) {
    try {
        return !keyProblem(d, index);
    } catch (const Error&) {
        return false;
    }
}

class Checker {
public:
    explicit Checker(Database& db) : db_(db), pager_(db.pager()), f_(db.format()), pages_(pager_.pageCount()) {}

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
    void problem(const std::string& table, const std::string& what) {
        report_.problems.push_back("table \"" + table + "\": " + what);
    }

    void loadFreePages() {
        try {
            UsageMap global = readUsageMap(pager_, RowId{kGlobalUsageMapPage, kGlobalUsageMapRow}.packed());
            // Unusable pointers are left in the global map's spare slots.
            if (global.kind != kUsageMapInline)
                for (std::uint32_t& mp : global.bitmapPages)
                    if (mp >= pager_.pageCount()) mp = 0;
            for (std::uint32_t p : global.pages(pager_))
                if (p < pager_.pageCount()) pages_.markFree(p);
        } catch (const Error& e) {
            report_.problems.push_back(std::string("the global usage map cannot be read: ") + e.what());
        }
    }

    void claim(const std::string& table, const std::string& what, std::uint32_t user, std::uint32_t page) {
        if (page >= pager_.pageCount()) {
            problem(table, what + " lists page " + std::to_string(page) + ", past the end of the file");
            return;
        }
        if (pages_.isFree(page))
            problem(table, what + " uses page " + std::to_string(page) + ", which the global usage map marks free");
        if (const std::string* other = pages_.claim(page, user))
            problem(table, what + " shares page " + std::to_string(page) + " with " + *other);
    }

    void claimAll(const std::string& table, const std::string& what, const std::vector<std::uint32_t>& pages) {
        const std::uint32_t user = pages_.user(table + " " + what);
        for (std::uint32_t p : pages) claim(table, what, user, p);
    }

    void checkTable(const CatalogEntry& e) {
        auto table = db_.openTable(e);
        const TableDef& d = table->def();
        checkTablePages(e.name, *table);
        TableRows rows = readRows(e.name, *table);
        for (std::size_t k = 0; k < d.realIndexes.size(); ++k) checkIndex(e.name, d, k, rows.indexes[k]);
        for (ComplexIdCheck& ids : rows.complex) checkComplexColumn(e.name, d, ids);
    }

    void checkTablePages(const std::string& name, const Table& table) {
        const TableDef& d = table.def();
        std::vector<std::uint32_t> owned = table.ownedPages();
        const std::uint32_t user = pages_.user(name + " the data usage map");
        for (std::uint32_t p : owned) {
            claim(name, "the data usage map", user, p);
            if (p >= pager_.pageCount()) continue;
            PageRef page = pager_.read(p);
            DataPage dp(f_, *page);
            if ((*page)[0] != kPageData || dp.isLongValuePage() || dp.tdefPage() != d.page)
                problem(name, "its usage map lists page " + std::to_string(p) + ", which is not one of its data pages");
        }
        std::sort(owned.begin(), owned.end());
        for (std::uint32_t p : readUsageMap(pager_, d.freePagesPointer).pages(pager_))
            if (!std::binary_search(owned.begin(), owned.end(), p))
                problem(name, "its free-space map lists page " + std::to_string(p) + ", which it does not own");
        for (const ColumnUsageMaps& cu : d.columnUsageMaps)
            claimAll(name, "a long-value usage map", readUsageMap(pager_, cu.ownedPages).pages(pager_));
    }

    // Reads every row once, which also reads every long value in full, and
    // hands each index the entry the row calls for and each complex column
    // the row's id.
    TableRows readRows(const std::string& name, const Table& table) {
        const TableDef& d = table.def();
        TableRows rows = prepareRows(d);
        std::uint64_t stored = 0;
        table.forEachRowId([&](RowId id) {
            const std::uint64_t place = stored++;
            std::vector<Value> row;
            try {
                row = table.readRow(id);
            } catch (const Error& err) {
                problem(name, "row " + std::to_string(id.page) + ":" + std::to_string(id.row) +
                                  " cannot be read: " + err.what());
                return;
            }
            if (row.empty()) return;
            for (std::size_t k = 0; k < d.realIndexes.size(); ++k) expectEntry(d, k, rows.indexes[k], row, id);
            for (ComplexIdCheck& ids : rows.complex) ids.addRow(row, place);
        });
        if (stored != d.rowCount)
            report_.notes.push_back("table \"" + name + "\": the row counter says " + std::to_string(d.rowCount) +
                                    ", " + std::to_string(stored) + " rows are stored");
        return rows;
    }

    TableRows prepareRows(const TableDef& d) {
        TableRows rows;
        rows.indexes.resize(d.realIndexes.size());
        std::vector<std::size_t> keyed;
        for (std::size_t k = 0; k < d.realIndexes.size(); ++k)
            if (canBuildKeys(d, d.realIndexes[k])) keyed.push_back(k);
        std::vector<std::size_t> complex;
        for (std::size_t c = 0; c < d.columns.size(); ++c)
            if (d.columns[c].isComplex()) complex.push_back(c);
        const std::size_t share = kSortMemory / std::max<std::size_t>(1, keyed.size() + complex.size());
        for (std::size_t k : keyed) rows.indexes[k].entries.emplace(share);
        for (std::size_t c : complex) rows.complex.emplace_back(d, c, share);
        return rows;
    }

    void expectEntry(const TableDef& d, std::size_t k, IndexRows& index, const std::vector<Value>& row, RowId id) {
        if (!index.entries || index.failure) return;
        const RealIndex& ri = d.realIndexes[k];
        try {
            if (!rowHasEntry(d, ri, row)) return;
            const Bytes key = encodeKey(f_, d, ri, row);
            // Keys with a null part never collide in a unique index.
            const bool unique = ri.unique() && !hasNullPart(ri, row);
            index.entries->add(key, rowNumber(id), unique ? kUniqueKey : 0);
        } catch (const Error& err) {
            index.failure = err;
        }
    }

    void checkIndex(const std::string& name, const TableDef& d, std::size_t k, IndexRows& rows) {
        const RealIndex& ri = d.realIndexes[k];
        std::string label = "index #" + std::to_string(k);
        for (const LogicalIndex& li : d.indexes)
            if (li.realIndex == k) {
                label = "index \"" + li.name + "\"";
                break;
            }
        claimAll(name, label, readUsageMap(pager_, ri.usageMapPointer).pages(pager_));
        if (keyProblem(d, ri)) return;  // keys of an unknown sort order cannot be rebuilt here
        if (rows.failure) throw *rows.failure;
        if (ri.unique() && repeatsMarkedKey(*rows.entries, kUniqueKey))
            problem(name, label + " allows no duplicates but holds the same key twice");
        const IndexComparison c = compareIndex(pager_, ri.rootPage, *rows.entries, kSortMemory);
        rows.entries.reset();
        if (c.outOfOrderAt) problem(name, label + " is out of order at entry " + std::to_string(*c.outOfOrderAt));
        if (c.held != c.expected)
            problem(name, label + " holds " + std::to_string(c.held) + " entries for " + std::to_string(c.expected) +
                              " rows");
        if (c.missing) problem(name, label + " lacks the entries of " + std::to_string(c.missing) + " rows");
        if (c.extra) problem(name, label + " holds " + std::to_string(c.extra) + " entries that match no row");
    }

    // The hidden tables and their indexes are checked as tables of their own.
    void checkComplexColumn(const std::string& name, const TableDef& d, ComplexIdCheck& ids) {
        ComplexColumn hidden;
        try {
            hidden = resolveComplexColumn(db_, d.columns[ids.column()]);
        } catch (const Error& err) {
            problem(name, ids.label() + " cannot be followed to its records: " + err.what());
            return;
        }
        for (const std::string& text : ids.rowProblems()) problem(name, text);
        if (const std::uint64_t orphans = ids.countOrphans(db_, hidden))
            problem(name, ids.label() + " has " + std::to_string(orphans) + " records in \"" + hidden.flatTableName +
                              "\" that belong to no row");
    }

    Database& db_;
    Pager& pager_;
    const Format& f_;
    CheckReport report_;
    PageUse pages_;
};

}  // namespace

CheckReport checkDatabase(Database& database) {
    // Index entries a write group of this connection holds back go into
    // their trees, which are then checked as they will be committed.
    database.pager().settle();
    Pager::ReadView view(database.pager());
    return Checker(database).run();
}

}  // namespace jet
