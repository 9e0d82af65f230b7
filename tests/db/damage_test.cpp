// Damaged, truncated and foreign files must end in a jet::Error or db::Error,
// never in a crash or another exception. Random damage is deterministic:
// each case names its seed, and VELLAMOND_DAMAGE_SEED and
// VELLAMOND_DAMAGE_ROUNDS repeat a failing case or run a longer soak.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/table_catalog.h"
#include "fuzz/decoder_input.h"
#include "fuzz/exercise.h"
#include "jet/database.h"
#include "jet/storage/usage_map.h"
#include "jet/table/row_codec.h"
#include "support/file_edits.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
    const char* file;
    const char* password;
    int rounds;  // the key derivation of Office encryption makes each open slow
};

// Every generation and page protection, and the value kinds that take the
// most decoding: long values, complex columns, calculated fields, extended
// dates, compressed text.
const Sample kSamples[] = {
    {"jet/V1997/testV1997.mdb", "", 40},
    {"jet/V1997/overflowTestV1997.mdb", "", 25},
    {"jet/V2000/delColTestV2000.mdb", "", 25},
    {"jet/V2003/testUnicodeCompV2003.mdb", "", 25},
    {"jet/V2003/overflowTestV2003.mdb", "", 25},
    {"jet/V2007/complexDataTestV2007.accdb", "", 25},
    {"jet/V2007/testV2007.accdb", "", 40},
    {"jet/V2010/calcFieldTestV2010.accdb", "", 25},
    {"jet/V2010/testEmoticonsV2010.accdb", "", 25},
    {"jet/V2019/extDateTestV2019.accdb", "", 25},
    {"jet/templates/empty2016.accdb", "", 15},
    {"crypt/db97-enc.mdb", "", 25},
    {"crypt/db-enc.mdb", "", 25},
    {"crypt/db2007-oldenc.accdb", "Test123", 10},
    {"crypt/db-nonstandard.accdb", "password", 4},
    {"crypt/db2007-enc.accdb", "Test123", 4},
    {"crypt/db2013-enc.accdb", "1234", 4},
};

using testsupport::readFile;
using testsupport::writeFile;

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Runs `f`, failing the test on any exception other than the engine's and
// the data layer's own.
template <typename F>
void expectCleanOutcome(const std::string& what, F&& f) {
    try {
        f();
    } catch (const jet::Error&) {
    } catch (const db::Error&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << " threw " << typeid(e).name() << ": " << e.what();
    } catch (...) {
        ADD_FAILURE() << what << " threw something that is not an exception";
    }
}

void readThroughEngine(const std::string& path, const std::string& password) {
    expectCleanOutcome("reading through the engine", [&] {
        jet::Database database(path, password);
        fuzzing::readEverything(database);
    });
}

void readThroughDataLayer(const std::string& path, const std::string& password) {
    expectCleanOutcome("listing the tables", [&] { (void)db::ListTables(path, password, [](const std::string&) {}); });
    expectCleanOutcome("reading through the data layer", [&] {
        db::Connection connection;
        connection.openFile(path, password, false);
        std::vector<std::string> tables;
        std::unique_ptr<db::Recordset> schema = connection.OpenSchema(db::kSchemaTables);
        for (; !schema->Eof(); schema->MoveNext()) {
            db::Variant name = schema->Fields().Item("TABLE_NAME").Value();
            if (name.is<std::string>()) tables.push_back(name.as<std::string>());
        }
        for (const std::string& table : tables) {
            if (table.find('`') != std::string::npos) continue;
            expectCleanOutcome("reading table " + table, [&] {
                std::unique_ptr<db::Recordset> rs = connection.Execute("SELECT * FROM `" + table + "`");
                for (; !rs->Eof(); rs->MoveNext()) {
                    expectCleanOutcome("reading a row of " + table, [&] {
                        for (std::int32_t i = 0; i < rs->Fields().Count(); ++i)
                            (void)db::toText(rs->Fields().Item(i).Value());
                    });
                }
            });
        }
    });
}

void readBothWays(const std::string& path, const std::string& password) {
    readThroughEngine(path, password);
    readThroughDataLayer(path, password);
}

// The engine's error code for opening `path`, failing the test when it opens.
jet::ErrorCode openError(const std::string& path) {
    try {
        jet::Database database(path, "");
    } catch (const jet::Error& e) {
        return e.code();
    }
    ADD_FAILURE() << path << " opened as a database";
    return jet::ErrorCode::Usage;
}

// Opening through the data layer must fail with a message for the user.
void expectDataLayerRefuses(const std::string& path) {
    std::string shown;
    auto tables = db::ListTables(path, "", [&](const std::string& text) { shown = text; });
    EXPECT_FALSE(tables.has_value());
    EXPECT_FALSE(shown.empty());
    db::Connection connection;
    EXPECT_THROW(connection.openFile(path, "", false), db::Error);
}

