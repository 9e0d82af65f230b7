/*
 * Opens a database file and serves its decoded pages, putting back a journal left by a dead writer
 * before anything is read. Reads look first at the open write group's staged pages, then at a
 * cache of recently read pages, then at the file. begin() takes an exclusive lock that the pager
 * keeps, undoes any journal found, and reloads size and header. commit() saves the stored bytes of
 * every page it overwrites in a journal, then writes the group and removes the journal; a failed
 * write puts the journal back first.
 */
#include "jet/pager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/journal.h"

namespace jet {

namespace {

// Reads errno when called, so it must come right after the failing system call.
std::string sysError(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// Open-file-description locks conflict between two opens of the same file
// even inside one process, and closing another descriptor of the file does
// not drop them, unlike classic POSIX record locks.
bool tryExclusiveLock(int fd) {
    // A start and length of 0 cover the whole file however far it grows; F_OFD_SETLK does not
    // wait, so a lock held elsewhere makes this return false at once.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Loops because pwrite may write fewer bytes than asked; EINTR retries at the same offset, and any
// other error throws with part of the data possibly written.
void pwriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset, const std::string& path) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorCode::Io, sysError("cannot write", path));
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string Pager::journalPath(const std::string& databasePath) { return databasePath + "-journal"; }

Pager::Pager(const std::string& path, const std::string& password, Mode mode) : path_(path), mode_(mode) {
    struct stat st {};
    // Refused up front because opening a folder read-only would succeed.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Error(ErrorCode::NotADatabase, "\"" + path + "\" is a folder, not a database file");
    // Runs before fd_ exists, so a dead writer's group is undone before the header below is read.
    recoverJournal();
    fd_ = ::open(path.c_str(), (mode == Mode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0 && mode == Mode::ReadWrite && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A file that cannot be written still opens for reading; only an
        // attempt to write to it is refused.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // readOnlyFile_ lets begin() blame the file itself rather than the mode asked for.
        mode_ = Mode::ReadOnly;
        readOnlyFile_ = true;
    }
    if (fd_ < 0) {
        if (errno == ENOENT) throw Error(ErrorCode::NotFound, "the database file \"" + path + "\" does not exist");
        throw Error(ErrorCode::Io, sysError("cannot open", path));
    }
    try {
        if (::fstat(fd_, &st) != 0) throw Error(ErrorCode::Io, sysError("cannot examine", path));
        // Only the first 4096 bytes are read; a shorter file gives parseHeader a shorter buffer to
        // judge.
        Bytes first(4096, 0);
        ssize_t got = ::pread(fd_, first.data(), first.size(), 0);
        if (got < 0) throw Error(ErrorCode::Io, sysError("cannot read", path));
        first.resize(static_cast<std::size_t>(got));
        header_ = parseHeader(first);
        auto size = static_cast<std::uint64_t>(st.st_size);
        // A trailing partial page is not counted: 10000 bytes with 4096-byte pages gives 2 pages.
        pageCount_ = static_cast<std::uint32_t>(size / pageSize());
        verifyDatabasePassword(header_, password);
        codec_ = makePageCodec(format(), header_.page, password);
    } catch (...) {
        ::close(fd_);
        // A constructor that throws runs no destructor, so the descriptor is closed here before
        // rethrowing.
        throw;
    }
}

Pager::~Pager() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Pager::codecName() const { return codec_ ? codec_->name() : "none"; }

// A journal left beside the file means a writer stopped in the middle of a
// commit. Unless that writer is still alive (it holds the lock), the pages
// it saved are put back before anything reads the file.
void Pager::recoverJournal() {
    std::string jpath = journalPath(path_);
    // No journal is the common case and costs only this check.
    if (::access(jpath.c_str(), F_OK) != 0) return;
    // Opened for writing even by a read-only pager, because undoing a group writes the file.
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // A database file that is gone leaves nothing to undo; the constructor's own open then
        // reports it missing.
        if (errno == ENOENT) return;
        throw Error(ErrorCode::Io, "an interrupted write to \"" + path_ +
                                       "\" must be undone, but the file cannot be opened for writing: " + std::strerror(errno));
    }
    // The lock sits on this descriptor only, so closing it afterwards releases it.
    if (!tryExclusiveLock(fd)) {
        ::close(fd);
        return;  // the writer is alive and will finish or undo its own group
    }
    // applyJournal works on fd_, so the recovery descriptor is swapped in; fd_ is still -1 here,
    // and every path swaps it back.
    std::swap(fd, fd_);
    try {
        applyJournal(jpath);
    } catch (...) {
        std::swap(fd, fd_);
        ::close(fd);
        throw;
    }
    std::swap(fd, fd_);
    ::close(fd);
}

void Pager::applyJournal(const std::string& jpath) {
    // A journal that yields no value is removed without touching the file.
    std::optional<Journal> j = readJournalFile(jpath);
    if (j) {
        // Originals are written back as stored, with no codec; the truncate then drops any pages
        // the group appended.
        for (const JournalEntry& e : j->entries)
            pwriteAll(fd_, e.raw.data(), e.raw.size(), static_cast<off_t>(e.page) * static_cast<off_t>(j->pageSize), path_);
        if (::ftruncate(fd_, static_cast<off_t>(j->originalSize)) != 0)
            throw Error(ErrorCode::Io, sysError("cannot restore the size of", path_));
        // The file is flushed before the journal is removed, so a power cut cannot lose both the
        // restore and the journal.
        if (::fsync(fd_) != 0) throw Error(ErrorCode::Io, sysError("cannot flush", path_));
    }
    ::unlink(jpath.c_str());
}

void Pager::acquireWriteLock() {
    // Once taken the lock is kept, so later groups skip the lock and the journal check.
    if (locked_) return;
    // Fails with InUse whenever another open of the file holds the lock, even another Pager in
    // this process.
    if (!tryExclusiveLock(fd_))
        throw Error(ErrorCode::InUse, "the database \"" + path_ + "\" is in use: another program or connection is writing to it");
    locked_ = true;
    // Until now other writers could change the file: a writer that died
    // half way may have left a journal, and pages read before may be out of
    // date. From here on only this pager writes, so its view stays true.
    if (::access(journalPath(path_).c_str(), F_OK) == 0) applyJournal(journalPath(path_));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error(ErrorCode::Io, sysError("cannot examine", path_));
    // readRaw checks against pageCount_, so the count must be fresh before page 0 is read below.
    pageCount_ = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) / pageSize());
    cache_.clear();
    lru_.clear();
    Bytes first = readRaw(0);
    DatabaseHeader fresh = parseHeader(first);
    // Only the format must stay the same; the rest of the header is taken as it now is.
    if (fresh.format != header_.format) throw Error(ErrorCode::Corrupt, "the database changed its format while open");
    header_ = std::move(fresh);
    // Tells callers that what they read before may be out of date.
    ++lockEpoch_;
}

