/*
 * Backs a fuzz input with an anonymous in-memory file, and gives the engine a /proc/self/fd path
 * so it can open the file by name. assign rewrites the contents in place, so one object can serve
 * input after input.
 */
#include "fuzz/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace fuzzing {

MemoryFile::MemoryFile() {
    fd_ = ::memfd_create("vellamond-fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot create an in-memory file");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void MemoryFile::assign(std::initializer_list<jet::ByteSpan> parts) {
    // Emptying the file first matters: without it, a shorter input would keep the tail of the one
    // before it.
    if (::ftruncate(fd_, 0) != 0) throw std::runtime_error("cannot empty the in-memory file");
    off_t at = 0;
    for (jet::ByteSpan part : parts) {
        std::size_t done = 0;
        while (done < part.size()) {
            // pwrite may write less than asked, so the loop goes on from the new offset until the
            // part is done.
            ssize_t n = ::pwrite(fd_, part.data() + done, part.size() - done, at);
            if (n <= 0) throw std::runtime_error("cannot write the in-memory file");
            done += static_cast<std::size_t>(n);
            at += n;
        }
    }
}

}  // namespace fuzzing
