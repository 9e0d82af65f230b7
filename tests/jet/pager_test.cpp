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
#include <set>

#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/storage/undo_record.h"
#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"

namespace {

using jet::Bytes;
using jet::Value;

// The writes of one test: a first group the file must keep, then a second
// that a failure may take away whole, but never in part.
struct Scenario {
    const char* file;
    const char* table;
    std::size_t firstGroup, secondGroup;
    // The row numbered n of a group, for a table of `columns` columns.
    std::function<std::vector<Value>(std::size_t columns, std::size_t n)> row;
    std::size_t memoryLimit = 0;  // the writer's budget; 0 leaves the default
};

// Rows of 89 text columns fill a page each, so a few hundred of them seal
// enough pages to be written ahead of their commit.
std::vector<Value> wideRow(std::size_t columns, std::size_t length, std::size_t n) {
    std::vector<Value> row(columns);
    for (std::size_t k = 0; k < columns; ++k)
        row[k] = Value(std::string(length, static_cast<char>('a' + (n + k) % 26)));
    row[0] = Value("row " + std::to_string(n));
    return row;
}

Scenario wide(const char* file, std::size_t textLength) {
    return {file, "Table2", 5, 600, [textLength](std::size_t c, std::size_t n) { return wideRow(c, textLength, n); }};
}

// Keys of 200 characters in random order, into an index of a few hundred
// leaves, under a budget of 1 MB: the second group puts changed index pages
// into the file between its rows and again as it commits.
std::vector<Value> randomKeyRow(std::size_t n) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::string key = "row " + std::to_string(n) + " ";
    while (key.size() < 200) key += static_cast<char>('a' + random() % 26);
    std::swap(key[0], key[key.size() - 1]);
    return {Value(key), Value(std::to_string(n))};
}

const Scenario kSpilling = {"jet/V2010/bigIndexTestV2010.accdb",
                            "Table1",
                            2000,
                            1500,
                            [](std::size_t, std::size_t n) { return randomKeyRow(n); },
                            1u << 20};

const Scenario kScenarios[] = {wide("jet/V1997/testV1997.mdb", 18), wide("jet/V2003/testV2003.mdb", 40),
                               wide("jet/V2010/testV2010.accdb", 40), kSpilling};

void insertRows(jet::Database& db, const Scenario& s, std::size_t from, std::size_t count) {
    auto table = db.openTable(s.table);
    jet::TableWriter& writer = db.writer(*table);
    for (std::size_t n = from; n < from + count; ++n) writer.insert(s.row(writer.def().columns.size(), n));
}

// The file opened for writing through `io`, with the scenario's budget.
struct Writing {
    Writing(const std::string& path, const Scenario& s, jet::FileIo& io)
        : db(path, "", jet::Pager::Mode::ReadWrite, io) {
        if (s.memoryLimit) db.pager().budget().setLimit(s.memoryLimit);
    }
    jet::Database db;
};

// The first rows' names of the table, and whether the file is sound, as a
// fresh open finds them; that open also puts right what an interrupted
// commit left. Also the file's size then, which shows pages a group left
// past the committed end.
struct Outcome {
    std::vector<std::string> names;
    std::vector<std::string> problems;
    std::uintmax_t size = 0;
};

Outcome reopen(const std::string& path, const std::string& table) {
    jet::Database db(path, "");
    Outcome o;
    for (const auto& row : testsupport::readTableRows(path, "", table)) o.names.push_back(row[0].as<std::string>());
    o.problems = jet::checkDatabase(db).problems;
    o.size = std::filesystem::file_size(path);
    return o;
}

