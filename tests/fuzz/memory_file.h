// A file that lives in memory, so that the engine, which reads databases
// by path, can be handed a fuzz input without touching the disk.
#pragma once

#include <string>

#include "jet/core/bytes.h"

namespace fuzzing {

class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents with the parts one after the other.
    void assign(std::initializer_list<jet::ByteSpan> parts);
    // A path that opens this file.
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace fuzzing
