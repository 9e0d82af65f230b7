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
// into the file. A group is due for commit (commitIfDue(), which the writer
// asks before each row) when it has run for two seconds, the delay after
// which Jet itself puts an exclusively opened database's changes on the
// disk, or when its journal would pass 256 MB. It is also committed when its
// connection closes, and before the program waits for the user or ends
// (commitAll()). A group is not bounded by its pages: a commit rewrites
// every index page the group changed, so a group that ended after a few
// thousand rows of random keys would rewrite most of each index for them.
//
// Groups held whole. holdUntilCommit() keeps the open group from ending on
// its own: commit() leaves it open, whoever calls it (its time and journal
// bounds, commitAll(), a closing connection), and a reader of this process
// that would make it commit is refused. Only commit() after releaseHold()
// puts it into the file, and rollback() leaves the file as it was, so that a job can
// store all of its rows or none, or try them all and store none. Such a
// group outgrows memory through the spill, and its journal through the
// bound; readers in other processes wait on the exclusive lock from its
// first spill until it ends.
//
// Savepoints. Each row is staged under a savepoint: rollbackToSavepoint()
// leaves the group exactly as it was before the row, releaseSavepoint()
// keeps the row. A row is therefore atomic on its own, inside a group.
//
// Memory. The pages the group holds share one budget (memory_budget.h) with
// the decoded pages of the writer's index trees. Between rows and while a
// commit stages its members, relieveMemory() lets go of what was used
// longest ago once the budget is passed; the pager lets go of its pages by
// putting them into the file ahead of the commit.
//
// Pages ahead of the commit. A group may put pages into the file before it
// commits, in batches, each listed first in a segment of the journal
// (journal.h):
//  - a page the group appended that will not change again (a full data
//    page) may be sealed; sealed pages go into the file between rows, so
//    that they leave memory and reach the disk while the group goes on. A
//    page past the old end of the file needs no original: until the group
//    commits, the next open cuts the file back to its old size.
//  - a spill puts pages that must leave memory into the file. Before a page
//    over an older one is written, its original is in the journal, flushed
//    to the disk; a page spilled again is listed again, without a second
//    original. From the first page written over an older one, the writer
//    holds the exclusive lock until the group ends, so that no reader sees
//    the group before it is whole. A reader of this process that opens a view
//    of the file meanwhile commits the group first, as it would otherwise
//    wait on its own process.
// Pages in the file ahead of the commit are read from there.
//
// Members. Parts of the engine may hold pages of the group back in a form of
// their own (decoded index pages, index entries not yet in their trees) and
// write them into the group only at commit; they join the pager as
// GroupMembers, take part in savepoints, hand out the current content of a
// page they hold to any reader of it, and settle() what readers of whole
// structures must see.
//
// Commit, in this order: members stage what they hold; the journal receives
// the original of every page the group overwrites that it does not hold yet
// and a checksum of every page's new content, and is flushed to disk; the
// writer takes the exclusive lock; the pages go into the file, and the file
// is flushed; the journal's first bytes are overwritten. A process killed or
// a power cut at any point leaves either a journal that does not count (the
// file was not touched) or one that lets the next open undo the group, or
// see that the group reached the file whole (journal.h). Either way the file
// holds every committed group and no part of any other. The commit's
// segment follows the group's earlier ones, so a power cut that tears it
// leaves them to undo the pages put into the file ahead of it.
//
// Undo records. A recorder (undo_record.h) given to recordInto() sees what
// the journal sees: the original of each page at its first overwrite, and
// the checksum of each page a group puts into the file, which counts once
// the group commits. rewind() takes a recorded run back as one group whose
// journal also holds the pages past the new end, so that the cut is undone
// with the rest.
//
// Failures. A group that fails after it wrote to the file is undone from its
// journal at once. When the file cannot be put back as it was, the pager
// refuses every further write until it is closed. The journal stays, and the
// next open recovers from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/core/undo_log.h"
#include "jet/storage/file_io.h"
#include "jet/storage/file_locks.h"
#include "jet/storage/format.h"
#include "jet/storage/header.h"
#include "jet/storage/journal.h"
#include "jet/storage/memory_budget.h"
#include "jet/storage/page_codec.h"

namespace jet {

using PageRef = std::shared_ptr<const Bytes>;

class UndoRecorder;

// Pages as the file stores them, handed out one at a time (Pager::rewind).
class StoredPages {
public:
    virtual ~StoredPages() = default;
    virtual std::size_t count() const = 0;
    virtual std::uint32_t page(std::size_t i) const = 0;
    virtual void read(std::size_t i, std::uint8_t* into) = 0;
};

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
    // Makes what it holds back visible to a reader of whole structures (an
    // index walked from its root); between rows only.
    virtual void settle() {}
    // The group is in the file.
    virtual void committed() {}
    virtual void savepoint() {}
    virtual void releaseSavepoint() {}
    virtual void rollbackToSavepoint() {}
};