std::vector<std::string> namesUpTo(const Scenario& s, const std::vector<std::string>& before, std::size_t rows) {
    std::vector<std::string> names = before;
    for (std::size_t n = 0; n < rows; ++n) names.push_back(s.row(2, n)[0].as<std::string>());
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
// goes, or stays in part (sector by sector), at random unless a test
// decides; every later call fails, as the process is gone.
class PowerCutIo : public StillClockIo {
public:
    explicit PowerCutIo(unsigned seed = 1) : random_(seed) {}
    // Mutating calls (writes, flushes, truncations) so far, flushes, and the
    // numbers of the calls that flushed.
    int calls() const { return calls_; }
    int flushes() const { return static_cast<int>(flushCalls_.size()); }
    const std::vector<int>& flushCalls() const { return flushCalls_; }
    // The power fails just before mutating call number `at`.
    void cutBefore(int at) { cutAt_ = at; }

    enum class Fate { Stays, Goes, FirstSectorOnly };
    // What the power cut leaves of a write not flushed, by whether it went
    // to a journal; chance decides when this is empty.
    std::function<Fate(bool toJournal)> decide;

    int open(const char* path, int flags, mode_t mode) override {
        if (dead_) return refuse();
        const int fd = FileIo::open(path, flags, mode);
        const std::string name = path;
        if (fd >= 0 && name.ends_with("-journal")) journals_.insert(fd);
        return fd;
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
        flushCalls_.push_back(calls_);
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
        if (stored > 0 && ::pread(fd, p.before.data(), p.before.size(), offset) < 0) ADD_FAILURE() << "pread failed";
        pending_.push_back(std::move(p));
    }

    void powerFails() {
        constexpr std::size_t kSector = 512;
        for (auto p = pending_.rbegin(); p != pending_.rend(); ++p) {
            const int fate = decide ? static_cast<int>(decide(journals_.count(p->fd) != 0))
                                    : std::uniform_int_distribution<int>(0, 2)(random_);
            if (fate == static_cast<int>(Fate::Stays)) continue;
            const bool goes = fate == static_cast<int>(Fate::Goes);
            for (std::size_t at = 0; at < p->before.size(); at += kSector) {
                const bool back = goes || (decide ? at > 0 : random_() % 2 != 0);
                if (back && ::pwrite(p->fd, p->before.data() + at, std::min(kSector, p->before.size() - at),
                                     p->offset + static_cast<off_t>(at)) < 0)
                    ADD_FAILURE() << "pwrite failed";
            }
            if (goes && fileSize(p->fd) > p->sizeBefore && ::ftruncate(p->fd, p->sizeBefore) != 0)
                ADD_FAILURE() << "ftruncate failed";
        }
        pending_.clear();
        dead_ = true;
    }

    std::mt19937 random_;
    std::vector<Pending> pending_;
    std::set<int> journals_;
    std::vector<int> flushCalls_;
    int calls_ = 0;
    int cutAt_ = -1;
    bool dead_ = false;
};

// Fails one mutating call, as a full disk (a write) or a failing drive (a
// flush) would, and works otherwise.
class FailingIo : public StillClockIo {
public:
    int calls() const { return calls_; }
    int flushes() const { return flushes_; }
    void failAt(int at) { failAt_ = at; }

    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
        if (fails(ENOSPC)) return -1;
        return FileIo::pwrite(fd, buffer, size, offset);
    }
    ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) override {
        if (fails(ENOSPC)) return -1;
        return FileIo::pwritev(fd, parts, count, offset);
    }
    int sync(int) override {
        if (fails(EIO)) return -1;
        ++flushes_;
        return 0;
    }
    int truncate(int fd, off_t size) override { return fails(EIO) ? -1 : FileIo::truncate(fd, size); }

private:
    bool fails(int error) {
        if (++calls_ != failAt_) return false;
        errno = error;
        return true;
    }
    int calls_ = 0;
    int flushes_ = 0;
    int failAt_ = -1;
};

// What a run of both groups does with nothing failing: its mutating calls
// after the first group and in all, the flushes of the second group before
// its commit and in all, and the file's size after each group.
struct Counts {
    int afterFirst = 0, total = 0, flushesBeforeCommit = 0, secondGroupFlushes = 0;
    std::uintmax_t firstSize = 0, secondSize = 0;
    jet::Pager::State beforeCommit = jet::Pager::State::Idle, afterCommit = jet::Pager::State::Idle;
};

