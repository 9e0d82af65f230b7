// The rollback journal: the original bytes of every page a write group is
// about to overwrite, and the file's size before the group. It is complete
// only when its trailer and checksum are in place; an incomplete journal
// means the database file was not touched yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/bytes.h"

namespace jet {

struct JournalEntry {
    std::uint32_t page = 0;
    Bytes raw;  // as stored in the file, encoded
};

struct Journal {
    std::uint32_t pageSize = 0;
    std::uint64_t originalSize = 0;
    std::vector<JournalEntry> entries;
};

// Writes the whole journal; with `sync` it is on the disk when this returns.
void writeJournalFile(const std::string& path, const Journal& journal, bool sync);
// The journal at `path`, or nothing when it is missing, incomplete or damaged.
std::optional<Journal> readJournalFile(const std::string& path);

}  // namespace jet
