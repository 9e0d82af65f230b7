// The rows an append refused, kept so that they can be mended and tried
// again: one JSON line each, with the row's number, the field the refusal
// is about (null when it is about no one field), the reason as the append
// printed it, and the source row's values as `dump` prints them:
//
//   {"row":12,"field":"ID","reason":"...","values":{"ID":7,"Name":"..."}}
//
// The file is made at the first refused row only.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "db/error.h"
#include "db/variant.h"

namespace cli {

class RejectsFile {
public:
    // Refuses, with NothingDone, a file that is already there unless
    // `replace` is set: before anything else of the job is done.
    RejectsFile(std::string path, bool replace);

    // A file that cannot be made or written is reported by finish(), so
    // that the rows go on meanwhile.
    void add(std::int64_t row, const db::Error& why, const std::vector<std::string>& names,
             const std::vector<db::Variant>& values);
    // Puts the lines on the disk. A file replaced by a run that refused no
    // row is removed, so that no earlier run's rows stay to be imported
    // again. Throws when the file could not be written.
    void finish();

private:
    std::string path_;
    bool replace_;
    std::ofstream out_;
    std::int64_t rows_ = 0;
};

}  // namespace cli