template <class Io>
Counts countCalls(const testsupport::TempDir& dir, const Scenario& s) {
    std::string path =
        dir.copy(testsupport::fixture(s.file), "count" + std::filesystem::path(s.file).extension().string());
    Io io{};
    Counts c;
    {
        Writing w(path, s, io);
        insertRows(w.db, s, 0, s.firstGroup);
        w.db.pager().commit();
        c.afterFirst = io.calls();
        c.firstSize = std::filesystem::file_size(path);
        const int flushes = io.flushes();
        insertRows(w.db, s, s.firstGroup, s.secondGroup);
        c.flushesBeforeCommit = io.flushes() - flushes;
        c.beforeCommit = w.db.pager().state();
        w.db.pager().commit();
        c.afterCommit = w.db.pager().state();
        c.total = io.calls();
        c.secondGroupFlushes = io.flushes() - flushes;
    }
    c.secondSize = std::filesystem::file_size(path);
    return c;
}

// The mutating calls of the second group where a test lets the disk fail:
// those of its start and of its commit, and a share of those between them,
// which are alike.
template <class Io>
std::vector<int> failurePoints(const testsupport::TempDir& dir, const Scenario& s, Counts& counts) {
    counts = countCalls<Io>(dir, s);
    EXPECT_GT(counts.total, counts.afterFirst + 4) << "the second group writes ahead and commits";
    constexpr int kEnds = 8;
    const int step = std::max(3, (counts.total - counts.afterFirst) / 30);
    std::vector<int> points;
    for (int call = counts.afterFirst + 1; call <= counts.total; ++call)
        if (call <= counts.afterFirst + kEnds || call > counts.total - kEnds || call % step == 0)
            points.push_back(call);
    return points;
}

// A group whose pages leave memory flushes the journal for each batch it
// puts into the file over older pages, between its rows, before the two
// flushes of its commit.
TEST(Pager, ASmallBudgetPutsChangedPagesIntoTheFileBeforeTheCommit) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const Counts c = countCalls<PowerCutIo>(dir, kSpilling);
    EXPECT_GT(c.flushesBeforeCommit, 0);
    EXPECT_GE(c.secondGroupFlushes, c.flushesBeforeCommit + 2);
    EXPECT_EQ(c.beforeCommit, jet::Pager::State::InFile);
    EXPECT_EQ(c.afterCommit, jet::Pager::State::Idle);
}

TEST(Pager, APowerCutAtAnyStepOfACommitKeepsEveryCommittedGroup) {
    REQUIRE_FIXTURES();
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.file);
        testsupport::TempDir dir;
        const std::vector<std::string> before = reopen(dir.copy(testsupport::fixture(s.file), "before"), s.table).names;
        Counts counts;
        for (int cut : failurePoints<PowerCutIo>(dir, s, counts)) {
            SCOPED_TRACE("power cut before call " + std::to_string(cut));
            std::string path = dir.copy(testsupport::fixture(s.file), "cut-" + std::to_string(cut));
            {
                PowerCutIo io(static_cast<unsigned>(cut));
                io.cutBefore(cut);
                Writing w(path, s, io);
                insertRows(w.db, s, 0, s.firstGroup);
                w.db.pager().commit();
                // The last call only makes the journal stop counting: a
                // commit that loses it has still put its group into the file.
                try {
                    insertRows(w.db, s, s.firstGroup, s.secondGroup);
                    w.db.pager().commit();
                } catch (const jet::Error&) {}
            }
            Outcome o = reopen(path, s.table);
            const bool first = o.names == namesUpTo(s, before, s.firstGroup);
            EXPECT_TRUE(first || o.names == namesUpTo(s, before, s.firstGroup + s.secondGroup))
                << o.names.size() - before.size() << " rows of the two groups";
            // Pages written ahead of a commit that did not happen are cut off.
            EXPECT_EQ(o.size, first ? counts.firstSize : counts.secondSize);
            for (const auto& p : o.problems) ADD_FAILURE() << p;
            EXPECT_FALSE(std::filesystem::exists(jet::Pager::journalPath(path)));
        }
    }
}

