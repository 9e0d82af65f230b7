/*
 * Builds the list of sample databases the tests walk. readManifest turns manifest.json, parsed by
 * the support JSON reader, into FileFacts with one TableFacts per listed table, and
 * readFixtureFiles appends the fixed entries of extraFiles after the manifest's own.
 * fixtureFilesIfAny gives an empty list when fixturesDir finds no folder, so parameterised tests
 * have no cases instead of failing to read. PrintTo and testNameOf turn an entry into the text
 * googletest shows.
 */
#include "support/fixture_manifest.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/fixtures.h"
#include "support/json.h"

namespace testsupport {

namespace {

using json::Value;

// The extra databases are described in MANIFEST.md only.
std::vector<FileFacts> extraFiles() {
    // Fields follow FileFacts and TableFacts in order: path, password, readable by mdbtools, then
    // per table its name, row count (nullopt where none is given), column names, column types and
    // the calculated flag.
    return {
        {"extra/V2003_with-password.mdb", "password", true, {{"Table1", std::nullopt, {}, {}, false}}},
        {"extra/V2016_bigint.accdb",
         "",
         true,
         {{"Table", 1, {"ID", "Numeric"}, {"Long Integer", "Unknown_0013"}, false}}},
    };
}

// An absent array gives an empty list, and an item that is not a string gives an empty text,
// rather than an error.
std::vector<std::string> strings(const Value* array) {
    std::vector<std::string> out;
    if (array)
        for (const auto& item : array->items) out.push_back(item.text);
    return out;
}

const Value& member(const Value& object, const char* key) {
    const Value* v = object.find(key);
    if (!v) throw std::runtime_error(std::string("manifest.json: an entry lacks \"") + key + "\"");
    return *v;
}

std::vector<FileFacts> readManifest(const std::filesystem::path& dir) {
    std::ifstream in(dir / "manifest.json", std::ios::binary);
    if (!in) throw std::runtime_error("manifest.json cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Value manifest = json::parse(text);
    const Value* files = manifest.find("files");
    if (!files || files->kind != Value::Kind::Array) throw std::runtime_error("manifest.json has no file list");
    std::vector<FileFacts> out;
    for (const Value& f : files->items) {
        FileFacts facts;
        facts.path = member(f, "path").text;
        // An absent or null password leaves the empty default.
        if (const Value* pw = f.find("password"); pw && !pw->isNull()) facts.password = pw->text;
        facts.mdbtoolsReadable = member(f, "mdbtools_readable").boolean;
        for (const Value& t : member(f, "tables").items) {
            TableFacts table;
            table.name = member(t, "name").text;
            const Value* stored = t.find("rows_stored");
            // A non-null rows_stored wins over rows; numbers keep their written text, so
            // std::stoul reads it and throws on text that does not start with a number.
            table.rows = std::stoul(stored && !stored->isNull() ? stored->text : member(t, "rows").text);
            table.columns = strings(t.find("column_names"));
            table.types = strings(t.find("column_types"));
            const Value* calculated = t.find("calculated");
            // Only an object with at least one member counts; an empty object or an array gives
            // false.
            table.calculated = calculated && !calculated->members.empty();
            facts.tables.push_back(std::move(table));
        }
        out.push_back(std::move(facts));
    }
    return out;
}

}  // namespace

void PrintTo(const FileFacts& f, std::ostream* os) { *os << f.path; }

// Example: "extra/V2016_bigint.accdb" becomes "extra_V2016_bigint_accdb".
std::string testNameOf(const FileFacts& f) {
    std::string name = f.path;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::vector<FileFacts> readFixtureFiles(const std::filesystem::path& dir) {
    std::vector<FileFacts> files = readManifest(dir);
    for (auto& extra : extraFiles()) files.push_back(std::move(extra));
    return files;
}

std::vector<FileFacts> fixtureFilesIfAny() {
    const auto dir = fixturesDir();
    return dir.empty() ? std::vector<FileFacts>{} : readFixtureFiles(dir);
}

}  // namespace testsupport
