// Appends the 100,000-row "Source" table of a benchmark database to its
// empty "Target" table through the data layer, one row at a time as the
// program does, and prints rows per second and peak resident memory.
//
//   append_bench FILE.mdb|FILE.accdb [ROWS]
//
// ROWS stops after that many rows, for profiling.
//
// The file is changed in place: run it on a fresh copy.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/connection.h"
#include "db/connection_builder.h"
#include "db/error.h"
#include "db/recordset.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: append_bench FILE [ROWS]\n");
        return 2;
    }
    const std::string file = argv[1];
    const long long limit = argc > 2 ? std::atoll(argv[2]) : -1;
    try {
        db::Connection target, source;
        target.Mode(db::kModeReadWrite);
        target.Open(db::BuildConnectionString1(db::DatabaseEntries{}, file, ""));
        source.Mode(db::kModeReadWrite);
        source.Open(db::BuildConnectionString1(db::DatabaseEntries{}, file, ""));
        db::Recordset from, to;
        from.Open("SELECT * FROM `Source`", source, db::kOpenKeyset, db::kLockOptimistic);
        to.Open("SELECT * FROM `Target`", target, db::kOpenKeyset, db::kLockOptimistic);
        const std::int32_t n = from.Fields().Count();
        const std::int32_t total = from.RecordCount();

        auto start = std::chrono::steady_clock::now();
        std::int64_t rows = 0, failures = 0;
        while (!from.Eof() && rows != limit) {
            try {
                to.AddNew();
                for (std::int32_t j = 0; j < n; ++j) to.Fields().Item(j).Value(from.Fields().Item(j).Value());
                to.Update();
            } catch (const db::Error& e) {
                if (++failures <= 3) std::fprintf(stderr, "row %lld: %s\n", static_cast<long long>(rows + 1), e.description().c_str());
            }
            ++rows;
            from.MoveNext();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        struct rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("%s: %lld of %d rows in %.2f s: %.0f rows/s, %lld refused, peak resident memory %.1f MiB\n", file.c_str(),
                    static_cast<long long>(rows - failures), total, seconds, rows / seconds, static_cast<long long>(failures),
                    ru.ru_maxrss / 1024.0);
        return failures ? 1 : 0;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "append_bench: %s\n", e.description().c_str());
        return 1;
    }
}