// A clock three seconds on at every look: each row finds its group due.
class RushingPowerCutIo : public PowerCutIo {
public:
    using PowerCutIo::PowerCutIo;
    std::chrono::steady_clock::time_point now() override { return at_ += std::chrono::seconds(3); }

private:
    std::chrono::steady_clock::time_point at_{};
};

// A group held whole does not commit when due, however long it runs and
// however much of it went into the file ahead of its end: a power cut at
// any step leaves none of it or, once it commits, all of it. Held and then
// dropped, it leaves the file byte for byte as it was.
TEST(Pager, AHeldGroupReachesTheFileWholeOrNotAtAll) {
    REQUIRE_FIXTURES();
    const Scenario& s = kSpilling;
    testsupport::TempDir dir;
    const std::string original = dir.copy(testsupport::fixture(s.file), "original.accdb");
    const std::string originalDigest = testsupport::fileDigest(original);
    const Outcome before = reopen(original, s.table);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "committed" : "dropped");
        auto run = [&](const std::string& path, PowerCutIo& io) {
            Writing w(path, s, io);
            w.db.pager().holdUntilCommit();
            insertRows(w.db, s, 0, s.secondGroup);
            if (keep) {
                EXPECT_TRUE(w.db.pager().releaseHold());
                w.db.pager().commit();
            } else {
                w.db.pager().rollback();
                w.db.pager().releaseHold();
            }
        };
        int total = 0;
        {
            const std::string path = dir.copy(original, "whole.accdb");
            RushingPowerCutIo io;
            run(path, io);
            total = io.calls();
            EXPECT_GT(io.flushCalls().size(), keep ? 2u : 0u) << "the group put pages into the file ahead";
            if (keep) {
                EXPECT_EQ(reopen(path, s.table).names, namesUpTo(s, before.names, s.secondGroup));
            } else {
                EXPECT_EQ(testsupport::fileDigest(path), originalDigest);
            }
        }
        for (int cut = 1; cut <= total; cut += std::max(1, total / 40)) {
            SCOPED_TRACE("power cut before call " + std::to_string(cut));
            const std::string path = dir.copy(original, "cut-" + std::to_string(cut) + ".accdb");
            {
                RushingPowerCutIo io(static_cast<unsigned>(cut));
                io.cutBefore(cut);
                try {
                    run(path, io);
                } catch (const jet::Error&) {}
            }
            const Outcome o = reopen(path, s.table);
            const bool none = o.names == before.names;
            EXPECT_TRUE(none || (keep && o.names == namesUpTo(s, before.names, s.secondGroup)))
                << o.names.size() - before.names.size() << " rows of the group";
            if (none) {
                EXPECT_EQ(o.size, before.size);
            }
            for (const auto& p : o.problems) ADD_FAILURE() << p;
        }
    }
}

