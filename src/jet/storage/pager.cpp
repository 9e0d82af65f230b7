#include "jet/storage/pager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "jet/core/assert.h"
#include "jet/storage/undo_record.h"

namespace jet {

namespace {

// Pages written with one system call when they follow each other.
constexpr std::size_t kWriteRun = 1024;
// What a staged page costs beside its bytes: its entry and its shared block.
constexpr std::size_t kStagedOverhead = 96;
// Sealed pages written ahead of the commit at a time.
constexpr std::size_t kWriteAheadBatch = 512;

// The pagers of the process that write their files, for commitAll().
std::mutex& writersMutex() {
    static std::mutex m;
    return m;
}

std::vector<Pager*>& writers() {
    static std::vector<Pager*> pagers;
    return pagers;
}

void enlist(Pager* p) {
    std::lock_guard<std::mutex> lock(writersMutex());
    writers().push_back(p);
}

void delist(Pager* p) {
    std::lock_guard<std::mutex> lock(writersMutex());
    auto& v = writers();
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// Writers of the process that hold the exclusive lock between calls; a
// reader's view looks for them only when there are any.
std::atomic<int> lockingWriters{0};

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

std::string Pager::journalPath(const std::string& databasePath) { return databasePath + "-journal"; }

Pager::Pager(const std::string& path, const std::string& password, Mode mode, FileIo& io)
    : path_(path), mode_(mode), io_(io), locks_(path), journal_(io, journalPath(path)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Error(ErrorCode::NotADatabase, quoted(path) + " is a folder, not a database file");
    fd_ = io_.open(path.c_str(), (mode == Mode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd_ < 0 && mode == Mode::ReadWrite && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A file that cannot be written still opens for reading; only an
        // attempt to write to it is refused.
        fd_ = io_.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
        mode_ = Mode::ReadOnly;
        readOnlyFile_ = true;
    }
    if (fd_ < 0) {
        if (errno == ENOENT) throw Error(ErrorCode::NotFound, "the database file " + quoted(path) + " does not exist");
        throw Error(ErrorCode::Io, "cannot open " + quoted(path) + ": " + systemReason());
    }
    locks_.attach(fd_);
    struct stat opened {};
    if (::fstat(fd_, &opened) == 0) {
        device_ = static_cast<std::uint64_t>(opened.st_dev);
        inode_ = static_cast<std::uint64_t>(opened.st_ino);
    }
    budget_.join(*this);
    try {
        ReadView view(*this);
        verifyDatabasePassword(header_, password);
        codec_ = makePageCodec(format(), header_.page, password);
    } catch (...) {
        io_.close(fd_);
        throw;
    }
}

Pager::~Pager() {
    if (writing()) dropGroup();
    if (reserved_) {
        delist(this);
        // The journal of a writer that closes in good order no longer counts.
        if (state_ != State::Failed) journal_.closeAndRemove();
        // Released by name rather than by closing: a process forked from
        // another thread holds this open description, and its locks, until
        // it starts its program, and would keep the next writer out.
        locks_.releaseReserved();
    }
    if (fd_ >= 0) io_.close(fd_);
}

std::string Pager::codecName() const { return codec_ ? codec_->name() : "none"; }

void Pager::beginView() {
    if (reserved_ || viewDepth_++ > 0) return;
    try {
        commitWritersOf(*this);
        locks_.acquireShared();
    } catch (...) {
        --viewDepth_;
        throw;
    }
    try {
        recoverIfHot();
        refresh();
    } catch (...) {
        --viewDepth_;
        locks_.releaseShared();
        throw;
    }
}

void Pager::endView() {
    if (reserved_ || viewDepth_ == 0) return;
    if (--viewDepth_ == 0) locks_.releaseShared();
}

void Pager::refresh() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error(ErrorCode::Io, "cannot examine " + quoted(path_) + ": " + systemReason());
    Bytes first(4096, 0);
    ssize_t got = io_.pread(fd_, first.data(), first.size(), 0);
    if (got < 0) throw Error(ErrorCode::Io, "cannot read " + quoted(path_) + ": " + systemReason());
    first.resize(static_cast<std::size_t>(got));
    DatabaseHeader fresh = parseHeader(first);
    if (header_.format && fresh.format != header_.format)
        throw Error(ErrorCode::Corrupt, "the database changed its format while open");
    header_ = std::move(fresh);
    pageCount_ = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) / pageSize());
    cache_.clear();
    lru_.clear();
    ++lockEpoch_;
}

// Called with the shared lock held. A journal whose writer is gone (no one
// holds the reserved lock) is put right before anything is read: a group it
// interrupted is undone, and a journal that no longer counts is removed.
void Pager::recoverIfHot() {
    const std::string jpath = journalPath(path_);
    if (::access(jpath.c_str(), F_OK) != 0 || locks_.reservedElsewhere()) return;
    const bool ownWritable = mode_ == Mode::ReadWrite;
    int fd = ownWritable ? fd_ : io_.open(path_.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        if (!readJournal(io_, jpath)) return;
        throw Error(ErrorCode::Io, "an interrupted write to " + quoted(path_) +
                                       " must be undone, but the file cannot be opened for writing: " + systemReason());
    }
    FileLocks rw(path_);
    rw.attach(fd);
    locks_.releaseShared();
    auto done = [&] {
        if (!ownWritable) io_.close(fd);
        locks_.acquireShared();
    };
    try {
        // Another reader may be at it already; then it is done by the time
        // the shared lock is had again.
        if (rw.tryReserve()) {
            try {
                undoLeftJournal(fd, rw);
            } catch (...) {
                rw.releaseReserved();
                throw;
            }
            rw.releaseReserved();
        }
    } catch (...) {
        done();
        throw;
    }
    done();
}

// With the reserved lock held, so that no writer starts meanwhile: undoes
// the group of the journal a dead writer left, under the exclusive lock so
// that no reader reads meanwhile, and removes the journal.
void Pager::undoLeftJournal(int fd, FileLocks& locks) {
    const std::string jpath = journalPath(path_);
    if (std::optional<Journal> left = readJournal(io_, jpath)) {
        locks.acquireExclusive();
        try {
            recover(io_, fd, path_, *left);
        } catch (...) {
            locks.releaseExclusive();
            throw;
        }
        locks.releaseExclusive();
    }
    io_.unlink(jpath.c_str());
}

// The reserved lock makes this pager the file's only writer until it closes.
// A journal found now was left by a writer that died (it held the lock),
// and is undone before this writer builds on the file.
void Pager::takeWriteLock() {
    if (!locks_.tryReserve())
        throw Error(ErrorCode::InUse,
                    "the database " + quoted(path_) + " is in use: another program or connection is writing to it");
    reserved_ = true;
    enlist(this);
    try {
        if (::access(journalPath(path_).c_str(), F_OK) == 0) undoLeftJournal(fd_, locks_);
        refresh();
    } catch (...) {
        delist(this);
        locks_.releaseReserved();
        reserved_ = false;
        throw;
    }
}

// A writer of this process that holds the exclusive lock between rows would
// keep this reader waiting on its own thread until the wait ran out; its
// group is committed instead, as before a box or a dialog.
void Pager::commitWritersOf(const Pager& reader) {
    if (lockingWriters.load() == 0) return;
    std::vector<Pager*> pagers;
    {
        std::lock_guard<std::mutex> lock(writersMutex());
        pagers = writers();
    }
    for (Pager* p : pagers) {
        if (p == &reader || !p->exclusive_ || p->undo_.open() || !p->sameFileAs(reader)) continue;
        // The pages a held group put into the file are not yet the file's.
        if (p->holding_) throw Error(ErrorCode::InUse, "this program is writing the file in one piece");
        p->commit();
    }
}

Bytes Pager::readRaw(std::uint32_t n) {
    if (n >= pageCount_)
        throw Error(ErrorCode::Corrupt,
                    "the database refers to page " + std::to_string(n) + ", past the end of the file");
    return readFromFile(n);
}

Bytes Pager::readFromFile(std::uint32_t n) {
    Bytes page(pageSize());
    readStored(n, 1, page.data());
    return page;
}

void Pager::readStored(std::uint32_t first, std::size_t count, std::uint8_t* into) {
    readFully(io_, fd_, into, count * pageSize(), static_cast<off_t>(first) * static_cast<off_t>(pageSize()),
              quoted(path_));
}

// A page no copy in memory stands for: neither cached nor held, staged or
// written ahead by the group.
std::uint64_t Pager::storedSize() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error(ErrorCode::Io, "cannot examine " + quoted(path_) + ": " + systemReason());
    return static_cast<std::uint64_t>(st.st_size);
}

