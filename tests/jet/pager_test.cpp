// Write groups against a disk that fails or loses power at every step of a
// commit: the file keeps every group committed before, and no part of any
// other, in each format generation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>

#include "jet/database.h"
#include "jet/integrity_check.h"
#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"

namespace {

using jet::Bytes;
using jet::Value;

// Rows of 89 text columns fill a page each, so a few hundred of them seal
// enough pages to be written ahead of their commit.
struct Sample {
    const char* file;
    std::size_t textLength;
};
const Sample kSamples[] = {
    {"jet/V1997/testV1997.mdb", 18}, {"jet/V2003/testV2003.mdb", 40}, {"jet/V2010/testV2010.accdb", 40}};
constexpr char kTable[] = "Table2";
constexpr std::size_t kFirstGroup = 5;
constexpr std::size_t kSecondGroup = 600;

std::vector<Value> wideRow(std::size_t columns, std::size_t length, std::size_t n) {
    std::vector<Value> row(columns);
    for (std::size_t k = 0; k < columns; ++k)
        row[k] = Value(std::string(length, static_cast<char>('a' + (n + k) % 26)));
    row[0] = Value("row " + std::to_string(n));
    return row;
}

void insertRows(jet::Database& db, std::size_t from, std::size_t count, std::size_t length) {
    auto table = db.openTable(kTable);
    jet::TableWriter& writer = db.writer(*table);
    for (std::size_t n = from; n < from + count; ++n) writer.insert(wideRow(writer.def().columns.size(), length, n));
}

// The row names of the table, and whether the file is sound, as a fresh
// open finds them; that open also puts right what an interrupted commit left.
struct Outcome {
    std::vector<std::string> names;
    std::vector<std::string> problems;
};

Outcome reopen(const std::string& path) {
    jet::Database db(path, "");
    Outcome o;
    for (const auto& row : testsupport::readTableRows(path, "", kTable)) o.names.push_back(row[0].as<std::string>());
    o.problems = jet::checkDatabase(db).problems;
    return o;
}

std::vector<std::string> namesUpTo(const std::vector<std::string>& before, std::size_t rows) {
    std::vector<std::string> names = before;
    for (std::size_t n = 0; n < rows; ++n) names.push_back("row " + std::to_string(n));
    return names;
}

// Time stands still for the fault tests, so that a group ends where the test
// commits it however slowly a loaded machine runs.
class StillClockIo : public jet::FileIo {
public:
    std::chrono::steady_clock::time_point now() override { return {}; }
};

// A disk that loses what was not flushed. Writes reach the file at once, so
// that reads see them, and are remembered with what they replaced until
// their file is flushed. When the power fails, each write not flushed stays,
// goes, or stays in part (sector by sector), at random; every later call
// fails, as the process is gone.
class PowerCutIo : public StillClockIo {
public:
    explicit PowerCutIo(unsigned seed = 1) : random_(seed) {}
    // Mutating calls (writes, flushes, truncations) so far.
    int calls() const { return calls_; }
    // The power fails just before mutating call number `at`.
    void cutBefore(int at) { cutAt_ = at; }

    int open(const char* path, int flags, mode_t mode) override {
        if (dead_) return refuse();
        return FileIo::open(path, flags, mode);
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        if (dead_) return refuse();
        return FileIo::pread(fd, buffer, size, offset);
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
        if (!step()) return -1;
        remember(fd, offset, size);
        return FileIo::pwrite(fd, buffer, size, offset);
    }
    ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) override {
        if (!step()) return -1;
        off_t at = offset;
        for (int i = 0; i < count; ++i) {
            remember(fd, at, parts[i].iov_len);
            at += static_cast<off_t>(parts[i].iov_len);
        }
        return FileIo::pwritev(fd, parts, count, offset);
    }
    // What the model keeps is durable; the real disk need not wait.
    int sync(int fd) override {
        if (!step()) return -1;
        std::erase_if(pending_, [fd](const Pending& p) { return p.fd == fd; });
        return 0;
    }
    int truncate(int fd, off_t size) override {
        if (!step()) return -1;
        remember(fd, size, static_cast<std::size_t>(std::max<off_t>(fileSize(fd) - size, 0)));
        return FileIo::truncate(fd, size);
    }
    int unlink(const char* path) override {
        if (dead_) return refuse();
        return FileIo::unlink(path);
    }

private:
    struct Pending {
        int fd;
        off_t offset;
        Bytes before;  // what the range held, as far as the file reached
        off_t sizeBefore;
    };

    static off_t fileSize(int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        return st.st_size;
    }