// A run of two groups recorded, one of them dropped on the way. Taking it
// back gives the file as it was byte for byte; a power cut at any step of
// that leaves it, once opened again, as the run left it or as it found it.
TEST(Pager, AnUndoCutAtAnyStepLeavesTheFileAsTheRunLeftItOrAsItFoundIt) {
    REQUIRE_FIXTURES();
    const Scenario& s = kSpilling;
    testsupport::TempDir dir;
    const std::string before = dir.copy(testsupport::fixture(s.file), "before.accdb");
    const std::string beforeDigest = testsupport::fileDigest(before);
    const std::string after = dir.copy(before, "after.accdb");
    {
        StillClockIo io;
        Writing w(after, s, io);
        jet::UndoRecorder recorder(io, after);
        w.db.pager().recordInto(&recorder);
        insertRows(w.db, s, 0, s.firstGroup);
        w.db.pager().commit();
        insertRows(w.db, s, s.firstGroup, 50);
        w.db.pager().rollback();
        insertRows(w.db, s, s.firstGroup, s.secondGroup);
        w.db.pager().commit();
        w.db.pager().recordInto(nullptr);
        ASSERT_EQ(recorder.seal(w.db.pager()), jet::UndoRecorder::Sealed::Kept) << recorder.failure();
    }
    const std::string afterDigest = testsupport::fileDigest(after);
    auto copyOfRun = [&](const std::string& name) {
        const std::string path = dir.copy(after, name);
        std::filesystem::copy_file(jet::undoRecordPath(after), jet::undoRecordPath(path));
        return path;
    };
    auto undo = [](const std::string& path, jet::FileIo& io) {
        jet::Pager pager(path, "", jet::Pager::Mode::ReadWrite, io);
        jet::RunUndo undo(pager);
        if (!undo.refusal().empty()) throw std::runtime_error(undo.refusal());
        undo.apply();
    };
    int total = 0;
    {
        const std::string path = copyOfRun("whole.accdb");
        PowerCutIo io;
        undo(path, io);
        total = io.calls();
        EXPECT_EQ(testsupport::fileDigest(path), beforeDigest);
        EXPECT_FALSE(std::filesystem::exists(jet::undoRecordPath(path)));
        EXPECT_TRUE(reopen(path, s.table).problems.empty());
    }
    // Every step near the end, where the file is written and cut.
    for (int cut = 1; cut <= total; cut += cut + 12 >= total ? 1 : std::max(1, total / 40)) {
        SCOPED_TRACE("power cut before call " + std::to_string(cut));
        const std::string path = copyOfRun("cut-" + std::to_string(cut) + ".accdb");
        {
            PowerCutIo io(static_cast<unsigned>(cut));
            io.cutBefore(cut);
            try {
                undo(path, io);
            } catch (const jet::Error&) {}
        }
        jet::Pager recovered(path, "", jet::Pager::Mode::ReadOnly);
        const std::string digest = testsupport::fileDigest(path);
        EXPECT_TRUE(digest == beforeDigest || digest == afterDigest);
    }
}

// Pages written ahead of a commit, then the commit's journal torn after its
// first sector by a power cut: the journal still cuts the file back, so no
// page of the lost group stays past its end.
TEST(Pager, ATornCommitJournalStillCutsOffThePagesWrittenAheadOfIt) {
    REQUIRE_FIXTURES();
    const Scenario& s = kScenarios[1];
    testsupport::TempDir dir;
    const std::vector<std::string> before = reopen(dir.copy(testsupport::fixture(s.file), "before"), s.table).names;
    const Counts counts = countCalls<PowerCutIo>(dir, s);
    // The commit flushes its journal, then the file.
    std::vector<int> flushCalls;
    {
        PowerCutIo io;
        Writing w(dir.copy(testsupport::fixture(s.file), "calls"), s, io);
        insertRows(w.db, s, 0, s.firstGroup);
        w.db.pager().commit();
        insertRows(w.db, s, s.firstGroup, s.secondGroup);
        w.db.pager().commit();
        flushCalls = io.flushCalls();
    }
    ASSERT_GE(flushCalls.size(), 2u);
    const std::string path = dir.copy(testsupport::fixture(s.file), "torn");
    {
        PowerCutIo io;
        io.cutBefore(flushCalls[flushCalls.size() - 2]);
        io.decide = [](bool toJournal) {
            return toJournal ? PowerCutIo::Fate::FirstSectorOnly : PowerCutIo::Fate::Stays;
        };
        Writing w(path, s, io);
        insertRows(w.db, s, 0, s.firstGroup);
        w.db.pager().commit();
        EXPECT_THROW(
            {
                insertRows(w.db, s, s.firstGroup, s.secondGroup);
                w.db.pager().commit();
            },
            jet::Error);
    }
    Outcome o = reopen(path, s.table);
    EXPECT_EQ(o.names, namesUpTo(s, before, s.firstGroup));
    EXPECT_EQ(o.size, counts.firstSize);
    for (const auto& p : o.problems) ADD_FAILURE() << p;
}