void Pager::readStoredPage(std::uint32_t n, std::uint8_t* into) { readStored(n, 1, into); }

bool Pager::onlyInFile(std::uint32_t n) const {
    return n != 0 && n < pageCount_ && !cache_.count(n) &&
           (!writing() || (!held_.count(n) && !staged_.count(n) && !ahead_.count(n)));
}

Bytes Pager::encodeForFile(std::uint32_t n, const Bytes& decoded) const {
    if (n == 0) {
        DatabaseHeader h = header_;
        h.page = decoded;
        return maskedHeaderPage(h);
    }
    Bytes raw = decoded;
    if (codec_) codec_->encode(n, raw);
    return raw;
}

// The cache holds pages as committed; a page stored plain is the same
// decoded, so the journal can take its original from there.
PageRef Pager::storedCopy(std::uint32_t n) const {
    if (codec_ || n == 0) return nullptr;
    auto it = cache_.find(n);
    return it == cache_.end() ? nullptr : it->second.first;
}

void Pager::cacheInsert(std::uint32_t n, PageRef page) {
    auto it = cache_.find(n);
    if (it != cache_.end()) {
        it->second.first = std::move(page);
        lru_.splice(lru_.begin(), lru_, it->second.second);
        return;
    }
    lru_.push_front(n);
    cache_.emplace(n, std::make_pair(std::move(page), lru_.begin()));
    if (cache_.size() > kCacheCapacity) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
}

