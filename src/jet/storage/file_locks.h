// The locks by which readers and writers of one database file, in this
// process or any other, keep out of each other's way. They are
// open-file-description locks on three bytes far past the end of any Access
// file, so they never touch the data and conflict between two opens of the
// file even inside one process.
//
//   shared     readers, while they read one consistent view of the file;
//   reserved   the one writer, from its first write until it closes;
//   pending    the writer, while it waits for readers to leave so that it
//              can put a group into the file; new readers wait meanwhile,
//              so a stream of readers cannot starve it;
//   exclusive  the writer, as a write lock on the shared byte, while it
//              puts a group into the file.
//
// Waits are bounded: a lock that cannot be had in time is an Error(InUse).
#pragma once

#include <chrono>
#include <string>

namespace jet {

class FileLocks {
public:
    // `path` names the file in errors; the locks are taken on the open
    // description attached.
    explicit FileLocks(std::string path) : path_(std::move(path)) {}
    void attach(int fd) { fd_ = fd; }

    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // The writer's lock, taken without waiting: false when another writer holds it.
    bool tryReserve();
    void releaseReserved();
    // Whether another open description of the file holds the writer's lock.
    bool reservedElsewhere() const;

    void acquireShared();
    void releaseShared();
    // From no lock or a shared one to exclusive; release() drops it, and the
    // shared lock with it.
    void acquireExclusive();
    void releaseExclusive();

private:
    bool tryLock(long long offset, short type) const;
    void unlock(long long offset) const;
    void waitFor(long long offset, short type, const char* role) const;

    int fd_ = -1;
    std::string path_;
    std::chrono::milliseconds timeout_{10000};
};

}  // namespace jet