TEST(Pager, AWriteOrFlushFailingAtAnyStepLeavesTheFileAtItsLastCommitAndWritingGoesOn) {
    REQUIRE_FIXTURES();
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.file);
        testsupport::TempDir dir;
        const std::vector<std::string> before = reopen(dir.copy(testsupport::fixture(s.file), "before"), s.table).names;
        Counts counts;
        for (int failing : failurePoints<FailingIo>(dir, s, counts)) {
            SCOPED_TRACE("call " + std::to_string(failing) + " fails");
            std::string path = dir.copy(testsupport::fixture(s.file), "fail-" + std::to_string(failing));
            FailingIo io;
            io.failAt(failing);
            Writing w(path, s, io);
            insertRows(w.db, s, 0, s.firstGroup);
            w.db.pager().commit();
            std::size_t committed = s.firstGroup + s.secondGroup;
            try {
                insertRows(w.db, s, s.firstGroup, s.secondGroup);
                w.db.pager().commit();
            } catch (const jet::Error& e) {
                EXPECT_NE(std::string(e.what()).find("were not saved"), std::string::npos) << e.what();
                committed = s.firstGroup;
            }
            // A reader beside the writer finds the last commit, whole.
            Outcome o = reopen(path, s.table);
            EXPECT_EQ(o.names, namesUpTo(s, before, committed));
            for (const auto& p : o.problems) ADD_FAILURE() << p;
            // The writer goes on from there.
            insertRows(w.db, s, 100000, 3);
            w.db.pager().commit();
            EXPECT_EQ(reopen(path, s.table).names.size(), before.size() + committed + 3);
        }
    }
}

TEST(Pager, ARowThatWouldGrowTheFilePastItsLimitIsRefusedAndTheRowsBeforeItStay) {
    REQUIRE_FIXTURES();
    const Scenario& s = kScenarios[1];
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture(s.file));
    const std::vector<std::string> before = reopen(path, s.table).names;
    const auto limit = std::filesystem::file_size(path) + 3 * 4096;
    std::size_t stored = 0;
    {
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite);
        db.pager().setSizeLimit(limit);
        try {
            for (;; ++stored) insertRows(db, s, stored, 1);
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.code(), jet::ErrorCode::Full);
            EXPECT_NE(std::string(e.what()).find("would exceed"), std::string::npos) << e.what();
        }
        db.pager().commit();
    }
    EXPECT_GE(stored, 3u);
    EXPECT_LE(std::filesystem::file_size(path), limit);
    Outcome o = reopen(path, s.table);
    EXPECT_EQ(o.names, namesUpTo(s, before, stored));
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
    const Scenario& s = kScenarios[2];
    testsupport::TempDir dir;
    {
        SCOPED_TRACE("the journal cannot be made, as in a read-only folder");
        std::string path = dir.copy(testsupport::fixture(s.file), "folder.accdb");
        const std::vector<std::string> before = reopen(path, s.table).names;
        RefusingIo io;
        io.refuseOpen = [](const std::string& p, int) { return endsWith(p, "-journal"); };
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
        insertRows(db, s, 0, 3);
        EXPECT_TRUE(testsupport::throwsJetError(
            [&] { db.pager().commit(); }, std::nullopt,
            {"cannot create the journal", "3 rows added since the last save were not saved"}));
        EXPECT_EQ(reopen(path, s.table).names, before);
    }
    {
        SCOPED_TRACE("the database file is read-only");
        std::string path = dir.copy(testsupport::fixture(s.file), "file.accdb");
        RefusingIo io;
        io.refuseOpen = [](const std::string& p, int flags) {
            return endsWith(p, ".accdb") && (flags & O_ACCMODE) != O_RDONLY;
        };
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
        EXPECT_TRUE(
            testsupport::throwsJetError([&] { insertRows(db, s, 0, 1); }, jet::ErrorCode::ReadOnly, {"read-only"}));
    }
    {
        SCOPED_TRACE("a page cannot be read");
        std::string path = dir.copy(testsupport::fixture(s.file), "drive.accdb");
        RefusingIo io;
        jet::Database db(path, "", jet::Pager::Mode::ReadOnly, io);
        io.failReads = true;
        EXPECT_TRUE(
            testsupport::throwsJetError([&] { db.openTable(s.table); }, jet::ErrorCode::Io, {"Input/output error"}));
        EXPECT_TRUE(reopen(path, s.table).problems.empty());
    }
}

