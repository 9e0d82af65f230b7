// New databases: their system tables against the empty databases Access
// makes, and what the engine and the other readers make of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "jet/catalog/properties.h"
#include "jet/check/integrity_check.h"
#include "jet/create/database_creator.h"
#include "jet/create/table_creator.h"
#include "jet/database.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"
#include "support/mdbtools.h"
#include "support/programs.h"

using namespace jet;

namespace {

// Binary values are turned into hex text, so they compare as plain lines.
std::string hexOf(ByteSpan b) { return testsupport::hex(std::string(b.begin(), b.end())); }

std::string objectLine(const CatalogEntry& e, const std::map<std::int32_t, std::string>& names) {
    // The line names the parent instead of giving its id, so it does not depend on how objects are
    // numbered; a parent id that names no object prints as "-".
    auto parent = names.find(e.parentId);
    return "object " + (parent == names.end() ? std::string("-") : parent->second) + "/" + e.name + " type " +
           std::to_string(e.type) + " flags " + std::to_string(e.flags);
}

// Property values of the summary are the user's and the file's own.
void addProperties(std::vector<std::string>& out, Database& db, const CatalogEntry& e) {
    // Property blobs are decoded with the code page from the file's own header.
    PropertyMaps maps = parseProperties(db.format(), db.pager().header().codePage, e.properties);
    for (const auto& [map, props] : maps.maps)
        for (const auto& [name, p] : props)
            out.push_back("property " + e.name + "/" + map + "/" + name + " type " + std::to_string(p.type) +
                          (p.ddl ? " ddl" : "") + (e.name == "SummaryInfo" ? "" : " = " + hexOf(p.data)));
}

void addTable(std::vector<std::string>& out, Database& db, const CatalogEntry& e) {
    // The definition is copied, because the table opened in this statement is destroyed at its
    // end.
    const TableDef d = db.openTable(e)->def();
    out.push_back("table " + e.name + " kind " + std::to_string(d.tableType));
    // Every stored attribute of the column goes into one line, so any difference shows up as one
    // missing line and one extra line; the offset is printed only for fixed columns and is 0 for
    // the others.
    for (const ColumnDef& c : d.columns)
        out.push_back("column " + e.name + "." + c.name + " type " + std::to_string(c.rawType) + " length " +
                      std::to_string(c.length) + " flags " + std::to_string(c.flags) + "/" +
                      std::to_string(c.extFlags) + " number " + std::to_string(c.number) + " slot " +
                      std::to_string(c.varIndex) + " at " + std::to_string(c.isFixed() ? c.fixedOffset : 0) + " sort " +
                      sortOrderName(c.sortOrder) + " precision " + std::to_string(c.precision));
    std::string maps = "long-value maps " + e.name + ":";
    for (const ColumnUsageMaps& m : d.columnUsageMaps) maps += " " + std::to_string(m.columnNumber);
    out.push_back(maps);
    // Each logical index is printed with the flags and columns of the real index it refers to; at
    // throws if that real index does not exist; "+" marks an ascending column and "-" a descending
    // one.
    for (const LogicalIndex& li : d.indexes) {
        const RealIndex& ri = d.realIndexes.at(li.realIndex);
        std::string line = "index " + e.name + "." + li.name + " type " + std::to_string(li.type) + " flags " +
                           std::to_string(ri.flags) + " on";
        for (const IndexColumn& c : ri.columns) line += " " + d.columns[c.column].name + (c.ascending ? "+" : "-");
        out.push_back(line);
    }
    // The row count is compared only for MSysObjects.
    if (e.name == "MSysObjects") out.push_back("rows " + e.name + " " + std::to_string(d.rowCount));
}

// The rights rows, by object name; `longSids` keeps the per-installation
// accounts Access also lists.
std::vector<std::string> aceLines(Database& db, const std::map<std::int32_t, std::string>& names, bool longSids) {
    std::vector<std::string> out;
    auto table = db.openTable("MSysACEs");
    auto col = [&](const char* n) { return *table->def().findColumn(n); };
    for (RowId id : table->rowIds()) {
        std::vector<Value> row = table->readRow(id);
        const Bytes& sid = row[col("SID")].as<Bytes>();
        // Without longSids, only SIDs of at most two bytes are kept; for example, a two-byte SID
        // is listed and a three-byte one is dropped.
        if (sid.size() > 2 && !longSids) continue;
        // names.at throws on a rights row whose object is not in the catalogue, so the test fails
        // instead of printing a wrong name.
        out.push_back("ace " + names.at(row[col("ObjectId")].as<std::int32_t>()) + " " + hexOf(sid) + " " +
                      std::to_string(row[col("ACM")].as<std::int32_t>()) + " " +
                      std::to_string(row[col("FInheritable")].as<bool>()));
    }
    return out;
}

// Describes a database as a list of lines covering objects, properties, table layouts and rights,
// so two files can be compared line by line whatever their catalogue order.
std::vector<std::string> describe(const std::string& path, bool longSids) {
    Database db(path, "");
    std::map<std::int32_t, std::string> names;
    for (const CatalogEntry& e : db.catalog().entries()) names[e.id] = e.name;
    std::vector<std::string> out;
    for (const CatalogEntry& e : db.catalog().entries()) {
        out.push_back(objectLine(e, names));
        addProperties(out, db, e);
        if (e.isLocalTable()) addTable(out, db, e);
    }
    std::vector<std::string> aces = aceLines(db, names, longSids);
    out.insert(out.end(), aces.begin(), aces.end());
    // Sorting makes the order irrelevant, and std::set_difference below needs sorted input.
    std::sort(out.begin(), out.end());
    return out;
}

void expectSameLines(const std::vector<std::string>& ours, const std::vector<std::string>& access) {
    std::vector<std::string> missing, extra;
    // Lines that Access's file has and ours lacks are missing; lines we have and Access's lacks
    // are extra; a line repeated more often on one side counts as a difference too.
    std::set_difference(access.begin(), access.end(), ours.begin(), ours.end(), std::back_inserter(missing));
    std::set_difference(ours.begin(), ours.end(), access.begin(), access.end(), std::back_inserter(extra));
    for (const auto& l : missing) ADD_FAILURE() << "missing: " << l;
    for (const auto& l : extra) ADD_FAILURE() << "not in Access's: " << l;
}

// Header bytes that differ from Access's, outside the creation date and
// the date-masked password area (compared as the password they hold) and
// two fields whose meaning is unknown.
void expectSameHeader(const std::string& ours, const std::string& access) {
    auto header = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Only the first 4096 bytes are compared; if the file is shorter, the rest of this
        // zero-filled page stays zero.
        Bytes page(4096);
        in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
        return parseHeader(page);
    };
    DatabaseHeader o = header(ours), a = header(access);
    // The password is compared as decoded text, because its stored bytes are masked with the date
    // and differ between files.
    EXPECT_EQ(o.storedPassword(), a.storedPassword());
    auto skipped = [](std::size_t i) {
        constexpr std::size_t kUnknownField = 0x6A;
        // Skipped: from the password offset up to and including the two bytes at kUnknownField,
        // the eight creation-date bytes, and four bytes from 0xE00.
        return (i >= HeaderLayout::kPasswordOffset && i < kUnknownField + 2) ||
               (i >= HeaderLayout::kCreationDateOffset && i < HeaderLayout::kCreationDateOffset + 8) ||
               (i >= 0xE00 && i < 0xE04);
    };
    // The loop runs over Access's page length and indexes ours with the same positions.
    for (std::size_t i = 0; i < a.page.size(); ++i)
        if (!skipped(i) && o.page[i] != a.page[i])
            ADD_FAILURE() << "header byte " << i << ": " << int(o.page[i]) << ", Access " << int(a.page[i]);
}

