// The pager owns the database file: every read and write of a page goes
// through it, decoded or encoded by the file's page codec on the way, and
// every system call on the file and its journal goes through its FileIo.
//
// Sharing the file (file_locks.h). A reader reads inside views: a view holds
// the shared lock, and when it begins the pager reads the file's size and
// header afresh and forgets its cached pages, because a writer may have
// committed since the last view. Whatever is read inside one view belongs to
// one committed state of the file. A read outside any view is a view of its
// own. The first write takes the reserved lock, which the writer keeps until
// it closes; from then on no one else changes the file, so the writer's
// cache stays true without views. A second writer is refused as "in use".
//
// Write groups. begin() opens a group, which lasts across many rows: write()
// and appendPage() stage pages in memory, and commit() puts the whole group
// into the file. A group is due for commit when it has run for 100 ms or
// holds 16 MB of pages (commitIfDue(), which the writer asks at each row);
// it is also committed when its connection closes, and before the program
// waits for the user or ends (commitAll()).
//
// Savepoints. Each row is staged under a savepoint: rollbackToSavepoint()
// leaves the group exactly as it was before the row, releaseSavepoint()
// keeps the row. A row is therefore atomic on its own, inside a group.
//
// Pages ahead of the commit. A page the group appended that will not change
// again (a full data page) may be sealed; sealed pages go into the file
// between rows, a batch at a time, so that they leave memory and reach the
// disk while the group goes on. A journal of no pages covers them: until
// the group commits, the next open cuts the file back to its old size.
//
// Members. Parts of the engine may hold pages of the group back in a form of
// their own (decoded index pages) and write them into the group only at
// commit; they join the pager as GroupMembers, take part in savepoints, and
// hand out the current content of a page they hold to any reader of it.
//
// Commit, in this order: members stage what they hold; the journal receives
// the original of every page the group overwrites and a checksum of every
// page's new content, and is flushed to disk; the writer takes the exclusive
// lock; the pages go into the file, and the file is flushed; the journal's
// header is overwritten. A process killed or a power cut at any point
// leaves either a journal that does not count (the file was not touched) or
// one that lets the next open undo the group, or see that the group reached
// the file whole (journal.h). Either way the file holds every committed group
// and no part of any other.
//
// Error state. When a commit fails after the file was touched and the file
// cannot be put back as it was, the pager refuses every further write until
// it is closed. The journal stays, and the next open recovers from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/bytes.h"
#include "jet/file_io.h"
#include "jet/file_locks.h"
#include "jet/format.h"
#include "jet/header.h"
#include "jet/journal.h"
#include "jet/page_codec.h"

namespace jet {

using PageRef = std::shared_ptr<const Bytes>;

// See "Members" above.
class GroupMember {
public:
    virtual ~GroupMember() = default;
    // Writes everything held back into the group (Pager::write).
    virtual void stage() = 0;
    // The current content of a page this member holds back.
    virtual Bytes heldPage(std::uint32_t page) = 0;
    // The pages held back, counted towards the group's size.
    virtual std::size_t heldPageCount() const = 0;
    // The group was dropped: what is held back is gone with it.
    virtual void forget() = 0;
    // The group is in the file.
    virtual void committed() {}
    virtual void savepoint() {}
    virtual void releaseSavepoint() {}
    virtual void rollbackToSavepoint() {}
};

class Pager {
public:
    enum class Mode { ReadOnly, ReadWrite };

    static constexpr std::chrono::milliseconds kGroupTime{100};
    static constexpr std::size_t kGroupBytes = 16u << 20;

    // Opens the file, recovers from a journal a dead writer left, reads and
    // checks the header, verifies the password and sets up the page codec.
    Pager(const std::string& path, const std::string& password, Mode mode, FileIo& io = systemFileIo());
    // An open group is dropped: committing is the owner's decision.
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    const Format& format() const { return *header_.format; }
    const DatabaseHeader& header() const { return header_; }
    std::size_t pageSize() const { return header_.format->pageSize; }
    // Pages of the file as last seen (committed).
    std::uint32_t pageCount() const { return pageCount_; }
    // Pages of the file including those appended by the current write group.
    std::uint32_t stagedPageCount() const { return writing_ ? stagedPageCount_ : pageCount_; }
    Mode mode() const { return mode_; }
    const std::string& path() const { return path_; }
    std::string codecName() const;

    // A decoded page, as the current write group has it. Throws
    // Error(Corrupt) for a page past the end of file.
    PageRef read(std::uint32_t pageNumber);

    // Holds one committed state of the file for the reads inside it.
    class ReadView {
    public:
        explicit ReadView(Pager& pager) : pager_(pager) { pager_.beginView(); }
        ~ReadView() { pager_.endView(); }
        ReadView(const ReadView&) = delete;
        ReadView& operator=(const ReadView&) = delete;

    private:
        Pager& pager_;
    };