    int refuse() {
        errno = EIO;
        return -1;
    }

    bool step() {
        if (dead_) return refuse(), false;
        if (++calls_ != cutAt_) return true;
        powerFails();
        return refuse(), false;
    }

    void remember(int fd, off_t offset, std::size_t size) {
        Pending p{fd, offset, {}, fileSize(fd)};
        off_t stored = std::clamp<off_t>(p.sizeBefore - offset, 0, static_cast<off_t>(size));
        p.before.resize(static_cast<std::size_t>(stored));
        if (stored > 0) (void)::pread(fd, p.before.data(), p.before.size(), offset);
        pending_.push_back(std::move(p));
    }

    void powerFails() {
        constexpr std::size_t kSector = 512;
        for (auto p = pending_.rbegin(); p != pending_.rend(); ++p) {
            int fate = std::uniform_int_distribution<int>(0, 2)(random_);  // stays, goes, in part
            if (fate == 0) continue;
            for (std::size_t at = 0; at < p->before.size(); at += kSector)
                if (fate == 1 || random_() % 2)
                    (void)::pwrite(p->fd, p->before.data() + at, std::min(kSector, p->before.size() - at),
                                   p->offset + static_cast<off_t>(at));
            if (fate == 1 && fileSize(p->fd) > p->sizeBefore) (void)::ftruncate(p->fd, p->sizeBefore);
        }
        pending_.clear();
        dead_ = true;
    }

    std::mt19937 random_;
    std::vector<Pending> pending_;
    int calls_ = 0;
    int cutAt_ = -1;
    bool dead_ = false;
};

// Fails one mutating call, as a full disk (a write) or a failing drive (a
// flush) would, and works otherwise.
class FailingIo : public StillClockIo {
public:
    int calls() const { return calls_; }
    void failAt(int at) { failAt_ = at; }

    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
        if (fails(ENOSPC)) return -1;
        return FileIo::pwrite(fd, buffer, size, offset);
    }
    ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) override {
        if (fails(ENOSPC)) return -1;
        return FileIo::pwritev(fd, parts, count, offset);
    }
    int sync(int) override { return fails(EIO) ? -1 : 0; }
    int truncate(int fd, off_t size) override { return fails(EIO) ? -1 : FileIo::truncate(fd, size); }

private:
    bool fails(int error) {
        if (++calls_ != failAt_) return false;
        errno = error;
        return true;
    }
    int calls_ = 0;
    int failAt_ = -1;
};

// The mutating calls a run of both groups makes, after the first group and
// in all, with nothing failing.
template <class Io>
std::pair<int, int> countCalls(const testsupport::TempDir& dir, const Sample& s) {
    std::string path =
        dir.copy(testsupport::fixture(s.file), "count" + std::filesystem::path(s.file).extension().string());
    Io io{};
    jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
    insertRows(db, 0, kFirstGroup, s.textLength);
    db.pager().commit();
    int afterFirst = io.calls();
    insertRows(db, kFirstGroup, kSecondGroup, s.textLength);
    db.pager().commit();
    return {afterFirst, io.calls()};
}

// The mutating calls of the second group where a test lets the disk fail:
// those of its start and of its commit, and every third of the pages
// written ahead between them, which are alike.
template <class Io>
std::vector<int> failurePoints(const testsupport::TempDir& dir, const Sample& s) {
    auto [afterFirst, total] = countCalls<Io>(dir, s);
    EXPECT_GT(total, afterFirst + 4) << "the second group writes ahead and commits";
    constexpr int kEnds = 8;
    std::vector<int> points;
    for (int call = afterFirst + 1; call <= total; ++call)
        if (call <= afterFirst + kEnds || call > total - kEnds || call % 3 == 0) points.push_back(call);
    return points;
}

TEST(Pager, APowerCutAtAnyStepOfACommitKeepsEveryCommittedGroup) {
    REQUIRE_FIXTURES();
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.file);
        testsupport::TempDir dir;
        const std::vector<std::string> before = reopen(dir.copy(testsupport::fixture(s.file), "before")).names;
        for (int cut : failurePoints<PowerCutIo>(dir, s)) {
            SCOPED_TRACE("power cut before call " + std::to_string(cut));
            std::string path = dir.copy(testsupport::fixture(s.file), "cut-" + std::to_string(cut));
            {
                PowerCutIo io(static_cast<unsigned>(cut));
                io.cutBefore(cut);
                jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
                insertRows(db, 0, kFirstGroup, s.textLength);
                db.pager().commit();
                // The last call only makes the journal stop counting: a
                // commit that loses it has still put its group into the file.
                try {
                    insertRows(db, kFirstGroup, kSecondGroup, s.textLength);
                    db.pager().commit();
                } catch (const jet::Error&) {}
            }
            Outcome o = reopen(path);
            EXPECT_TRUE(o.names == namesUpTo(before, kFirstGroup) ||
                        o.names == namesUpTo(before, kFirstGroup + kSecondGroup))
                << o.names.size() - before.size() << " rows of the two groups";
            for (const auto& p : o.problems) ADD_FAILURE() << p;
            EXPECT_FALSE(std::filesystem::exists(jet::Pager::journalPath(path)));
        }
    }
}