struct Case {
    Version version;
    const char* name;
    const char* accessMade;
};
// Each case pairs a version with the name the new file gets and the empty database Access made for
// that version.
const Case kCases[] = {{Version::Jet4, "new.mdb", "jet/templates/emptyJet4.mdb"},
                       {Version::Ace12, "new.accdb", "jet/templates/empty2007.accdb"}};

// A new database of the case's version in `dir`, without a password.
std::string created(const testsupport::TempDir& dir, const Case& c) {
    std::string path = (dir.path() / c.name).string();
    DatabaseOptions options;
    options.version = c.version;
    // createDatabase refuses a path that already exists (see the last test), so each name can be
    // created only once per folder.
    createDatabase(path, options);
    return path;
}

// mdbtools lists every table and reads as many rows of each as the engine.
void expectMdbtoolsRead(const std::string& path) {
    // -S lists system tables too and -1 puts one name per line, which is what the search for name
    // + "\n" below relies on.
    auto listed = testsupport::run({"mdb-tables", "-S", "-1", path});
    ASSERT_EQ(listed.status, 0) << listed.err;
    auto schema = testsupport::run({"mdb-schema", path});
    EXPECT_EQ(schema.status, 0) << schema.err;
    Database db(path, "");
    for (const CatalogEntry& e : db.catalog().entries()) {
        if (!e.isLocalTable()) continue;
        EXPECT_NE(listed.out.find(e.name + "\n"), std::string::npos) << e.name << " not listed";
        // For each local table, the rows mdbtools exports must match the engine's count.
        EXPECT_EQ(testsupport::mdbJsonRows(path, e.name).size(), db.openTable(e)->rowIds().size()) << e.name;
    }
}