class Pager : private MemoryBudget::User {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // What the pager is doing with the file, and what holds in each state
    // between its calls (checkState() asserts it). Locks are facts beside
    // the state: the reserved lock from the first group until the pager
    // closes, the exclusive lock only while a group has pages in the file.
    enum class State {
        // No write group. Nothing is staged, held, journaled or in the file
        // ahead of a commit; no savepoint; no exclusive lock.
        Idle,
        // A group is open and nothing of it is in the file: the reserved
        // lock is held, no page is ahead of the commit, and no exclusive
        // lock is held.
        Writing,
        // A group is open and has put pages into the file, ahead of its
        // commit or as its commit: the reserved lock is held and the
        // group's journal is started.
        InFile,
        // An earlier group could not be undone: every write is refused
        // until the pager is opened again, and no group is open. Its reason
        // is kept for the refusals.
        Failed,
    };

    static constexpr std::chrono::milliseconds kGroupTime{2000};
    static constexpr std::uint64_t kGroupJournalBytes = std::uint64_t{256} << 20;

    // Opens the file, recovers from a journal a dead writer left, reads and
    // checks the header, verifies the password and sets up the page codec.
    Pager(const std::string& path, const std::string& password, Mode mode, FileIo& io = defaultFileIo());
    // An open group is dropped: committing is the owner's decision.
    ~Pager() override;
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    const Format& format() const { return *header_.format; }
    const DatabaseHeader& header() const { return header_; }
    std::size_t pageSize() const { return header_.format->pageSize; }
    // Pages of the file as last seen (committed).
    std::uint32_t pageCount() const { return pageCount_; }
    // Pages of the file including those appended by the current write group.
    std::uint32_t stagedPageCount() const { return writing() ? stagedPageCount_ : pageCount_; }
    Mode mode() const { return mode_; }
    const std::string& path() const { return path_; }
    FileIo& io() { return io_; }
    std::string codecName() const;
    // The file's size in bytes, as it is on the disk now.
    std::uint64_t storedSize() const;
    // A page as the file stores it (encoded), from the disk; for a writer
    // between groups, or inside one before it writes.
    void readStoredPage(std::uint32_t pageNumber, std::uint8_t* into);

    // A decoded page, as the current write group has it. Throws
    // Error(Corrupt) for a page past the end of file.
    PageRef read(std::uint32_t pageNumber);
    // The same for a reader that decodes the page at once and keeps nothing
    // of it, such as an index tree that holds pages decoded its own way: a
    // page from the file is neither copied nor cached. The span holds until
    // the next call to the pager.
    ByteSpan readTransient(std::uint32_t pageNumber);

    // Reads pages about to be read one by one into the cache, those that
    // follow each other in one call: for a reader inside a view that walks
    // a table's pages. Pages of the write group, and more than the cache
    // keeps for long, are left out.
    void prefetch(std::span<const std::uint32_t> pages);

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
    bool writing() const { return state_ == State::Writing || state_ == State::InFile; }
    State state() const { return state_; }
    // Stages the decoded content of a page of the current group. `lastUse`
    // is when its writer last used it, on the budget's clock; now when 0.
    void write(std::uint32_t pageNumber, Bytes page, std::uint64_t lastUse = 0);
    // A new page number past the end of the file; its content must be
    // written in the same group.
    std::uint32_t appendPage();
    // Says that a page this group appended will not change again.
    void seal(std::uint32_t pageNumber);
    // Commits the group when it is due, else lets go of memory past the
    // budget (see above).
    void commitIfDue();
    // Lets go of what was used longest ago when the budget is passed;
    // outside a savepoint only, and without effect inside one.
    void relieveMemory();
    MemoryBudget& budget() { return budget_; }
    // Asks every member to settle() what it holds.
    void settle();
    // Puts the group into the file. After a failure the group is gone and
    // its members have forgotten it, except when the exclusive lock could not
    // be had (Error(InUse)): then the group stays for a later commit. A held
    // group stays open.
    void commit();
    // Drops the group; pages it put into the file are put back.
    void rollback();
    // See "Groups held whole" above: opens a group if none is open, and
    // holds it. A held group that is dropped (a failure) stays lost: no new
    // group begins until the hold is released.
    void holdUntilCommit();
    // Ends the hold; the group then ends as any other would. False when the
    // held group was dropped on the way, so that it is not whole.
    bool releaseHold();
    // Drops the group because of `cause`, and throws an Error that names the
    // rows lost and why.
    [[noreturn]] void failGroup(const std::exception_ptr& cause);

    void savepoint();
    void releaseSavepoint();
    void rollbackToSavepoint();

    void join(GroupMember& member);
    void leave(GroupMember& member);
    // Marks a page as held back by `member` until it stages it.
    void hold(std::uint32_t pageNumber, GroupMember& member);
    void unhold(std::uint32_t pageNumber);

