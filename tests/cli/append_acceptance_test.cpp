// Appending, over the sample databases: within each file every table is
// appended to every table with as many fields (itself included), once
// through the data layer and once through vellamond-cli append, each on its
// own copy. The data layer's run says which rows went in and what each field
// became. Afterwards the file must hold the original rows followed by
// exactly those, as our reader and as mdbtools see them; it must pass the
// structural check (which rebuilds every index from the rows); and
// vellamond-cli must have stored the same rows and reported the same
// refusals. Every refusal must name a rule the row really breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/table_catalog.h"
#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/index/index_key.h"
#include "jet/schema/value_convert.h"
#include "jet/table/calculated.h"
#include "jet/table/table_writer.h"
#include "support/append_support.h"
#include "support/fixture_manifest.h"
#include "support/fixtures.h"
#include "support/json.h"
#include "support/mdbtools.h"

namespace {

namespace fs = std::filesystem;
namespace json = testsupport::json;
using testsupport::FileFacts;
using testsupport::Output;
using testsupport::Row;

// ---------------------------------------------------------------------------
// The tables of a file

struct TableShape {
    std::string name;
    jet::TableDef def;
};

std::vector<TableShape> userTables(const std::string& file, const std::string& password) {
    std::string message;
    auto names = db::ListTables(file, password, [&](const std::string& text) { message = text; });
    if (!names) throw std::runtime_error("the tables cannot be listed: " + message);
    jet::Database database(file, password);
    std::vector<TableShape> out;
    for (const auto& n : *names) out.push_back({n, database.openTable(n)->def()});
    return out;
}

// The rows each unique index holds, by key, so that a refusal for a
// duplicate can be shown to be one.
class UniqueKeys {
public:
    UniqueKeys(const jet::Format& format, const jet::TableDef& def) : format_(format), def_(def) {}

    void add(const Row& row, const std::vector<bool>& generated) {
        for (std::size_t k = 0; k < def_.realIndexes.size(); ++k)
            if (auto key = uniqueKey(k, row, generated)) keys_[k].insert(*key);
    }

    // Whether the row's key in the named index is one the index already holds.
    bool holds(const std::string& indexName, const Row& row, const std::vector<bool>& generated) const {
        for (const jet::LogicalIndex& li : def_.indexes) {
            if (li.name != indexName) continue;
            auto key = uniqueKey(li.realIndex, row, generated);
            auto it = keys_.find(li.realIndex);
            return key && it != keys_.end() && it->second.count(*key);
        }
        return false;
    }

private:
    // All-null keys, and keys of values the writer makes up, are never
    // duplicates.
    std::optional<jet::Bytes> uniqueKey(std::size_t k, const Row& row, const std::vector<bool>& generated) const {
        const jet::RealIndex& ri = def_.realIndexes[k];
        if (!ri.unique() || !jet::canEncodeKeys(def_, ri) || jet::isNullKey(def_, ri, row)) return std::nullopt;
        for (const jet::IndexColumn& ic : ri.columns)
            if (generated[ic.column]) return std::nullopt;
        return jet::encodeKey(format_, def_, ri, row);
    }