PageRef Pager::read(std::uint32_t n) {
    if (writing()) {
        auto h = held_.find(n);
        if (h != held_.end()) return std::make_shared<const Bytes>(h->second->heldPage(n));
        auto s = staged_.find(n);
        if (s != staged_.end()) {
            s->second.lastUse = budget_.tick();
            return s->second.page;
        }
        if (ahead_.count(n)) {
            // Not cached: the cache holds pages as committed.
            Bytes page = readFromFile(n);
            if (codec_) codec_->decode(n, page);
            return std::make_shared<const Bytes>(std::move(page));
        }
        if (n >= pageCount_ && n < stagedPageCount_)
            throw Error(ErrorCode::Usage, "a new page was read before it was written");
    }
    if (!reserved_ && viewDepth_ == 0) {
        ReadView view(*this);
        return read(n);
    }
    auto it = cache_.find(n);
    if (it != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.second);
        return it->second.first;
    }
    Bytes page;
    if (n == 0) {
        page = header_.page;
    } else {
        page = readRaw(n);
        if (codec_) codec_->decode(n, page);
    }
    auto ref = std::make_shared<const Bytes>(std::move(page));
    cacheInsert(n, ref);
    return ref;
}

void Pager::prefetch(std::span<const std::uint32_t> pages) {
    if (!reserved_ && viewDepth_ == 0) return;
    const std::size_t size = pageSize();
    std::size_t taken = 0;
    for (std::size_t i = 0; i < pages.size() && taken < kPrefetchPages;) {
        if (!onlyInFile(pages[i])) {
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pages.size() && taken + run < kPrefetchPages && pages[i + run] == pages[i] + run &&
               onlyInFile(pages[i + run]))
            ++run;
        prefetchBuffer_.resize(run * size);
        readStored(pages[i], run, prefetchBuffer_.data());
        for (std::size_t k = 0; k < run; ++k) {
            const auto at = static_cast<std::ptrdiff_t>(k * size);
            Bytes page(prefetchBuffer_.begin() + at, prefetchBuffer_.begin() + at + static_cast<std::ptrdiff_t>(size));
            if (codec_) codec_->decode(pages[i] + static_cast<std::uint32_t>(k), page);
            cacheInsert(pages[i] + static_cast<std::uint32_t>(k), std::make_shared<const Bytes>(std::move(page)));
        }
        taken += run;
        i += run;
    }
}