Bytes Pager::readRaw(std::uint32_t n) const {
    if (n >= pageCount_)
        throw Error(ErrorCode::Corrupt, "the database refers to page " + std::to_string(n) + ", past the end of the file");
    Bytes page(pageSize());
    auto off = static_cast<off_t>(n) * static_cast<off_t>(pageSize());
    std::size_t done = 0;
    while (done < page.size()) {
        ssize_t got = ::pread(fd_, page.data() + done, page.size() - done, off + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorCode::Io, sysError("cannot read", path_));
        }
        // End of file inside a page that pageCount_ said fits, as when the file was cut after the
        // count was taken.
        if (got == 0) throw Error(ErrorCode::Corrupt, "the database file ends in the middle of a page");
        done += static_cast<std::size_t>(got);
    }
    return page;
}

void Pager::writeRaw(std::uint32_t n, const Bytes& raw) {
    pwriteAll(fd_, raw.data(), raw.size(), static_cast<off_t>(n) * static_cast<off_t>(pageSize()), path_);
}

Bytes Pager::encodeForFile(std::uint32_t n, const Bytes& decoded) const {
    // Page 0 holds the header, so it is stored through maskedHeaderPage with the header's other
    // fields, not through the codec.
    if (n == 0) {
        DatabaseHeader h = header_;
        h.page = decoded;
        return maskedHeaderPage(h);
    }
    Bytes raw = decoded;
    if (codec_) codec_->encode(n, raw);
    return raw;
}

PageRef Pager::read(std::uint32_t n) {
    // Staged pages come first, so code inside a group sees its own writes.
    if (writing_) {
        auto s = staged_.find(n);
        if (s != staged_.end()) return s->second;
        // A page from appendPage that has no content yet is refused instead of being read past the
        // end of the file.
        if (n >= pageCount_ && n < stagedPageCount_)
            throw Error(ErrorCode::Usage, "a new page was read before it was written");
    }
    auto it = cache_.find(n);
    if (it != cache_.end()) {
        // splice marks the page most recently used without invalidating the iterator kept in
        // cache_.
        lru_.splice(lru_.begin(), lru_, it->second.second);
        return it->second.first;
    }
    Bytes page;
    if (n == 0) {
        // Page 0 comes from the parsed header, which keeps it decoded.
        page = header_.page;
    } else {
        page = readRaw(n);
        if (codec_) codec_->decode(n, page);
    }
    auto ref = std::make_shared<const Bytes>(std::move(page));
    lru_.push_front(n);
    cache_.emplace(n, std::make_pair(ref, lru_.begin()));
    // At most 256 pages stay cached; the least recently used, at the list's back, is evicted.
    if (cache_.size() > kCacheCapacity) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
    return ref;
}

