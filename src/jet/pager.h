// The pager owns the database file: every read and write of a page goes
// through it, decoded or encoded by the file's page codec on the way. It
// keeps a small cache of decoded pages so that walking a table stays cheap
// without holding the table in memory.
//
// Writes are grouped: begin() starts a group, write() and appendPage()
// stage pages in memory, commit() puts them into the file all together and
// rollback() forgets them. Commit copies the pages it is about to overwrite
// into a rollback journal beside the file first, so a process killed half
// way leaves a journal from which the next open restores the file as it was
// before the group. The first begin() takes an exclusive lock on the file
// that lasts until the pager closes; a second writer is refused.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/header.h"
#include "jet/page_codec.h"

namespace jet {

using PageRef = std::shared_ptr<const Bytes>;

class Pager {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens the file, reads and checks its header, verifies the password and
    // sets up the page codec.
    Pager(const std::string& path, const std::string& password, Mode mode);
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    const Format& format() const { return *header_.format; }
    const DatabaseHeader& header() const { return header_; }
    std::size_t pageSize() const { return header_.format->pageSize; }
    std::uint32_t pageCount() const { return pageCount_; }
    // Pages of the file including those appended by the current write group.
    std::uint32_t stagedPageCount() const { return writing_ ? stagedPageCount_ : pageCount_; }
    Mode mode() const { return mode_; }
    const std::string& path() const { return path_; }
    std::string codecName() const;

    // A decoded page, as staged by the current write group if it changed
    // there. Throws Error(Corrupt) for a page past the end of file.
    PageRef read(std::uint32_t pageNumber);

    // Throws Error(ReadOnly) on a read-only pager and Error(InUse) when
    // another writer holds the file.
    void begin();
    bool writing() const { return writing_; }
    // Stages the decoded content of a page of the current group.
    void write(std::uint32_t pageNumber, Bytes page);
    // A new page number past the end of the file; its content must be
    // written in the same group.
    std::uint32_t appendPage();
    void commit();
    void rollback();

    // Every commit has written its pages to the file before it returns, so
    // a killed process never leaves a half-written group. With synchronous
    // writes the journal and the file are also flushed to the disk at each
    // commit, so that a power failure cannot either; that costs several
    // disk flushes per commit and is off unless asked for.
    void setSynchronous(bool on) { synchronous_ = on; }

    // Counts the times this pager took the write lock. Whatever was read
    // from the file before may be out of date once it changes, so writers
    // load what they keep between writes again.
    std::uint64_t lockEpoch() const { return lockEpoch_; }

    // The journal beside a database file.
    static std::string journalPath(const std::string& databasePath);

private:
    Bytes readRaw(std::uint32_t pageNumber) const;
    void writeRaw(std::uint32_t pageNumber, const Bytes& raw);
    Bytes encodeForFile(std::uint32_t pageNumber, const Bytes& decoded) const;
    void recoverJournal();
    void writeJournal(const std::vector<std::uint32_t>& pages);
    void applyJournal(const std::string& path);
    void acquireWriteLock();

    std::string path_;
    Mode mode_;
    int fd_ = -1;
    DatabaseHeader header_;
    std::unique_ptr<PageCodec> codec_;
    std::uint32_t pageCount_ = 0;

    bool readOnlyFile_ = false;
    std::uint64_t lockEpoch_ = 0;
    bool writing_ = false;
    bool locked_ = false;
    bool synchronous_ = false;
    std::uint32_t stagedPageCount_ = 0;
    std::map<std::uint32_t, PageRef> staged_;

    static constexpr std::size_t kCacheCapacity = 256;
    std::list<std::uint32_t> lru_;
    std::unordered_map<std::uint32_t, std::pair<PageRef, std::list<std::uint32_t>::iterator>> cache_;
};

}  // namespace jet