ByteSpan Pager::readTransient(std::uint32_t n) {
    if (!onlyInFile(n)) {
        PageRef page = read(n);
        transient_.assign(page->begin(), page->end());
        return transient_;
    }
    if (!reserved_ && viewDepth_ == 0) {
        ReadView view(*this);
        return readTransient(n);
    }
    transient_.resize(pageSize());
    readStored(n, 1, transient_.data());
    if (codec_) codec_->decode(n, transient_);
    return transient_;
}

void Pager::begin() {
    if (writing()) return;
    if (readOnlyFile_)
        throw Error(ErrorCode::ReadOnly, "the database file " + quoted(path_) + " is read-only and cannot be changed");
    if (mode_ != Mode::ReadWrite) throw Error(ErrorCode::ReadOnly, "the database was opened for reading only");
    if (state_ == State::Failed) throw Error(ErrorCode::Io, errorState_);
    if (holdLost_)
        throw Error(ErrorCode::Io,
                    "the rows to go into the file together were dropped after a failure; none is stored");
    checkState();
    if (!reserved_) takeWriteLock();
    state_ = State::Writing;
    stagedPageCount_ = pageCount_;
    groupStart_ = io_.now();
    groupRows_ = 0;
    checkState();
}

void Pager::write(std::uint32_t n, Bytes page, std::uint64_t lastUse) {
    checkState();
    if (!writing()) throw Error(ErrorCode::Usage, "a page was written outside a write group");
    if (page.size() != pageSize()) throw Error(ErrorCode::Usage, "a page of the wrong size was written");
    if (n >= stagedPageCount_) throw Error(ErrorCode::Usage, "a page past the end of the file was written");
    auto a = ahead_.find(n);
    if (a != ahead_.end() && a->second) throw Error(ErrorCode::Usage, "a sealed page was written again");
    auto it = staged_.find(n);
    if (undo_.open()) {
        if (it == staged_.end()) undo_.record(Undo{n, false, {}});
        else if (it->second.savepoint != savepointId_) undo_.record(Undo{n, true, it->second});
    }
    Staged fresh{std::make_shared<const Bytes>(std::move(page)), undo_.open() ? savepointId_ : 0,
                 lastUse ? lastUse : budget_.tick()};
    if (it == staged_.end()) staged_.emplace(n, std::move(fresh));
    else it->second = std::move(fresh);
}

void Pager::seal(std::uint32_t n) {
    if (writing() && n >= pageCount_ && staged_.count(n)) sealed_.push_back(n);
}

std::uint32_t Pager::appendPage() {
    if (!writing()) throw Error(ErrorCode::Usage, "a page was added outside a write group");
    const std::uint64_t limit = sizeLimit_ ? sizeLimit_ : format().maxFileSize;
    if ((static_cast<std::uint64_t>(stagedPageCount_) + 1) * pageSize() > limit) {
        const std::uint64_t gigabyte = std::uint64_t{1} << 30;
        throw Error(ErrorCode::Full, "the database would exceed the " +
                                         (limit % gigabyte == 0 ? std::to_string(limit / gigabyte) + " GB"
                                                                : std::to_string(limit) + " bytes") +
                                         " that Access allows");
    }
    return stagedPageCount_++;
}

void Pager::savepoint() {
    if (!writing()) throw Error(ErrorCode::Usage, "a savepoint needs a write group");
    if (undo_.open()) throw Error(ErrorCode::Usage, "savepoints do not nest");
    undo_.begin();
    ++savepointId_;
    savepointPageCount_ = stagedPageCount_;
    savepointRows_ = groupRows_;
    savepointSealed_ = sealed_.size();
    for (GroupMember* m : members_) m->savepoint();
}

void Pager::releaseSavepoint() {
    if (!undo_.open()) return;
    undo_.release();
    for (GroupMember* m : members_) m->releaseSavepoint();
    if (sealed_.size() >= kWriteAheadBatch) writeAhead();
}