// A commit whose file write fails, and whose undo fails too, leaves the only
// good copy of the original pages in the journal: the writer refuses every
// later write, and the next open puts the file right from the journal.
TEST(Pager, AWriterWhoseFileCouldNotBePutBackRefusesToWriteUntilReopened) {
    REQUIRE_FIXTURES();
    const Scenario& s = kScenarios[2];
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture(s.file));
    const std::vector<std::string> before = reopen(path, s.table).names;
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
        insertRows(db, s, 0, s.firstGroup);
        db.pager().commit();
        insertRows(db, s, s.firstGroup, 3);
        io.broken = true;
        EXPECT_TRUE(testsupport::throwsJetError([&] { db.pager().commit(); }, std::nullopt, {"could not be undone"}));
        EXPECT_EQ(db.pager().state(), jet::Pager::State::Failed);
        io.broken = false;
        EXPECT_TRUE(
            testsupport::throwsJetError([&] { insertRows(db, s, 100, 1); }, std::nullopt, {"closed and opened again"}));
        EXPECT_TRUE(std::filesystem::exists(jet::Pager::journalPath(path)));
    }
    Outcome o = reopen(path, s.table);
    EXPECT_EQ(o.names, namesUpTo(s, before, s.firstGroup));
    for (const auto& p : o.problems) ADD_FAILURE() << p;
}

}  // namespace

namespace jet {
// Puts a pager into a state without the transition into it.
class PagerStateProbe {
public:
    static void force(Pager& pager, Pager::State state, std::string reason) {
        pager.state_ = state;
        pager.errorState_ = std::move(reason);
    }
};
}  // namespace jet

namespace {

// A pager forced into its error state while a group still holds a staged
// page is in no state it can reach; the next write stops the process.
TEST(PagerDeathTest, AWriteFromAStateThePagerCannotReachStopsTheProcess) {
#ifndef VELLAMOND_ASSERTIONS
    GTEST_SKIP() << "the engine's invariants are checked only in builds with VELLAMOND_ASSERTIONS";
#endif
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const std::string path = dir.copy(testsupport::fixture(kScenarios[2].file));
    jet::Database db(path, "", jet::Pager::Mode::ReadWrite);
    jet::Pager& pager = db.pager();
    pager.begin();
    const std::uint32_t page = pager.appendPage();
    pager.write(page, Bytes(pager.pageSize()));
    EXPECT_DEATH(
        {
            jet::PagerStateProbe::force(pager, jet::Pager::State::Failed, "forced");
            pager.write(page, Bytes(pager.pageSize()));
        },
        "engine invariant broken");
    pager.rollback();
}

// Counts flushes. Its clock moves a millisecond each time the pager reads
// it, which is once a row, so that a group holds as many rows as its time
// bound has milliseconds, however busy the machine is.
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
    static_assert(kRows / jet::Pager::kGroupTime.count() >= 5, "several groups");
    {
        jet::Database db(path, "", jet::Pager::Mode::ReadWrite, io);
        auto table = db.openTable("Table3");  // a: Long auto-number, primary key; b: text
        jet::TableWriter& writer = db.writer(*table);
        for (int i = 0; i < kRows; ++i) writer.insert({Value(), Value("row " + std::to_string(i))});
        db.pager().commit();
    }
    // A group commits once it is as old as its time bound, with two flushes
    // (three when full pages went ahead of it).
    constexpr int kGroups = kRows / static_cast<int>(jet::Pager::kGroupTime.count());
    EXPECT_GE(io.syncs, 2 * (kGroups - 2)) << io.syncs << " flushes";
    EXPECT_LE(io.syncs, 3 * (kGroups + 2)) << io.syncs << " flushes";
    EXPECT_EQ(testsupport::readTableRows(path, "", "Table3").size(), static_cast<std::size_t>(kRows));
}

}  // namespace