void Pager::begin() {
    // Checked before the mode so the message names the file's own restriction.
    if (readOnlyFile_) throw Error(ErrorCode::ReadOnly, "the database file \"" + path_ + "\" is read-only and cannot be changed");
    if (mode_ != Mode::ReadWrite) throw Error(ErrorCode::ReadOnly, "the database was opened for reading only");
    if (writing_) throw Error(ErrorCode::Usage, "a write group is already open");
    // The lock comes first, so a refused lock leaves no group open.
    acquireWriteLock();
    writing_ = true;
    stagedPageCount_ = pageCount_;
    staged_.clear();
}

void Pager::write(std::uint32_t n, Bytes page) {
    if (!writing_) throw Error(ErrorCode::Usage, "a page was written outside a write group");
    if (page.size() != pageSize()) throw Error(ErrorCode::Usage, "a page of the wrong size was written");
    // A new page must first get its number from appendPage.
    if (n >= stagedPageCount_) throw Error(ErrorCode::Usage, "a page past the end of the file was written");
    staged_[n] = std::make_shared<const Bytes>(std::move(page));
}

std::uint32_t Pager::appendPage() {
    if (!writing_) throw Error(ErrorCode::Usage, "a page was added outside a write group");
    // Stops at UINT32_MAX >> 8, that is 16777215 pages.
    if (stagedPageCount_ == UINT32_MAX >> 8) throw Error(ErrorCode::Unsupported, "the database has reached its largest size");
    // Returns the old count as the new page number: with 10 pages it returns 10 and the count
    // becomes 11.
    return stagedPageCount_++;
}

void Pager::rollback() {
    // The file is untouched before commit and staged pages never enter the cache, so forgetting
    // them is enough.
    writing_ = false;
    staged_.clear();
    stagedPageCount_ = pageCount_;
}

void Pager::commit() {
    if (!writing_) throw Error(ErrorCode::Usage, "there is no write group to commit");
    // pageCount_ takes stagedPageCount_ at the end, so an unwritten new page would leave the count
    // past what the file holds.
    for (std::uint32_t n = pageCount_; n < stagedPageCount_; ++n)
        if (!staged_.count(n)) throw Error(ErrorCode::Usage, "a new page was never written");

    Journal journal;
    journal.pageSize = static_cast<std::uint32_t>(pageSize());
    // Taken from the page count, not the file size, so recovery also cuts any trailing partial
    // page: 3 pages of 4096 bytes give 12288.
    journal.originalSize = static_cast<std::uint64_t>(pageCount_) * pageSize();
    for (const auto& [n, page] : staged_)
        if (n < pageCount_) journal.entries.push_back(JournalEntry{n, readRaw(n)});
    const std::string jpath = journalPath(path_);
    // The journal is in place, and flushed when synchronous_, before any page of the file changes.
    writeJournalFile(jpath, journal, synchronous_);

    try {
        // Pages go in no set order, which the journal allows because it covers all of them.
        for (const auto& [n, page] : staged_) writeRaw(n, encodeForFile(n, *page));
        if (synchronous_ && ::fdatasync(fd_) != 0) throw Error(ErrorCode::Io, sysError("cannot flush", path_));
    } catch (...) {
        // Put the file back as it was; if even that fails the journal stays
        // for the next open.
        try {
            // Restores and removes the journal; its own errors are dropped so that the first error
            // is the one thrown.
            applyJournal(jpath);
        } catch (...) {
        }
        rollback();
        throw;
    }
    ::unlink(jpath.c_str());

    // Cached copies are replaced with the committed content; pages not cached are not added.
    for (const auto& [n, page] : staged_) {
        auto it = cache_.find(n);
        if (it != cache_.end()) it->second.first = page;
        if (n == 0) header_.page = *page;
    }
    // The count grows only after the file and the journal are done.
    pageCount_ = stagedPageCount_;
    writing_ = false;
    staged_.clear();
}

}  // namespace jet