void Pager::rollbackToSavepoint() {
    if (!undo_.open()) return;
    for (GroupMember* m : members_) m->rollbackToSavepoint();
    undo_.rollback([&](const Undo& u) {
        if (u.wasStaged) staged_[u.page] = u.prior;
        else staged_.erase(u.page);
    });
    stagedPageCount_ = savepointPageCount_;
    groupRows_ = savepointRows_;
    sealed_.resize(savepointSealed_);
}

void Pager::join(GroupMember& member) {
    members_.push_back(&member);
    // A member that joins in the middle of a row takes part in its savepoint.
    if (undo_.open()) member.savepoint();
}

void Pager::leave(GroupMember& member) {
    members_.erase(std::remove(members_.begin(), members_.end(), &member), members_.end());
    for (auto it = held_.begin(); it != held_.end();) it = it->second == &member ? held_.erase(it) : std::next(it);
}

void Pager::hold(std::uint32_t n, GroupMember& member) { held_[n] = &member; }

void Pager::unhold(std::uint32_t n) { held_.erase(n); }

void Pager::settle() {
    if (!writing() || undo_.open()) return;
    for (GroupMember* m : members_) m->settle();
}

std::size_t Pager::groupPageCount() const {
    std::size_t pages = staged_.size();
    for (const GroupMember* m : members_) pages += m->heldPageCount();
    return pages;
}

void Pager::commitIfDue() {
    if (!writing()) return;
    // Every page the group holds or wrote may need its original journaled.
    const std::uint64_t journal = (journaled_.size() + groupPageCount()) * static_cast<std::uint64_t>(pageSize());
    if (!holding_ && (io_.now() - groupStart_ >= kGroupTime || journal >= kGroupJournalBytes)) {
        commit();
        return;
    }
    relieveMemory();
}

void Pager::relieveMemory() {
    if (!writing() || undo_.open()) return;
    budget_.relieveIfOver();
}

std::size_t Pager::memoryUse() const { return staged_.size() * (pageSize() + kStagedOverhead); }

// Every page the group holds is changed: it leaves memory only for the file.
void Pager::listUses(MemoryBudget::Kind kind, std::vector<MemoryBudget::Use>& out) const {
    if (kind == MemoryBudget::Kind::Unchanged || undo_.open()) return;
    for (const auto& [n, s] : staged_)
        if (n != 0) out.push_back(MemoryBudget::Use{s.lastUse, pageSize() + kStagedOverhead});
}

// The header page stays: the pager keeps its own copy of it, which the
// commit takes from the staged page.
void Pager::releaseBefore(std::uint64_t cut, MemoryBudget::Kind kind) {
    if (!writing() || undo_.open() || kind == MemoryBudget::Kind::Unchanged) return;
    std::vector<std::uint32_t> pages;
    for (const auto& [n, s] : staged_)
        if (n != 0 && s.lastUse < cut) pages.push_back(n);
    if (!pages.empty()) putAhead(std::move(pages), false);
}

std::string Pager::lostRows() const {
    if (groupRows_ == 0) return "the changes since the last save were not saved";
    return "the " + std::to_string(groupRows_) + (groupRows_ == 1 ? " row" : " rows") +
           " added since the last save were not saved";
}

void Pager::takeExclusiveLock() {
    if (exclusive_) return;
    locks_.acquireExclusive();
    exclusive_ = true;
    ++lockingWriters;
}

void Pager::releaseExclusiveLock() {
    if (!exclusive_) return;
    locks_.releaseExclusive();
    exclusive_ = false;
    --lockingWriters;
}

// Puts the file back as the last commit left it, from the group's journal;
// when that fails, only the journal holds the good originals.
void Pager::dropGroup() {
    std::string undoFailure;
    if (state_ == State::InFile) {
        try {
            undoFileWrites();
        } catch (const std::exception& e) {
            undoFailure = "an earlier write to " + quoted(path_) + " failed and could not be undone (" + e.what() +
                          "); the database must be closed and opened again";
        }
    } else if (journal_.started()) {
        try {
            journal_.invalidate();
        } catch (const Error&) {}
    }
    releaseExclusiveLock();
    stagedPageCount_ = pageCount_;
    undo_.release();
    if (recorder_) recorder_->groupEnded(false);
    clearGroup();
    holdLost_ = holding_;
    if (!undoFailure.empty()) enterErrorState(std::move(undoFailure));
    for (GroupMember* m : members_) m->forget();
    ++lockEpoch_;
}

