// make_sample: writes the sample database, an Access 2000-2003 file, to the
// path given. The file is built under another name beside it and renamed
// when whole, so that a failed run leaves no half-filled sample behind.
//
//   make_sample PATH.mdb
#include <cstdio>
#include <filesystem>
#include <string>

#include "db/connection.h"
#include "db/error.h"
#include "db/new_objects.h"
#include "db/recordset.h"
#include "sample_content.h"

namespace {

namespace fs = std::filesystem;

void fill(db::Connection& connection, const sample::SampleTable& table) {
    db::Recordset rs;
    rs.openTable(table.design.name, connection);
    for (const auto& row : table.rows) {
        rs.AddNew();
        for (std::size_t j = 0; j < row.size(); ++j) rs.Fields().Item(static_cast<std::int32_t>(j)).Value(row[j]);
        rs.Update();
    }
}

void writeSample(const std::string& file) {
    const std::vector<sample::SampleTable> tables = sample::sampleTables();
    db::createDatabase(file, "");
    db::Connection connection;
    connection.openFile(file, "", true);
    for (const auto& t : tables) db::createTable(connection, t.design);
    for (const auto& t : tables) fill(connection, t);
    connection.Close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample PATH.mdb\n");
        return 2;
    }
    const fs::path target = argv[1];
    // The same extension, so that the partial file gets the target's format.
    const fs::path partial = target.parent_path() / ("partial-" + target.filename().string());
    std::error_code ignored;
    try {
        fs::create_directories(target.parent_path().empty() ? fs::path(".") : target.parent_path());
        fs::remove(partial);
        fs::remove(target);
        writeSample(partial.string());
        fs::rename(partial, target);
        return 0;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "make_sample: %s\n", e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
    }
    fs::remove(partial, ignored);
    return 1;
}
