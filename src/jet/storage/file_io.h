// The system calls the pager makes on a database file and its journal, and
// the clock that bounds its write groups. They all pass through one object,
// so that a test can count them, make any one of them fail the way a full
// disk or a failing drive would, or stop time so that a loaded machine does
// not change where its groups end.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jet {

class FileIo {
public:
    virtual ~FileIo() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
    virtual ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset);
    virtual ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset);
    // Puts what was written through `fd` on the disk (fdatasync).
    virtual int sync(int fd);
    // Starts putting a range on the disk without waiting (sync_file_range).
    virtual int startWriteback(int fd, off_t offset, off_t size);
    virtual int truncate(int fd, off_t size);
    virtual int unlink(const char* path);
    virtual std::chrono::steady_clock::time_point now();
};

// The real system calls.
FileIo& systemFileIo();

// The FileIo of pagers not given one of their own: the real system calls,
// unless a benchmark put another in their place for the whole process (to
// count flushes, or to leave them out and see what the disk costs). Null
// puts the real calls back.
FileIo& defaultFileIo();
void setDefaultFileIo(FileIo* io);

// Whole reads and writes over short transfers and interruptions; they throw
// Error(Io) naming `what` and the operating system's reason.
void readFully(FileIo& io, int fd, std::uint8_t* data, std::size_t size, off_t offset, const std::string& what);
void writeFully(FileIo& io, int fd, const std::uint8_t* data, std::size_t size, off_t offset, const std::string& what);
// Writes the parts one after the other from `offset`; `parts` is used up.
void writeFully(FileIo& io, int fd, std::vector<iovec>& parts, off_t offset, const std::string& what);

// Flushes the entry of `path` in its folder, so that a power cut cannot lose
// a file just made or renamed there.
void syncFolderOf(const std::string& path);

// The operating system's reason for the last failed call, as text.
std::string systemReason();

}  // namespace jet
