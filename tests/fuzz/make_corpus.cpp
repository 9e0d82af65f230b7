// Writes a fuzz target's seed corpus, cut from the sample databases.
//   make_fuzz_corpus decoders|whole_file|append|data_readers FIXTURES-DIR OUT-DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/targets.h"
#include "jet/core/error.h"

int main(int argc, char** argv) {
    // Exactly three arguments are needed: the target name, the folder of sample databases and the
    // output folder; anything else exits with 2.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s decoders|whole_file|append|data_readers FIXTURES-DIR OUT-DIR\n", argv[0]);
        return 2;
    }
    std::string target = argv[1];
    std::filesystem::path fixtures = argv[2], out = argv[3];
    // The name is checked before any work, so an unknown target exits with 2 and creates no output
    // folder.
    if (target != "decoders" && target != "whole_file" && target != "append" && target != "data_readers") {
        std::fprintf(stderr, "unknown target %s\n", argv[1]);
        return 2;
    }
    try {
        // The data_readers seeds are built in code, so they ignore the fixtures folder.
        std::vector<jet::Bytes> seeds = target == "decoders"     ? fuzzing::decoderSeeds(fixtures)
                                        : target == "whole_file" ? fuzzing::wholeFileSeeds(fixtures)
                                        : target == "append"     ? fuzzing::appendSeeds(fixtures)
                                                                 : fuzzing::dataReaderSeeds();
        std::filesystem::create_directories(out);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            // Seeds are numbered from 0 in build order and truncated on open, so a rerun
            // overwrites seeds of the same number.
            std::ofstream f(out / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        }
        std::printf("%zu seeds written to %s\n", seeds.size(), out.c_str());
    } catch (const std::exception& e) {
        // A failure while building exits with 1, which keeps it apart from the usage errors that
        // exit with 2.
        std::fprintf(stderr, "cannot build the seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