std::size_t pageSizeOf(const std::string& path, const std::string& password) {
    return jet::Pager(path, password, jet::Pager::Mode::ReadOnly).pageSize();
}

// The pages worth damaging most: those holding table definitions, rows,
// long values and usage maps. Types are read from decoded pages, so that
// encrypted files are aimed at the same structures.
std::vector<std::uint32_t> structurePages(const std::string& path, const std::string& password) {
    jet::Pager pager(path, password, jet::Pager::Mode::ReadOnly);
    std::vector<std::uint32_t> out;
    for (std::uint32_t p = 1; p < pager.pageCount(); ++p) {
        std::uint8_t type = (*pager.read(p))[0];
        if (type == jet::kPageData || type == jet::kPageTableDef || type == jet::kPageUsageMap) out.push_back(p);
    }
    return out;
}

// Damages one page of `file` as stored: for encrypted files the damage lands
// in the encrypted bytes and spreads over the decrypted page.
void damagePage(jet::Bytes& file, std::size_t pageSize, std::uint32_t page, std::mt19937_64& rng) {
    std::size_t base = static_cast<std::size_t>(page) * pageSize;
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    switch (pick(4)) {
        case 0:  // a few scattered bytes
            for (std::size_t i = 0, n = 1 + pick(8); i < n; ++i) file[base + pick(pageSize)] = byte();
            break;
        case 1: {  // a run of random bytes
            std::size_t start = pick(pageSize), len = 1 + pick(std::min<std::size_t>(64, pageSize - start));
            for (std::size_t i = 0; i < len; ++i) file[base + start + i] = byte();
            break;
        }
        case 2: {  // a run of zeros or of 0xFF, as a failed write leaves
            std::size_t start = pick(pageSize), len = 1 + pick(pageSize - start);
            std::uint8_t fill = pick(2) ? 0xFF : 0x00;
            for (std::size_t i = 0; i < len; ++i) file[base + start + i] = fill;
            break;
        }
        default:  // single bits, which keep most of a structure plausible
            for (std::size_t i = 0, n = 1 + pick(4); i < n; ++i)
                file[base + pick(pageSize)] ^= static_cast<std::uint8_t>(1u << pick(8));
            break;
    }
}

}  // namespace

TEST(Damage, TruncatedFilesFailCleanly) {
    REQUIRE_FIXTURES();
    testsupport::TempDir tmp;
    for (const char* name : {"jet/V1997/testV1997.mdb", "jet/V2003/overflowTestV2003.mdb", "jet/V2010/testV2010.accdb",
                             "crypt/db-enc.mdb", "crypt/db2007-oldenc.accdb"}) {
        const Sample* sample = nullptr;
        for (const Sample& s : kSamples)
            if (std::string(s.file) == name) sample = &s;
        std::string password = sample ? sample->password : "";
        std::string source = testsupport::fixture(name);
        jet::Bytes whole = readFile(source);
        std::size_t page = pageSizeOf(source, password);
        std::size_t pages = whole.size() / page;

        // Shorter than its header page: no database at all.
        for (std::size_t cut : {std::size_t{3}, std::size_t{0x15}, std::size_t{0x40}, page / 2, page - 1}) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            std::string path = (tmp.path() / "short.db").string();
            writeFile(path, jet::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            EXPECT_EQ(openError(path), jet::ErrorCode::NotADatabase);
            expectDataLayerRefuses(path);
        }
        // Cut at page boundaries and inside pages: whatever still reads is fine.
        for (std::size_t cut : {page, page + 100, 2 * page, 3 * page - 7, 3 * page, pages / 2 * page,
                                pages / 2 * page + page / 3, whole.size() - page, whole.size() - 1}) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            std::string path = (tmp.path() / "cut.db").string();
            writeFile(path, jet::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            readBothWays(path, password);
        }
    }
}

TEST(Damage, FilesThatAreNotDatabasesAreRefused) {
    testsupport::TempDir tmp;
    std::mt19937_64 rng(7);
    jet::Bytes random(8192);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    std::string text = "Name,Amount\nWidget,12\nGadget,7\n";
    // A file that starts like a database but is otherwise blank.
    jet::Bytes lookalike(4096, 0);
    lookalike[1] = 1;
    std::string signature = "Standard Jet DB";
    std::copy(signature.begin(), signature.end(), lookalike.begin() + 4);

    const std::pair<const char*, jet::Bytes> files[] = {
        {"empty", {}},
        {"text", jet::Bytes(text.begin(), text.end())},
        {"zeros", jet::Bytes(16384, 0)},
        {"random", random},
        {"lookalike", lookalike},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::string path = (tmp.path() / (std::string(name) + ".mdb")).string();
        writeFile(path, bytes);
        jet::ErrorCode code = openError(path);
        if (std::string(name) != "lookalike") {
            EXPECT_EQ(code, jet::ErrorCode::NotADatabase);
        }
        expectDataLayerRefuses(path);
    }

    fs::path folder = tmp.path() / "folder.accdb";
    fs::create_directory(folder);
    EXPECT_EQ(openError(folder.string()), jet::ErrorCode::NotADatabase);
    db::Connection connection;
    EXPECT_THROW(connection.openFile(folder.string(), "", false), db::Error);
}