    const jet::Format& format_;
    const jet::TableDef& def_;
    std::map<std::size_t, std::set<jet::Bytes>> keys_;
};

// ---------------------------------------------------------------------------
// Appending through the data layer

// A row as it must be stored: each field converted for its column, nulls
// where the field could not be set, auto-numbers as the writer fills them
// in. GUID auto-numbers are random; `generated` marks them.
struct StoredRow {
    Row values;
    std::vector<bool> generated;
};

struct LayerRun {
    std::vector<StoredRow> stored;
    std::string out;  // what vellamond-cli append must print for the same rows
    std::string err;  // and what it must report on stderr
};

bool mentions(const std::string& text, const std::string& name) {
    return text.find("\"" + name + "\"") != std::string::npos;
}

// The refusal names a rule that the row, as it would have been stored,
// really breaks.
void expectJustified(const std::string& why, const StoredRow& row, const jet::TableDef& def, const UniqueKeys& keys) {
    static const std::regex duplicate(R"re(would duplicate a value in the index "([^"]*)")re");
    static const std::regex required(R"re(the field "([^"]*)" requires a value)re");
    static const std::regex zeroLength(R"re(the field "([^"]*)" cannot hold an empty text)re");
    std::smatch m;
    auto column = [&](const std::string& name) -> const jet::Value* {
        auto c = def.findColumn(name);
        return c ? &row.values[*c] : nullptr;
    };
    if (!jet::writeProblem(def).empty()) {
        // One feature named is enough: the table refuses for each.
        bool named = false;
        for (const jet::ColumnDef& c : def.columns) {
            std::string feature = c.isCalculated() ? "calculated" : !c.isKnownType() ? "type" : "";
            named = named || (!feature.empty() && mentions(why, c.name) && why.find(feature) != std::string::npos);
        }
        for (const jet::LogicalIndex& li : def.indexes)
            named = named || (!jet::canEncodeKeys(def, def.realIndexes[li.realIndex]) && mentions(why, li.name));
        EXPECT_TRUE(named && why.find("rows cannot be added") != std::string::npos)
            << "names no feature of the table: " << why;
    } else if (std::regex_search(why, m, duplicate)) {
        EXPECT_TRUE(keys.holds(m[1], row.values, row.generated))
            << "refused as a duplicate, but no row holds its key: " << why;
    } else if (std::regex_search(why, m, required)) {
        const jet::Value* v = column(m[1]);
        EXPECT_TRUE(v && v->isNull()) << "refused for a missing value that is there: " << why;
    } else if (std::regex_search(why, m, zeroLength)) {
        const jet::Value* v = column(m[1]);
        EXPECT_TRUE(v && v->is<std::string>() && v->as<std::string>().empty()) << why;
    } else if (why.find("needs a related row") != std::string::npos) {
        EXPECT_TRUE(std::any_of(def.indexes.begin(), def.indexes.end(), [](const jet::LogicalIndex& li) {
            return li.isForeignKey();
        })) << why;
    } else {
        ADD_FAILURE() << "a refusal that names no rule of the table: " << why;
    }
}

std::string selectAll(const std::string& table) { return "SELECT * FROM `" + table + "`"; }

// Appends every row of `source` to `target` in the same file, the way the
// command line does it, and records what each row became.
LayerRun appendThroughDataLayer(const std::string& file, const std::string& password, const std::string& source,
                                const std::string& target, UniqueKeys& keys) {
    LayerRun run;
    db::Connection to, from;
    to.openFile(file, password, true);
    from.openFile(file, password, false);
    db::Recordset in, out;
    in.Open(selectAll(source), from, db::kOpenKeyset, db::kLockOptimistic);
    out.Open(selectAll(target), to, db::kOpenKeyset, db::kLockOptimistic);
    jet::Database& database = db::engineDatabase(to);
    const jet::TableDef def = database.openTable(target)->def();
    const std::size_t width = def.columns.size();
    std::uint32_t counter = def.autoNumber;
    const jet::CalculatedColumns calculated(def);

    std::ostringstream err;
    std::int64_t rowNumber = 0, added = 0, refused = 0, fieldProblems = 0;
    std::string stopped;
    const std::int32_t total = in.RecordCount();
    for (; !in.Eof() && stopped.empty(); in.MoveNext()) {
        ++rowNumber;
        StoredRow row{Row(width), std::vector<bool>(width, false)};
        out.AddNew();
        for (std::size_t j = 0; j < width; ++j) {
            const jet::ColumnDef& c = def.columns[j];
            if (c.isCalculated()) continue;  // the command line leaves it to the table
            jet::Value v = in.Fields().Item(static_cast<std::int32_t>(j)).Value();
            try {
                out.Fields().Item(static_cast<std::int32_t>(j)).Value(v);
                row.values[j] = jet::convertForColumn(database.format(), c, v);
            } catch (const db::Error& e) {
                ++fieldProblems;
                err << "row " << rowNumber << ": field " << (j + 1) << " left empty: " << e.description() << '\n';
                row.values[j] =
                    c.isCalculated() ? jet::Value() : jet::convertForColumn(database.format(), c, jet::Value());
            }
        }
        std::uint32_t next = counter;
        for (std::size_t j = 0; j < width; ++j) {
            const jet::ColumnDef& c = def.columns[j];
            jet::Value& v = row.values[j];
            if (c.isAutoGuid() && v.isNull()) row.generated[j] = true;
            if (!c.isAutoLong()) continue;
            if (v.isNull()) v = static_cast<std::int32_t>(++next);
            else if (v.as<std::int32_t>() > static_cast<std::int32_t>(next))
                next = static_cast<std::uint32_t>(v.as<std::int32_t>());
        }
        // Calculated fields refuse every value given and are computed from
        // the rest of the row (their evaluation has tests of its own).
        try {
            calculated.compute(database.format(), def, row.values);
        } catch (const jet::Error&) {
            // The writer refuses the row for the same reason.
        }
        try {
            out.Update();
            ++added;
            counter = next;
            keys.add(row.values, row.generated);
            run.stored.push_back(std::move(row));
        } catch (const db::Error& e) {
            err << "row " << rowNumber << ": refused: " << e.description() << '\n';
            // A table that takes no rows at all stops the run at once.
            if (!e.rowRefusal()) {
                stopped = e.description();
                continue;
            }
            ++refused;
            expectJustified(e.description(), row, def, keys);
        }
    }
    if (!stopped.empty()) err << "the append stopped at row " << rowNumber << ": " << stopped << '\n';
    std::ostringstream summary;
    summary << "appended " << added << " of " << (stopped.empty() ? rowNumber : total) << " rows";
    if (refused) summary << "; " << refused << " refused";
    if (fieldProblems) summary << "; " << fieldProblems << " fields could not be copied";
    summary << '\n';
    if (refused || fieldProblems)
        err << "not every row went in: " << refused << " refused, " << fieldProblems << " fields not copied\n";
    run.out = summary.str();
    run.err = err.str();
    return run;
}

// ---------------------------------------------------------------------------
// Comparing with mdbtools

// mdbtools 1.0 prints each character outside the Basic Multilingual Plane
// as two question marks, and in Jet 3 files the five bytes code page 1252
// leaves unassigned (read as the control characters of the same number) as
// one; the agreement test meets both in testEmoticons and testIndexCodes.
// Whether that explains the difference.
bool shownAsQuestionMarks(const jet::Format& format, const jet::Value& v, const json::Value* theirs) {
    if (!v.is<std::string>() || !theirs) return false;
    static const std::string unassigned = "\x81\x8D\x8F\x90\x9D";
    const std::string& s = v.as<std::string>();
    std::string shown;
    for (std::size_t i = 0; i < s.size();) {
        auto lead = static_cast<unsigned char>(s[i]);
        if (lead >= 0xF0) {
            shown += "??";
            i += 4;
        } else if (format.jet3 && lead == 0xC2 && i + 1 < s.size() && unassigned.find(s[i + 1]) != std::string::npos) {
            shown += "?";
            i += 2;
        } else {
            shown += s[i++];
        }
    }
    return shown != s && theirs->text == shown;
}

bool sameJson(const json::Value& a, const json::Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case json::Value::Kind::Array:
            return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), sameJson);
        case json::Value::Kind::Object:
            return std::equal(
                a.members.begin(), a.members.end(), b.members.begin(), b.members.end(),
                [](const auto& x, const auto& y) { return x.first == y.first && sameJson(x.second, y.second); });
        default: return testsupport::sameValue(&a, &b);
    }
}

// mdb-json after the append: the rows it printed before, then the stored
// rows value for value.
void expectMdbtoolsSees(const std::vector<json::Value>& before, const std::vector<json::Value>& after,
                        const std::vector<StoredRow>& stored, const jet::Format& format, const jet::TableDef& def) {
    ASSERT_EQ(after.size(), before.size() + stored.size()) << "rows mdbtools reads";
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_TRUE(sameJson(before[i], after[i])) << "original row " << i << " changed for mdbtools";
    int failures = 0;
    for (std::size_t r = 0; r < stored.size() && failures < 5; ++r) {
        const json::Value& theirs = after[before.size() + r];
        for (std::size_t j = 0; j < def.columns.size(); ++j) {
            const jet::ColumnDef& c = def.columns[j];
            // mdbtools decodes calculated values without their header
            // (fixture_agreement_test.cpp): it reads such rows, not their values.
            if (c.isCalculated()) continue;
            const jet::Value& v = stored[r].values[j];
            json::Value ours = json::parse(cli::jsonValue(v));
            const json::Value* their = theirs.find(c.name);
            std::string why;
            if (testsupport::agree(testsupport::ruleFor(c), &ours, their, why) ||
                shownAsQuestionMarks(format, v, their))
                continue;
            ADD_FAILURE() << "appended row " << r << " column " << c.name << ": " << why << ": stored "
                          << testsupport::show(&ours) << ", mdbtools " << testsupport::show(their);
            ++failures;
        }
    }
}

// ---------------------------------------------------------------------------
// Our own reading

std::string shown(const jet::Value& v) { return cli::jsonValue(v); }

// The rows read back equal the rows expected; a value the writer made up
// only needs to be there.
void expectRows(const std::vector<Row>& actual, const std::vector<Row>& expected,
                const std::vector<std::vector<bool>>& generated, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    int failures = 0;
    for (std::size_t r = 0; r < expected.size() && failures < 5; ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size());
        for (std::size_t j = 0; j < expected[r].size(); ++j) {
            bool ok = generated[r][j] ? actual[r][j].is<jet::Guid>() : actual[r][j] == expected[r][j];
            if (ok) continue;
            ADD_FAILURE() << what << ": row " << r << " field " << j << ": " << shown(actual[r][j]) << ", expected "
                          << shown(expected[r][j]);
            ++failures;
        }
    }
}

// ---------------------------------------------------------------------------
// The test

std::vector<std::string> withPasswords(std::vector<std::string> args, const std::string& password,
                                       const std::vector<std::string>& options) {
    if (!password.empty())
        for (const auto& o : options) {
            args.push_back(o);
            args.push_back(password);
        }
    return args;
}

// One file, or for a file with many pairs one share of its target tables,
// so that the shares can run side by side.
struct AppendJob {
    FileFacts file;
    std::size_t part = 0;
    std::size_t parts = 1;
};

void PrintTo(const AppendJob& job, std::ostream* os) {
    *os << job.file.path;
    if (job.parts > 1) *os << " part " << job.part + 1 << " of " << job.parts;
}

class AppendAcceptance : public ::testing::TestWithParam<AppendJob> {};

TEST_P(AppendAcceptance, EveryPairOfTablesOfEqualWidth) {
    REQUIRE_FIXTURES();
    const AppendJob& job = GetParam();
    const FileFacts& f = job.file;
    const std::string original = testsupport::fixture(f.path);
    if (f.mdbtoolsReadable) {
        ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    }
    std::vector<TableShape> tables = userTables(original, f.password);
    testsupport::TempDir temp;
    const std::string name = fs::path(original).filename().string();

    for (std::size_t t = job.part; t < tables.size(); t += job.parts) {
        const TableShape& target = tables[t];
        SCOPED_TRACE("appending to " + target.name);
        const std::string layerFile = temp.copy(original, "layer-" + name);
        const std::string cliFile = temp.copy(original, "cli-" + name);
        const std::string digestBefore = testsupport::fileDigest(layerFile);
        const bool writable = jet::writeProblem(target.def).empty();
        const std::vector<Row> originalRows = testsupport::readTableRows(original, f.password, target.name);
        std::future<std::vector<json::Value>> mdbtoolsBefore;
        if (f.mdbtoolsReadable)
            mdbtoolsBefore = std::async(std::launch::async, testsupport::mdbJsonRows, original, target.name);

        std::vector<const TableShape*> sources{&target};
        for (const TableShape& s : tables)
            if (&s != &target && s.def.columns.size() == target.def.columns.size()) sources.push_back(&s);

        jet::Database reference(original, f.password);
        UniqueKeys keys(reference.format(), target.def);
        std::vector<bool> noneGenerated(target.def.columns.size(), false);
        for (const Row& r : originalRows) keys.add(r, noneGenerated);

        std::vector<StoredRow> stored;
        for (const TableShape* source : sources) {
            SCOPED_TRACE("from " + source->name);
            // The two copies are independent; the command runs meanwhile.
            auto viaCli =
                std::async(std::launch::async, testsupport::run,
                           withPasswords({VELLAMOND_CLI_PATH, "append", cliFile, source->name, cliFile, target.name},
                                         f.password, {"--src-password", "--dst-password"}));
            LayerRun run = appendThroughDataLayer(layerFile, f.password, source->name, target.name, keys);
            if (!writable) {
                EXPECT_TRUE(run.stored.empty()) << "a table that refuses writes took rows";
            }
            stored.insert(stored.end(), run.stored.begin(), run.stored.end());

            Output cli = viaCli.get();
            EXPECT_EQ(cli.status, run.err.empty() ? 0 : 1);
            EXPECT_EQ(cli.out, run.out);
            EXPECT_EQ(cli.err, run.err);
        }

        if (!writable) {
            EXPECT_EQ(testsupport::fileDigest(layerFile), digestBefore)
                << "a table that refuses writes changed the file";
            EXPECT_EQ(testsupport::fileDigest(cliFile), digestBefore) << "a table that refuses writes changed the file";
            continue;
        }

        std::vector<Row> expected = originalRows;
        std::vector<std::vector<bool>> generated(originalRows.size(), noneGenerated);
        for (const StoredRow& s : stored) {
            expected.push_back(s.values);
            generated.push_back(s.generated);
        }
        std::vector<Row> viaLayer = testsupport::readTableRows(layerFile, f.password, target.name);
        expectRows(viaLayer, expected, generated, "the data layer's file");
        std::vector<Row> viaCli = testsupport::readTableRows(cliFile, f.password, target.name);
        expectRows(viaCli, viaLayer, generated, "vellamond-cli's file against the data layer's");

        {
            jet::Database written(layerFile, f.password);
            jet::CheckReport report = jet::checkDatabase(written);
            for (const auto& p : report.problems) ADD_FAILURE() << "check of the data layer's file: " << p;
            if (target.def.rowCount == originalRows.size()) {
                EXPECT_EQ(written.openTable(target.name)->def().rowCount, viaLayer.size()) << "the table's row counter";
            }
        }
        Output check =
            testsupport::run(withPasswords({VELLAMOND_CLI_PATH, "check", cliFile}, f.password, {"--password"}));
        EXPECT_EQ(check.status, 0) << "vellamond-cli check: " << check.out << check.err;

        if (f.mdbtoolsReadable) {
            for (std::size_t r = 0; r < stored.size(); ++r)
                for (std::size_t j = 0; j < stored[r].values.size(); ++j)
                    if (stored[r].generated[j]) stored[r].values[j] = viaLayer[originalRows.size() + r][j];
            expectMdbtoolsSees(mdbtoolsBefore.get(), testsupport::mdbJsonRows(layerFile, target.name), stored,
                               reference.format(), target.def);
        }
    }
}

std::string testName(const ::testing::TestParamInfo<AppendJob>& info) {
    std::string name = testsupport::testNameOf(info.param.file);
    if (info.param.parts > 1) name += "_part" + std::to_string(info.param.part + 1);
    return name;
}

constexpr std::size_t kPairsPerJob = 100;

// Files whose tables the manifest does not list (mdbtools cannot open them)
// are taken too, whole: their tables are listed when the test runs.
std::vector<AppendJob> jobs() {
    fs::path dir = testsupport::fixturesDir();
    if (dir.empty()) return {};
    std::vector<AppendJob> out;
    try {
        for (auto& f : testsupport::readFixtureFiles(dir)) {
            if (f.mdbtoolsReadable && f.tables.empty()) continue;
            std::size_t pairs = 0;
            for (const auto& a : f.tables)
                for (const auto& b : f.tables) pairs += a.columns.size() == b.columns.size();
            std::size_t parts = std::max<std::size_t>(1, pairs / kPairsPerJob);
            for (std::size_t p = 0; p < parts; ++p) out.push_back({f, p, parts});
        }
    } catch (const std::exception&) {
        // FixtureSet.EveryDatabaseIsCovered reports an unreadable manifest.
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AppendAcceptance, ::testing::ValuesIn(jobs()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AppendAcceptance);

}  // namespace
