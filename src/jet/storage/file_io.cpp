/*
 * Sends the pager's file system calls through FileIo, whose virtual methods here wrap the POSIX
 * and Linux calls directly. A process-wide atomic pointer lets defaultFileIo return a replacement
 * instead of the system instance. readFully and both writeFully overloads loop over short
 * transfers and EINTR and turn failures into Error. syncFolderOf flushes a file's directory entry.
 */
#include "jet/storage/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "jet/core/error.h"

namespace jet {

int FileIo::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int FileIo::close(int fd) { return ::close(fd); }
ssize_t FileIo::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}
ssize_t FileIo::pwrite(int fd, const void* buffer, std::size_t size, off_t offset) {
    return ::pwrite(fd, buffer, size, offset);
}
ssize_t FileIo::pwritev(int fd, const iovec* parts, int count, off_t offset) {
    return ::pwritev(fd, parts, count, offset);
}
// fdatasync flushes the data and the metadata needed to read it back, but skips timestamps.
int FileIo::sync(int fd) { return ::fdatasync(fd); }
int FileIo::startWriteback(int fd, off_t offset, off_t size) {
    // SYNC_FILE_RANGE_WRITE starts writeback of the range's dirty pages and returns at once. It
    // does not make the data durable, so sync is still needed for that.
    return ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}
int FileIo::truncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileIo::unlink(const char* path) { return ::unlink(path); }
std::chrono::steady_clock::time_point FileIo::now() { return std::chrono::steady_clock::now(); }

FileIo& systemFileIo() {
    // A function-local static is built once, on the first call.
    static FileIo io;
    return io;
}

namespace {

// Null means no replacement. The pointer is atomic, so a store from one thread is seen whole by
// pagers made on others.
std::atomic<FileIo*> chosenFileIo{nullptr};

}  // namespace

FileIo& defaultFileIo() {
    FileIo* chosen = chosenFileIo.load();
    return chosen ? *chosen : systemFileIo();
}

void setDefaultFileIo(FileIo* io) { chosenFileIo.store(io); }

std::string systemReason() { return std::strerror(errno); }

void readFully(FileIo& io, int fd, std::uint8_t* data, std::size_t size, off_t offset, const std::string& what) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = io.pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        // An interrupted call is retried from the same offset.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(ErrorCode::Io, "cannot read " + what + ": " + systemReason());
        // Zero bytes before size is reached means the file ended early, which is reported as
        // damage rather than an I/O fault.
        if (n == 0) throw Error(ErrorCode::Corrupt, what + " ends in the middle of a page");
        done += static_cast<std::size_t>(n);
    }
}

void writeFully(FileIo& io, int fd, const std::uint8_t* data, std::size_t size, off_t offset, const std::string& what) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = io.pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A write that moves zero bytes counts as a failure, because retrying it would make no
        // progress.
        if (n <= 0)
            throw Error(ErrorCode::Io,
                        "cannot write " + what + ": " + (n < 0 ? systemReason() : "nothing was written"));
        done += static_cast<std::size_t>(n);
    }
}

void writeFully(FileIo& io, int fd, std::vector<iovec>& parts, off_t offset, const std::string& what) {
    std::size_t first = 0;
    while (first < parts.size()) {
        // pwritev accepts at most IOV_MAX parts, so a longer vector goes out in batches. With
        // IOV_MAX 1024, for example, 2500 parts take at least three calls.
        int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
        ssize_t n = io.pwritev(fd, parts.data() + first, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw Error(ErrorCode::Io,
                        "cannot write " + what + ": " + (n < 0 ? systemReason() : "nothing was written"));
        offset += n;
        // Past the parts written whole, and into a part written in half.
        auto done = static_cast<std::size_t>(n);
        while (first < parts.size() && done >= parts[first].iov_len) done -= parts[first++].iov_len;
        if (done > 0) {
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
}

void syncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the folder cannot be opened, the flush is skipped.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace jet