    // Opens a write group unless one is open. Throws Error(ReadOnly) on a
    // read-only pager, Error(InUse) when another writer holds the file, and
    // Error(Io) in the error state.
    void begin();
    bool writing() const { return writing_; }
    // Stages the decoded content of a page of the current group.
    void write(std::uint32_t pageNumber, Bytes page);
    // A new page number past the end of the file; its content must be
    // written in the same group.
    std::uint32_t appendPage();
    // Says that a page this group appended will not change again.
    void seal(std::uint32_t pageNumber);
    // Commits the group when it is due (see above).
    void commitIfDue();
    // Puts the group into the file. After a failure the group is gone and
    // its members have forgotten it, except when the exclusive lock could not
    // be had (Error(InUse)): then the group stays for a later commit.
    void commit();
    // Drops the group.
    void rollback();

    void savepoint();
    void releaseSavepoint();
    void rollbackToSavepoint();

    void join(GroupMember& member);
    void leave(GroupMember& member);
    // Marks a page as held back by `member` until it stages it.
    void hold(std::uint32_t pageNumber, GroupMember& member);
    void unhold(std::uint32_t pageNumber);

    // Counts a row of the group, for messages about a group that was lost.
    void countRow() { ++groupRows_; }

    // Flushes the journal and the file to the disk at each commit, so that
    // a power cut cannot undo a committed group. On unless a test turns it off.
    void setSynchronous(bool on) { synchronous_ = on; }
    void setLockTimeout(std::chrono::milliseconds timeout) { locks_.setTimeout(timeout); }
    // The largest the file may grow, below what its format allows; for tests.
    void setSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }

    // Counts the times what this pager had read may have gone out of date
    // (a new view, the write lock taken, a group dropped). Writers load what
    // they keep between rows again when it moves.
    std::uint64_t lockEpoch() const { return lockEpoch_; }

    // Commits the open group of every pager of the process, and removes the
    // journals of writers that are then idle. Every group is tried; the
    // first failure is thrown afterwards.
    static void commitAll();

    // The journal beside a database file.
    static std::string journalPath(const std::string& databasePath);

private:
    struct Staged {
        PageRef page;
        std::uint64_t savepoint = 0;  // the savepoint that last changed it
    };
    struct Undo {
        std::uint32_t page;
        bool wasStaged;
        Staged prior;
    };

    Bytes readRaw(std::uint32_t pageNumber);
    Bytes encodeForFile(std::uint32_t pageNumber, const Bytes& decoded) const;
    PageRef storedCopy(std::uint32_t pageNumber) const;
    void beginView();
    void endView();
    void refresh();
    void recoverIfHot();
    void undoLeftJournal(int fd, FileLocks& locks);
    void takeWriteLock();
    void cacheInsert(std::uint32_t pageNumber, PageRef page);
    void writeJournal(const std::vector<std::uint32_t>& pages);
    void writeAhead();
    PageSums newSums(std::uint32_t pageNumber, const Bytes& page) const;
    void openJournal();
    void writeGroup(const std::vector<std::uint32_t>& pages, bool flush);
    void undoFileWrites();
    void dropGroup();
    [[noreturn]] void failGroup(const std::exception_ptr& cause, bool fileTouched);
    std::size_t groupPageCount() const;
    std::string lostRows() const;

    std::string path_;
    Mode mode_;
    FileIo& io_;
    int fd_ = -1;
    FileLocks locks_;
    JournalFile journal_;
    DatabaseHeader header_;
    std::unique_ptr<PageCodec> codec_;
    std::uint32_t pageCount_ = 0;

    bool readOnlyFile_ = false;
    bool reserved_ = false;  // this pager is the file's writer
    int viewDepth_ = 0;
    std::uint64_t lockEpoch_ = 0;
    std::string errorState_;       // why writes are refused, when they are
    std::uint64_t sizeLimit_ = 0;  // 0: the format's
    bool synchronous_ = true;

    bool writing_ = false;
    std::uint32_t stagedPageCount_ = 0;
    std::unordered_map<std::uint32_t, Staged> staged_;
    std::chrono::steady_clock::time_point groupStart_;
    std::uint64_t groupRows_ = 0;

    std::vector<std::uint32_t> sealed_;
    std::unordered_map<std::uint32_t, PageSums> writtenAhead_;  // page, sums of its content
    bool aheadJournal_ = false;                                 // the journal of no pages is on disk

    bool inSavepoint_ = false;
    std::uint64_t savepointId_ = 0;
    std::size_t savepointSealed_ = 0;
    std::uint32_t savepointPageCount_ = 0;
    std::uint64_t savepointRows_ = 0;
    std::vector<Undo> undo_;

    std::vector<GroupMember*> members_;
    std::unordered_map<std::uint32_t, GroupMember*> held_;

    static constexpr std::size_t kCacheCapacity = 256;
    std::list<std::uint32_t> lru_;
    std::unordered_map<std::uint32_t, std::pair<PageRef, std::list<std::uint32_t>::iterator>> cache_;
};

}  // namespace jet