TEST(Damage, RandomlyDamagedPagesFailCleanly) {
    REQUIRE_FIXTURES();
    testsupport::TempDir tmp;
    const std::uint64_t baseSeed = envNumber("VELLAMOND_DAMAGE_SEED", 20240611);
    const std::uint64_t roundsOverride = envNumber("VELLAMOND_DAMAGE_ROUNDS", 0);
    for (std::size_t s = 0; s < std::size(kSamples); ++s) {
        const Sample& sample = kSamples[s];
        std::string source = testsupport::fixture(sample.file);
        jet::Bytes original = readFile(source);
        std::size_t pageSize = pageSizeOf(source, sample.password);
        std::vector<std::uint32_t> structures = structurePages(source, sample.password);
        std::uint32_t pageCount = static_cast<std::uint32_t>(original.size() / pageSize);
        std::uint64_t rounds = roundsOverride ? roundsOverride : static_cast<std::uint64_t>(sample.rounds);

        for (std::uint64_t round = 0; round < rounds; ++round) {
            std::uint64_t seed = baseSeed + s * 100003 + round;
            SCOPED_TRACE(std::string(sample.file) + " damaged with seed " + std::to_string(seed));
            std::mt19937_64 rng(seed);
            jet::Bytes file = original;
            for (std::size_t i = 0, n = 1 + rng() % 3; i < n; ++i) {
                // Mostly the structures the engine decodes; now and then any
                // page, the header included.
                std::uint32_t page = rng() % 5 != 0 && !structures.empty()
                                         ? structures[rng() % structures.size()]
                                         : static_cast<std::uint32_t>(rng() % pageCount);
                damagePage(file, pageSize, page, rng);
            }
            std::string path = (tmp.path() / fs::path(sample.file).filename()).string();
            writeFile(path, file);
            readBothWays(path, sample.password);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Values that no Access writes, as damage leaves them in otherwise sound rows.
TEST(Damage, ImpossibleValuesAreRenderedOrRefused) {
    // Dates beyond any calendar render like the other unreadable dates.
    for (double days : {1e300, -1e300, 9.3e18, -9.3e18}) {
        SCOPED_TRACE(days);
        EXPECT_EQ(jet::formatDateTime(jet::DateTime{days}), "1899-12-30T00:00:00");
    }
    // Extended dates end with the year 9999; more days is damage.
    auto extDate = [](const std::string& days) {
        std::string text = days + ":000000043200" + "0000000";
        return jet::decodeExtDateTime(jet::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    EXPECT_EQ(jet::formatExtDateTime(extDate("0000000000003652058")), "9999-12-31T12:00:00");
    for (const char* days : {"0000000000003652059", "9999999999999999999", "9223372036854775807"}) {
        SCOPED_TRACE(days);
        EXPECT_TRUE(testsupport::throwsJetError([&] { extDate(days); }, jet::ErrorCode::Corrupt));
    }
}

// A reference map whose every pointer names one bitmap page with every bit
// set claims millions of pages; only the pointers whose range starts inside
// the file count.
TEST(Damage, UsageMapsClaimOnlyPagesNearTheFile) {
    testsupport::TempDir tmp;
    const jet::Format& f = jet::formatFor(jet::Version::Jet4);
    jet::Bytes file = fuzzing::headerPage(jet::Version::Jet4);
    jet::Bytes mapPage(f.pageSize, 0), bitmapPage(f.pageSize, 0xFF);
    jet::Bytes row(1 + 4 * 1000, 0);
    row[0] = jet::kUsageMapReference;
    for (std::size_t k = 0; k < 1000; ++k) jet::put32(row, 1 + 4 * k, 2);
    std::size_t start = f.pageSize - row.size();
    mapPage[0] = jet::kPageData;
    jet::put16(mapPage, f.dataNumRowsOffset, 1);
    jet::put16(mapPage, f.dataRowTableOffset, static_cast<std::uint16_t>(start));
    std::copy(row.begin(), row.end(), mapPage.begin() + static_cast<std::ptrdiff_t>(start));
    bitmapPage[0] = jet::kPageUsageMap;
    file.insert(file.end(), mapPage.begin(), mapPage.end());
    file.insert(file.end(), bitmapPage.begin(), bitmapPage.end());
    std::string path = (tmp.path() / "map.mdb").string();
    writeFile(path, file);

    jet::Pager pager(path, "", jet::Pager::Mode::ReadOnly);
    std::vector<std::uint32_t> pages = jet::readUsageMap(pager, jet::RowId{1, 0}.packed()).pages(pager);
    EXPECT_LE(pages.size(), (f.pageSize - jet::kUsageMapPageHeader) * 8);
}