void Pager::rollback() {
    if (writing()) dropGroup();
}

void Pager::holdUntilCommit() {
    begin();
    holding_ = true;
}

bool Pager::releaseHold() {
    const bool whole = !holdLost_;
    holding_ = holdLost_ = false;
    return whole;
}

void Pager::failGroup(const std::exception_ptr& cause) {
    // A failure deep inside the group's work may be reported on the way out
    // by each level it passes: the group is dropped once.
    if (!writing()) std::rethrow_exception(cause);
    const std::string lost = lostRows();
    const bool touched = state_ == State::InFile;
    dropGroup();
    if (state_ == State::Failed) throw Error(ErrorCode::Io, lost + ": " + errorState_);
    try {
        std::rethrow_exception(cause);
    } catch (const Error& e) {
        throw Error(touched ? ErrorCode::Io : e.code(), lost + ": " + e.what());
    } catch (const std::exception& e) {
        throw Error(ErrorCode::Io, lost + ": " + e.what());
    }
}

PageSums Pager::newSums(std::uint32_t n, const Bytes& page) const {
    // Pages stored plain need no copy to be summed.
    return codec_ || n == 0 ? pageSums(encodeForFile(n, page)) : pageSums(page);
}

void Pager::openJournal() {
    // The journal is made at the first write and kept until the pager
    // closes; until something is written, nothing lies beside the file.
    if (journal_.isOpen()) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error(ErrorCode::Io, "cannot examine " + quoted(path_) + ": " + systemReason());
    journal_.open(st.st_mode & 0666, synchronous_);
}

void Pager::startJournal() {
    openJournal();
    if (!journal_.started())
        journal_.start(static_cast<std::uint32_t>(pageSize()), static_cast<std::uint64_t>(pageCount_) * pageSize());
}

// One segment listing `pages` with their staged content. The first segment
// of a group is flushed before anything of the group reaches the file, and
// so is any that gives an original.
void Pager::journalPages(const std::vector<std::uint32_t>& pages, std::uint64_t newSize, bool sync) {
    if (recorder_) recorder_->runStarts(static_cast<std::uint64_t>(pageCount_) * pageSize(), pageSize());
    startJournal();
    sync = sync || !journal_.started();
    journal_.beginSegment(static_cast<std::uint32_t>(pages.size()), newSize);
    for (std::uint32_t n : pages) {
        const PageSums sum = newSums(n, *staged_.at(n).page);
        if (recorder_) recorder_->listed(n, sum.page);
        if (n >= pageCount_ || journaled_.count(n)) {
            journal_.add(n, sum, nullptr);
            continue;
        }
        sync = true;
        PageRef stored = storedCopy(n);
        if (!stored) {
            // Read as stored, into the same buffer each time.
            transient_.resize(pageSize());
            readStored(n, 1, transient_.data());
        }
        const std::uint8_t* original = stored ? stored->data() : transient_.data();
        journal_.add(n, sum, original);
        if (recorder_) recorder_->captured(n, original);
        journaled_.insert(n);
    }
    journal_.endSegment(sync && synchronous_);
}

// Writes staged pages into the file ahead of the commit, as described in the
// header. Pages over older ones wait for the exclusive lock first; a wait
// that runs out leaves the group as it was.
void Pager::putAhead(std::vector<std::uint32_t> pages, bool sealed) {
    std::sort(pages.begin(), pages.end());
    if (pages.front() < pageCount_) takeExclusiveLock();
    try {
        journalPages(pages, JournalFile::kUnknownSize, false);
        state_ = State::InFile;
        writeGroup(pages, false);
        if (sealed) {
            const auto size = static_cast<off_t>(pageSize());
            io_.startWriteback(fd_, static_cast<off_t>(pages.front()) * size,
                               static_cast<off_t>(pages.back() - pages.front() + 1) * size);
        }
        for (std::uint32_t n : pages) {
            ahead_[n] = sealed;
            staged_.erase(n);
        }
    } catch (...) {
        failGroup(std::current_exception());
    }
}