// A table of a few kinds with an auto-numbered key, given three rows.
void addTableWithRows(const std::string& path) {
    Database db(path, "", Pager::Mode::ReadWrite);
    auto column = [](const char* name, DataType type, std::uint16_t length = 0) {
        ColumnDesign c;
        c.name = name;
        c.type = type;
        c.length = length;
        return c;
    };
    TableDesign design;
    design.name = "Orders";
    design.columns = {column("Id", DataType::Long), column("Customer", DataType::Text, 40),
                      column("Placed", DataType::DateTime), column("Notes", DataType::Memo)};
    // Id is auto-numbered, so the inserted rows pass a null Value for it and leave the number to
    // the engine.
    design.columns[0].autoNumber = true;
    // Two indexes are defined: one on Id named PrimaryKey and one on Customer.
    design.indexes = {{"PrimaryKey", {{"Id"}}, true, false, false}, {"Customer", {{"Customer"}}, false, false, false}};
    createTable(db, design);
    std::unique_ptr<Table> table = db.openTable("Orders");
    TableWriter& writer = db.writer(*table);
    // "Åsa" puts non-ASCII text through the Text column, and each Memo is the name plus 300
    // dashes, so it holds more than 300 characters.
    for (const char* customer : {"Åsa", "Bo", "Carl"})
        writer.insert(
            {Value(), std::string(customer), DateTime{45000.5}, std::string(customer) + std::string(300, '-')});
    // The rows are committed so that the new Database and mdbtools, which read the file later, see
    // the table and its rows.
    db.pager().commit();
}

}  // namespace

TEST(CreateDatabase, SystemTablesMatchTheEmptyDatabasesAccessMakes) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = created(dir, c);
        std::string access = dir.copy(testsupport::fixture(c.accessMade));
        // Access also grants rights to the accounts of the installation that made the file.
        expectSameLines(describe(path, false), describe(access, false));
        expectSameHeader(path, access);
        Database db(path, "");
        // created sets only the version, so these are the sort order and code page a new file gets
        // by default.
        EXPECT_EQ(db.pager().header().sortOrder, kGeneralLegacy);
        EXPECT_EQ(db.pager().header().codePage, 1252);
    }
}

TEST(CreateDatabase, NewFilesWithATableAndRowsAreSoundAndReadByMdbtools) {
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    testsupport::TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = created(dir, c);
        addTableWithRows(path);
        {
            Database db(path, "");
            EXPECT_EQ(db.openTable("Orders")->rowIds().size(), 3u);
            CheckReport r = checkDatabase(db);
            for (const auto& p : r.problems) ADD_FAILURE() << p;
        }
        expectMdbtoolsRead(path);
    }
    // Every entry in the folder is counted, so anything that the creation or the writes left
    // beside the two databases fails the test.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "only the two databases remain";
}

TEST(CreateDatabase, PasswordsOptionsAndExistingFiles) {
    testsupport::TempDir dir;
    std::string path;
    DatabaseOptions options;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        path = (dir.path() / c.name).string();
        options.version = c.version;
        // A non-ASCII password with a space; the wrong ones below are empty, differ only in case,
        // or are a prefix of it, and each must be refused.
        options.password = "Sésame 12";
        options.codePage = 1251;
        createDatabase(path, options);
        for (const char* wrong : {"", "sésame 12", "Sésame"})
            EXPECT_TRUE(testsupport::throwsJetError([&] { Database(path, wrong); }, ErrorCode::WrongPassword)) << wrong;
        Database db(path, "Sésame 12");
        EXPECT_EQ(db.pager().header().codePage, 1251);
        // A new Jet4 file lists 8 catalogue entries and an Ace12 file lists 32.
        EXPECT_EQ(db.catalog().entries().size(), c.version == Version::Jet4 ? 8u : 32u);
        EXPECT_TRUE(checkDatabase(db).problems.empty());
    }

    // After the loop, path is the last case's file, new.accdb.
    auto before = std::filesystem::file_size(path);
    // Clearing the password means the refusal below can only come from the existing file.
    options.password.clear();
    EXPECT_TRUE(
        testsupport::throwsJetError([&] { createDatabase(path, options); }, ErrorCode::Usage, {"already exists"}));
    // The existing file keeps its size, so the refused creation did not touch it.
    EXPECT_EQ(std::filesystem::file_size(path), before);

    // Each refused creation targets a name in the folder, "refused" unless another name is given,
    // and must throw the given code.
    auto refused = [&](DatabaseOptions o, ErrorCode code, const char* name = "refused") {
        EXPECT_TRUE(testsupport::throwsJetError([&] { createDatabase((dir.path() / name).string(), o); }, code));
    };
    // Jet3 and Ace14 cannot be created, a 21-character password is refused as usage, sort order
    // 1049 is unsupported, and a missing folder gives an Io error.
    refused(DatabaseOptions{Version::Jet3, "", kGeneral, 1252}, ErrorCode::Unsupported);
    refused(DatabaseOptions{Version::Ace14, "", kGeneral, 1252}, ErrorCode::Unsupported);
    refused(DatabaseOptions{Version::Jet4, std::string(21, 'x'), kGeneral, 1252}, ErrorCode::Usage);
    refused(DatabaseOptions{Version::Jet4, "", SortOrder{1049, 0}, 1252}, ErrorCode::Unsupported);
    refused(DatabaseOptions{Version::Jet4, "", kGeneral, 1252}, ErrorCode::Io, "no such folder/new.mdb");
    // Still only new.mdb and new.accdb remain, so none of the refused creations left a file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a refused file left something";
}