TEST(Pager, AWriteOrFlushFailingAtAnyStepLeavesTheFileAtItsLastCommitAndWritingGoesOn) {
    REQUIRE_FIXTURES();
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.file);
        testsupport::TempDir dir;
        const std::vector<std::string> before = reopen(dir.copy(testsupport::fixture(s.file), "before")).names;
        for (int failing : failurePoints<FailingIo>(dir, s)) {
            SCOPED_TRACE("call " + std::to_string(failing) + " fails");
            std::string path = dir.copy(testsupport::fixture(s.file), "fail-" + std::to_string(failing));
            FailingIo io;
            io.failAt(failing);
            jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
            insertRows(db, 0, kFirstGroup, s.textLength);
            db.pager().commit();
            std::size_t committed = kFirstGroup + kSecondGroup;
            try {
                insertRows(db, kFirstGroup, kSecondGroup, s.textLength);
                db.pager().commit();
            } catch (const jet::Error& e) {
                EXPECT_NE(std::string(e.what()).find("were not saved"), std::string::npos) << e.what();
                committed = kFirstGroup;
            }
            // A reader beside the writer finds the last commit, whole.
            Outcome o = reopen(path);
            EXPECT_EQ(o.names, namesUpTo(before, committed));
            for (const auto& p : o.problems) ADD_FAILURE() << p;
            // The writer goes on from there.
            insertRows(db, 1000, 3, s.textLength);
            db.pager().commit();
            EXPECT_EQ(reopen(path).names.size(), before.size() + committed + 3);
        }
    }
}

TEST(Pager, ARowThatWouldGrowTheFilePastItsLimitIsRefusedAndTheRowsBeforeItStay) {
    REQUIRE_FIXTURES();
    const Sample& s = kSamples[1];
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture(s.file));
    const std::vector<std::string> before = reopen(path).names;
    const auto limit = std::filesystem::file_size(path) + 3 * 4096;
    std::size_t stored = 0;
    {
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite);
        db.pager().setSizeLimit(limit);
        try {
            for (;; ++stored) insertRows(db, stored, 1, s.textLength);
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.code(), jet::ErrorCode::Full);
            EXPECT_NE(std::string(e.what()).find("would exceed"), std::string::npos) << e.what();
        }
        db.pager().commit();
    }
    EXPECT_GE(stored, 3u);
    EXPECT_LE(std::filesystem::file_size(path), limit);
    Outcome o = reopen(path);
    EXPECT_EQ(o.names, namesUpTo(before, stored));
    for (const auto& p : o.problems) ADD_FAILURE() << p;
}

// Refuses what a read-only folder or file, or a failing drive, refuses.
class RefusingIo : public StillClockIo {
public:
    std::function<bool(const std::string& path, int flags)> refuseOpen = [](const std::string&, int) { return false; };
    bool failReads = false;