void Pager::writeAhead() {
    std::sort(sealed_.begin(), sealed_.end());
    sealed_.erase(std::unique(sealed_.begin(), sealed_.end()), sealed_.end());
    std::vector<std::uint32_t> pages = std::move(sealed_);
    sealed_.clear();
    std::erase_if(pages, [&](std::uint32_t n) { return !staged_.count(n); });
    if (!pages.empty()) putAhead(std::move(pages), true);
}

void Pager::writeGroup(const std::vector<std::uint32_t>& pages, bool flush) {
    const std::size_t size = pageSize();
    // Pages that follow each other go out in one call, straight from where
    // they are staged; only encoded pages need a copy, kept in `encoded`.
    std::vector<Bytes> encoded;
    encoded.reserve(kWriteRun);
    std::vector<iovec> run;
    std::uint32_t first = 0;
    auto flushRun = [&] {
        if (run.empty()) return;
        writeFully(io_, fd_, run, static_cast<off_t>(first) * static_cast<off_t>(size), quoted(path_));
        run.clear();
        encoded.clear();
    };
    for (std::uint32_t n : pages) {
        if (!run.empty() && (n != first + run.size() || run.size() == kWriteRun)) flushRun();
        if (run.empty()) first = n;
        const Bytes* page = staged_.at(n).page.get();
        if (codec_ || n == 0) page = &encoded.emplace_back(encodeForFile(n, *page));
        run.push_back(iovec{const_cast<std::uint8_t*>(page->data()), size});
    }
    flushRun();
    if (flush && synchronous_ && io_.sync(fd_) != 0)
        throw Error(ErrorCode::Io, "cannot flush " + quoted(path_) + ": " + systemReason());
}

void Pager::undoFileWrites() {
    std::optional<Journal> journal = readJournal(io_, journal_.path());
    if (!journal) throw Error(ErrorCode::Io, "the journal " + quoted(journal_.path()) + " cannot be read back");
    recover(io_, fd_, path_, *journal, Interrupted::ByAFailedCommit);
    journal_.invalidate();
}

void Pager::commit() {
    // A held group waits for its holder to let go (see pager.h).
    if (!writing() || holding_) return;
    if (undo_.open()) throw Error(ErrorCode::Usage, "a row is still being staged");
    try {
        for (GroupMember* m : members_) m->stage();
        for (std::uint32_t n = pageCount_; n < stagedPageCount_; ++n)
            if (!staged_.count(n) && !ahead_.count(n)) throw Error(ErrorCode::Usage, "a new page was never written");
    } catch (...) {
        failGroup(std::current_exception());
    }
    std::vector<std::uint32_t> pages;
    pages.reserve(staged_.size());
    for (const auto& [n, s] : staged_) pages.push_back(n);
    std::sort(pages.begin(), pages.end());
    if (!pages.empty() || state_ == State::InFile) {
        try {
            journalPages(pages, static_cast<std::uint64_t>(stagedPageCount_) * pageSize(), true);
        } catch (...) {
            failGroup(std::current_exception());
        }
        // Readers in a view keep the group waiting; it stays staged.
        takeExclusiveLock();
        overwriteJournaled([&] { writeGroup(pages, true); });
    }
    finishCommit(pages);
}

void Pager::overwriteJournaled(const std::function<void()>& write) {
    try {
        state_ = State::InFile;
        write();
    } catch (...) {
        failGroup(std::current_exception());
    }
    // A journal that still counts after a failed overwrite only shows
    // that the group reached the file whole (journal.h), so a failure
    // here loses nothing.
    try {
        journal_.invalidate();
    } catch (const Error&) {}
    releaseExclusiveLock();
}

void Pager::rewind(StoredPages& pages, std::uint64_t size) {
    if (state_ != State::Writing || !staged_.empty() || !held_.empty() || undo_.open())
        throw Error(ErrorCode::Usage, "a rewind needs a group that has staged nothing");
    // Readers are waited for first: a wait that runs out leaves nothing done.
    takeExclusiveLock();
    try {
        journalRewind(pages, size);
    } catch (...) {
        failGroup(std::current_exception());
    }
    overwriteJournaled([&] { writeRewind(pages, size); });
    clearGroup();
    refresh();
}

