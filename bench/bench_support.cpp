#include "bench_support.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "db/connection.h"
#include "db/connection_builder.h"
#include "db/copy_rows.h"
#include "db/error.h"
#include "db/recordset.h"

namespace bench {

namespace {

// Enough refusals to see what goes wrong without flooding the terminal.
constexpr std::int64_t kRefusalsShown = 3;

void openReadWrite(db::Connection& connection, const std::string& file) {
    connection.Mode(db::kModeReadWrite);
    connection.Open(db::BuildConnectionString1(db::DatabaseEntries{}, file, ""));
}

void openTable(db::Recordset& rs, db::Connection& connection, const std::string& table) {
    rs.Open("SELECT * FROM `" + table + "`", connection, db::kOpenKeyset, db::kLockOptimistic);
}

void showRefusal(std::int64_t row, const db::Error& e, std::int64_t& shown) {
    if (++shown <= kRefusalsShown)
        std::fprintf(stderr, "row %lld: %s\n", static_cast<long long>(row), e.description().c_str());
}

// The program's row copy; a row with a field left empty counts as refused.
void copyRows(db::Recordset& from, db::Recordset& to, std::int64_t limit, AppendRun& run) {
    db::CopyOptions options;
    if (limit != kAllRows) options.rowLimit = limit;
    std::int64_t shown = 0;
    std::int64_t lastFieldRow = 0, rowsWithFieldsLeft = 0;
    db::CopyListener listener;
    listener.rowRefused = [&](std::int64_t row, const db::Error& e) { showRefusal(row, e, shown); };
    listener.fieldRefused = [&](std::int64_t row, std::int32_t, const db::Error& e) {
        if (row != lastFieldRow) ++rowsWithFieldsLeft;
        lastFieldRow = row;
        showRefusal(row, e, shown);
    };
    const db::CopyOutcome outcome = db::copyRows(from, to, options, listener);
    run.rows = outcome.rows;
    run.refused = outcome.refusedRows + (outcome.stopped ? 1 : 0) + rowsWithFieldsLeft;
}

}  // namespace

AppendRun appendTable(const std::string& file, const std::string& source, const std::string& target,
                      std::int64_t limit) {
    AppendRun run;
    const auto start = std::chrono::steady_clock::now();
    db::Connection targetConnection, sourceConnection;
    openReadWrite(targetConnection, file);
    openReadWrite(sourceConnection, file);
    db::Recordset from, to;
    openTable(from, sourceConnection, source);
    openTable(to, targetConnection, target);
    copyRows(from, to, limit, run);
    // Closing puts into the file whatever the engine still holds of the
    // rows, so the time counts it.
    to.Close();
    from.Close();
    targetConnection.Close();
    sourceConnection.Close();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

std::int64_t rowLimit(int argc, char** argv, int position) {
    return argc > position ? std::atoll(argv[position]) : kAllRows;
}

double peakResidentMiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return kibToMiB(ru.ru_maxrss);
}

double kibToMiB(long kib) { return kib / 1024.0; }

std::string formatOf(const std::string& file) {
    const std::string extension = std::filesystem::path(file).extension().string();
    return extension.empty() ? "?" : extension.substr(1);
}

void printResult(const std::string& name, const std::string& format, std::int64_t rows, double seconds,
                 double peakMiB) {
    std::printf("RESULT name=%s format=%s rows=%lld seconds=%.3f rows_per_s=%.0f peak_mib=%.1f\n", name.c_str(),
                format.c_str(), static_cast<long long>(rows), seconds, seconds > 0 ? rows / seconds : 0.0, peakMiB);
    std::fflush(stdout);
}

}  // namespace bench
