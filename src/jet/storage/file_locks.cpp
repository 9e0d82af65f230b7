/*
 * Coordinates readers and writers of one database file using one-byte locks at fixed offsets far
 * past its data: a pending byte, a reserved byte and a shared byte. A reader takes a read lock on
 * the shared byte by passing through the pending byte. For exclusive access, a writer write-locks
 * pending and then shared. Every wait polls with a growing pause until a timeout and then throws
 * InUse.
 */
#include "jet/storage/file_locks.h"

#include <fcntl.h>

#include <cerrno>
#include <thread>

#include "jet/core/error.h"
#include "jet/storage/file_io.h"

namespace jet {

namespace {

// One terabyte in: past the end of any Access database, and of the
// two-gigabyte limit its formats set.
constexpr long long kLockBase = 1LL << 40;
constexpr long long kPendingByte = kLockBase;
constexpr long long kReservedByte = kLockBase + 1;
constexpr long long kSharedByte = kLockBase + 2;

// The lock covers one byte. F_OFD_ locks belong to the open file description, so two descriptors
// in one process contend like two processes.
struct flock lockRecord(long long offset, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    return fl;
}

}  // namespace

bool FileLocks::tryLock(long long offset, short type) const {
    struct flock fl = lockRecord(offset, type);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    // Contention and interruption both count as not getting the lock, so callers retry. Any other
    // errno is an I/O fault.
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
    throw Error(ErrorCode::Io, "cannot lock \"" + path_ + "\": " + systemReason());
}

void FileLocks::unlock(long long offset) const {
    // Releasing a byte that is not held is not an error for fcntl.
    struct flock fl = lockRecord(offset, F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &fl);
}

void FileLocks::waitFor(long long offset, short type, const char* role) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    auto pause = std::chrono::microseconds(200);
    while (!tryLock(offset, type)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error(ErrorCode::InUse, "the database \"" + path_ + "\" is in use: " + role);
        std::this_thread::sleep_for(pause);
        // The pause doubles from 0.2 ms to a 20 ms cap: 0.2, 0.4 and so on up to 12.8, then 20 ms
        // every round.
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

bool FileLocks::tryReserve() { return tryLock(kReservedByte, F_WRLCK); }

void FileLocks::releaseReserved() { unlock(kReservedByte); }

bool FileLocks::reservedElsewhere() const {
    struct flock fl = lockRecord(kReservedByte, F_WRLCK);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0)
        throw Error(ErrorCode::Io, "cannot test the locks of \"" + path_ + "\": " + systemReason());
    // F_OFD_GETLK reports only locks that conflict through other descriptions, so this
    // description's own reservation reads as F_UNLCK.
    return fl.l_type != F_UNLCK;
}

void FileLocks::acquireShared() {
    static constexpr char kRole[] = "another program or connection is writing to it and did not finish in time";
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        // A writer waiting for readers to leave holds the pending byte; a
        // reader that cannot share it lets the writer go first.
        if (tryLock(kPendingByte, F_RDLCK)) {
            bool shared = tryLock(kSharedByte, F_RDLCK);
            // The pending read lock lasts only this step, so readers never hold a writer off it
            // for long.
            unlock(kPendingByte);
            if (shared) return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error(ErrorCode::InUse, "the database \"" + path_ + "\" is in use: " + kRole);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

void FileLocks::releaseShared() { unlock(kSharedByte); }

void FileLocks::acquireExclusive() {
    waitFor(kPendingByte, F_WRLCK, "another program or connection is reading it and did not finish in time");
    try {
        // While pending is held, no new reader gets through, so this waits only for the readers
        // already in.
        waitFor(kSharedByte, F_WRLCK, "another program or connection is reading it and did not finish in time");
    } catch (...) {
        // Giving up releases pending, so readers are not left blocked by a writer that has stopped
        // waiting.
        unlock(kPendingByte);
        throw;
    }
}

void FileLocks::releaseExclusive() {
    unlock(kSharedByte);
    unlock(kPendingByte);
}

}  // namespace jet