    // Gives `recorder` (null: none) the original of every page the writes
    // from now on overwrite for the first time, and the file's size before
    // them (undo_record.h).
    void recordInto(UndoRecorder* recorder) { recorder_ = recorder; }
    // Puts `pages` into the file as they are given, already encoded, and
    // sets its size to `size`, in one journaled step, so that a kill leaves
    // the file as before or as after. Inside a group that has staged
    // nothing, which it ends; every page past `size` is journaled, so that
    // the cut can be undone.
    void rewind(StoredPages& pages, std::uint64_t size);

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
        std::uint64_t lastUse = 0;    // on the budget's clock
    };
    struct Undo {
        std::uint32_t page;
        bool wasStaged;
        Staged prior;
    };

    std::size_t memoryUse() const override;
    void listUses(MemoryBudget::Kind kind, std::vector<MemoryBudget::Use>& out) const override;
    void releaseBefore(std::uint64_t cut, MemoryBudget::Kind kind) override;

    Bytes readRaw(std::uint32_t pageNumber);
    Bytes readFromFile(std::uint32_t pageNumber);
    // `count` pages from `first` on, as the file stores them.
    void readStored(std::uint32_t first, std::size_t count, std::uint8_t* into);
    bool onlyInFile(std::uint32_t pageNumber) const;
    Bytes encodeForFile(std::uint32_t pageNumber, const Bytes& decoded) const;
    PageRef storedCopy(std::uint32_t pageNumber) const;
    void beginView();
    void endView();
    void refresh();
    void recoverIfHot();
    void undoLeftJournal(int fd, FileLocks& locks);
    void takeWriteLock();
    void takeExclusiveLock();
    void releaseExclusiveLock();
    void cacheInsert(std::uint32_t pageNumber, PageRef page);
    void openJournal();
    void startJournal();
    void journalPages(const std::vector<std::uint32_t>& pages, std::uint64_t newSize, bool sync);
    void journalRewind(StoredPages& pages, std::uint64_t size);
    void writeRewind(StoredPages& pages, std::uint64_t size);
    // The second half of every commit, once the journal holds the
    // originals and the exclusive lock is taken: `write` puts the group into
    // the file, then the journal is retired and the lock let go.
    void overwriteJournaled(const std::function<void()>& write);
    void putAhead(std::vector<std::uint32_t> pages, bool sealed);
    void writeAhead();
    PageSums newSums(std::uint32_t pageNumber, const Bytes& page) const;
    void writeGroup(const std::vector<std::uint32_t>& pages, bool flush);
    void undoFileWrites();
    void dropGroup();
    void finishCommit(const std::vector<std::uint32_t>& pages);
    void clearGroup();
    void enterErrorState(std::string reason);
    void checkState() const;
    // Tests of checkState() force a state without the transition into it.
    friend class PagerStateProbe;
    std::size_t groupPageCount() const;
    std::string lostRows() const;
    static void commitWritersOf(const Pager& reader);
    bool sameFileAs(const Pager& other) const { return device_ == other.device_ && inode_ == other.inode_; }

    std::string path_;
    Mode mode_;
    FileIo& io_;
    int fd_ = -1;
    std::uint64_t device_ = 0, inode_ = 0;
    FileLocks locks_;
    JournalFile journal_;
    DatabaseHeader header_;
    std::unique_ptr<PageCodec> codec_;
    std::uint32_t pageCount_ = 0;
    MemoryBudget budget_;

    bool readOnlyFile_ = false;
    bool reserved_ = false;  // this pager is the file's writer
    int viewDepth_ = 0;
    std::uint64_t lockEpoch_ = 0;
    std::string errorState_;       // why writes are refused, in State::Failed
    std::uint64_t sizeLimit_ = 0;  // 0: the format's
    bool synchronous_ = true;
    bool holding_ = false;   // holdUntilCommit()
    bool holdLost_ = false;  // the held group was dropped
    UndoRecorder* recorder_ = nullptr;

    State state_ = State::Idle;
    std::uint32_t stagedPageCount_ = 0;
    std::unordered_map<std::uint32_t, Staged> staged_;
    std::chrono::steady_clock::time_point groupStart_;
    std::uint64_t groupRows_ = 0;

    std::vector<std::uint32_t> sealed_;
    std::unordered_map<std::uint32_t, bool> ahead_;  // pages in the file ahead of the commit: sealed?
    std::unordered_set<std::uint32_t> journaled_;    // pages whose original the group's journal holds
    bool exclusive_ = false;                         // the exclusive lock is held until the group ends

    std::uint64_t savepointId_ = 0;
    std::size_t savepointSealed_ = 0;
    std::uint32_t savepointPageCount_ = 0;
    std::uint64_t savepointRows_ = 0;
    UndoLog<Undo> undo_;

    std::vector<GroupMember*> members_;
    std::unordered_map<std::uint32_t, GroupMember*> held_;

    Bytes transient_;       // readTransient()'s page
    Bytes prefetchBuffer_;  // prefetch()'s pages as read

    static constexpr std::size_t kCacheCapacity = 256;
    // A quarter of the cache, so that prefetched pages stay until they are read.
    static constexpr std::size_t kPrefetchPages = kCacheCapacity / 4;
    std::list<std::uint32_t> lru_;
    std::unordered_map<std::uint32_t, std::pair<PageRef, std::list<std::uint32_t>::iterator>> cache_;
};

}  // namespace jet