    int open(const char* path, int flags, mode_t mode) override {
        if (!refuseOpen(path, flags)) return FileIo::open(path, flags, mode);
        errno = EACCES;
        return -1;
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        if (!failReads) return FileIo::pread(fd, buffer, size, offset);
        errno = EIO;
        return -1;
    }
};

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the file system refuses is told plainly, and the file stays as it
// was committed.
TEST(Pager, RefusalsOfTheFileSystemAreToldAndTheFileStaysAsCommitted) {
    REQUIRE_FIXTURES();
    const Sample& s = kSamples[2];
    testsupport::TempDir dir;
    {
        SCOPED_TRACE("the journal cannot be made, as in a read-only folder");
        std::string path = dir.copy(testsupport::fixture(s.file), "folder.accdb");
        const std::vector<std::string> before = reopen(path).names;
        RefusingIo io;
        io.refuseOpen = [](const std::string& p, int) { return endsWith(p, "-journal"); };
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
        insertRows(db, 0, 3, s.textLength);
        EXPECT_TRUE(testsupport::throwsJetError(
            [&] { db.pager().commit(); }, std::nullopt,
            {"cannot create the journal", "3 rows added since the last save were not saved"}));
        EXPECT_EQ(reopen(path).names, before);
    }
    {
        SCOPED_TRACE("the database file is read-only");
        std::string path = dir.copy(testsupport::fixture(s.file), "file.accdb");
        RefusingIo io;
        io.refuseOpen = [](const std::string& p, int flags) {
            return endsWith(p, ".accdb") && (flags & O_ACCMODE) != O_RDONLY;
        };
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
        EXPECT_TRUE(testsupport::throwsJetError([&] { insertRows(db, 0, 1, s.textLength); }, jet::ErrorCode::ReadOnly,
                                                {"read-only"}));
    }
    {
        SCOPED_TRACE("a page cannot be read");
        std::string path = dir.copy(testsupport::fixture(s.file), "drive.accdb");
        RefusingIo io;
        jet::Database db(path, "", jet::Pager::Mode::ReadOnly, io);
        io.failReads = true;
        EXPECT_TRUE(
            testsupport::throwsJetError([&] { db.openTable(kTable); }, jet::ErrorCode::Io, {"Input/output error"}));
        EXPECT_TRUE(reopen(path).problems.empty());
    }
}

// A commit whose file write fails, and whose undo fails too, leaves the only
// good copy of the original pages in the journal: the writer refuses every
// later write, and the next open puts the file right from the journal.
TEST(Pager, AWriterWhoseFileCouldNotBePutBackRefusesToWriteUntilReopened) {
    REQUIRE_FIXTURES();
    const Sample& s = kSamples[2];
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture(s.file));
    const std::vector<std::string> before = reopen(path).names;
    // Every write into the database file fails once the group is staged.
    class BrokenDriveIo : public StillClockIo {
    public:
        int databaseFd = -1;
        bool broken = false;
        ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) override {
            return fails(fd) ? -1 : FileIo::pwritev(fd, parts, count, offset);
        }
        ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
            return fails(fd) ? -1 : FileIo::pwrite(fd, buffer, size, offset);
        }
        int open(const char* p, int flags, mode_t mode) override {
            int fd = FileIo::open(p, flags, mode);
            if (databaseFd < 0) databaseFd = fd;
            return fd;
        }

    private:
        bool fails(int fd) {
            if (!broken || fd != databaseFd) return false;
            errno = EIO;
            return true;
        }
    } io;
    {
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
        insertRows(db, 0, kFirstGroup, s.textLength);
        db.pager().commit();
        insertRows(db, kFirstGroup, 3, s.textLength);
        io.broken = true;
        EXPECT_TRUE(testsupport::throwsJetError([&] { db.pager().commit(); }, std::nullopt, {"could not be undone"}));
        io.broken = false;
        EXPECT_TRUE(testsupport::throwsJetError([&] { insertRows(db, 100, 1, s.textLength); }, std::nullopt,
                                                {"closed and opened again"}));
        EXPECT_TRUE(std::filesystem::exists(jet::Pager::journalPath(path)));
    }
    Outcome o = reopen(path);
    EXPECT_EQ(o.names, namesUpTo(before, kFirstGroup));
    for (const auto& p : o.problems) ADD_FAILURE() << p;
}

// Counts flushes. Its clock moves a millisecond each time the pager reads
// it, which is once a row, so that a group holds a hundred rows however busy
// the machine is.
class CountingIo : public jet::FileIo {
public:
    int sync(int) override {
        ++syncs;
        return 0;
    }
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(++ticks_);
    }
    int syncs = 0;

private:
    int ticks_ = 0;
};

TEST(Pager, AppendsFlushTheDiskPerGroupNotPerRow) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2010/testV2010.accdb"));
    CountingIo io;
    constexpr int kRows = 20000;
    {
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
        auto table = db.openTable("Table3");  // a: Long auto-number, primary key; b: text
        jet::TableWriter& writer = db.writer(*table);
        for (int i = 0; i < kRows; ++i) writer.insert({Value(), Value("row " + std::to_string(i))});
        db.pager().commit();
    }
    // A group commits once it is 100 ms old, with two flushes (three when
    // full pages went ahead of it).
    constexpr int kGroups = kRows / 100;
    EXPECT_GE(io.syncs, 2 * (kGroups - 2)) << io.syncs << " flushes";
    EXPECT_LE(io.syncs, 3 * (kGroups + 2)) << io.syncs << " flushes";
    EXPECT_EQ(testsupport::readTableRows(path, "", "Table3").size(), static_cast<std::size_t>(kRows));
}

}  // namespace