// One segment: each page given with the checksum of its new content and
// the file's page as original, then each page past `size` with its own
// content as both, since it is cut rather than rewritten.
void Pager::journalRewind(StoredPages& pages, std::uint64_t size) {
    const auto keep = static_cast<std::uint32_t>(std::min<std::uint64_t>(size / pageSize(), pageCount_));
    startJournal();
    journal_.beginSegment(static_cast<std::uint32_t>(pages.count() + (pageCount_ - keep)), size);
    Bytes given(pageSize());
    transient_.resize(pageSize());
    for (std::size_t i = 0; i < pages.count(); ++i) {
        const std::uint32_t n = pages.page(i);
        if (n >= keep) throw Error(ErrorCode::Usage, "a page past the new end of the file was given back");
        pages.read(i, given.data());
        readStored(n, 1, transient_.data());
        journal_.add(n, pageSums(given), transient_.data());
    }
    for (std::uint32_t n = keep; n < pageCount_; ++n) {
        readStored(n, 1, transient_.data());
        journal_.add(n, pageSums(transient_), transient_.data());
    }
    journal_.endSegment(synchronous_);
}

void Pager::writeRewind(StoredPages& pages, std::uint64_t size) {
    Bytes given(pageSize());
    for (std::size_t i = 0; i < pages.count(); ++i) {
        pages.read(i, given.data());
        writeFully(io_, fd_, given.data(), given.size(),
                   static_cast<off_t>(pages.page(i)) * static_cast<off_t>(pageSize()), quoted(path_));
    }
    if (io_.truncate(fd_, static_cast<off_t>(size)) != 0)
        throw Error(ErrorCode::Io, "cannot set the size of " + quoted(path_) + ": " + systemReason());
    if (synchronous_ && io_.sync(fd_) != 0)
        throw Error(ErrorCode::Io, "cannot flush " + quoted(path_) + ": " + systemReason());
}

void Pager::finishCommit(const std::vector<std::uint32_t>& pages) {
    for (std::uint32_t n : pages) {
        const PageRef& page = staged_.at(n).page;
        if (n == 0) header_.page = *page;
        cacheInsert(n, page);
    }
    // What the cache holds of a page put into the file ahead is its original.
    for (const auto& [n, sealed] : ahead_) {
        auto it = cache_.find(n);
        if (it == cache_.end()) continue;
        lru_.erase(it->second.second);
        cache_.erase(it);
    }
    pageCount_ = stagedPageCount_;
    if (recorder_) recorder_->groupEnded(true);
    clearGroup();
    for (GroupMember* m : members_) m->committed();
}

// What a group leaves behind when it ends, committed or dropped.
void Pager::clearGroup() {
    state_ = State::Idle;
    staged_.clear();
    held_.clear();
    ahead_.clear();
    journaled_.clear();
    sealed_.clear();
    checkState();
}

void Pager::enterErrorState(std::string reason) {
    JET_ASSERT(!writing());
    state_ = State::Failed;
    errorState_ = std::move(reason);
    checkState();
}

void Pager::checkState() const {
    [[maybe_unused]] const bool groupEmpty =
        staged_.empty() && held_.empty() && ahead_.empty() && journaled_.empty() && sealed_.empty() && !undo_.open();
    switch (state_) {
        case State::Idle: JET_ASSERT(groupEmpty && !exclusive_ && errorState_.empty()); break;
        case State::Writing: JET_ASSERT(reserved_ && ahead_.empty() && !exclusive_ && errorState_.empty()); break;
        case State::InFile: JET_ASSERT(reserved_ && journal_.started() && errorState_.empty()); break;
        case State::Failed: JET_ASSERT(groupEmpty && !exclusive_ && !errorState_.empty()); break;
    }
}

void Pager::commitAll() {
    std::vector<Pager*> pagers;
    {
        std::lock_guard<std::mutex> lock(writersMutex());
        pagers = writers();
    }
    std::exception_ptr first;
    for (Pager* p : pagers) {
        try {
            p->commit();
            // Nothing lies beside the file while the user looks at it; the
            // next commit makes the journal again.
            if (p->state_ == State::Idle) p->journal_.closeAndRemove();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace jet
