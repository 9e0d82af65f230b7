// vellamond-cli append among other processes, on fresh copies of the
// benchmark databases: killed at any moment, it leaves the first rows of the
// source and no journal past the next open; two at once, one appends and the
// other is refused; a reader dumping the table meanwhile sees whole leading
// rows and never an error. Timing decides only which allowed outcome happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/json_writer.h"
#include "jet/storage/pager.h"
#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/programs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Output;
using testsupport::Row;

constexpr std::size_t kSourceRows = 100000;

std::vector<std::string> appendArgs(const std::string& file) {
    return {VELLAMOND_CLI_PATH, "append", file, "Source", file, "Target"};
}

Output dump(const std::string& file, const std::string& table) {
    return testsupport::run({VELLAMOND_CLI_PATH, "dump", file, table});
}

void expectSound(const std::string& file) {
    Output check = testsupport::run({VELLAMOND_CLI_PATH, "check", file});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("the database is sound"), std::string::npos) << check.out << check.err;
}

// Status, stdout and the start of stderr, which for refused rows runs long.
std::string shown(const Output& o) {
    return "status " + std::to_string(o.status) + "\nstdout: " + o.out + "stderr: " + o.err.substr(0, 2000);
}

// Whether `rows` are the source's first rows, value for value and in order.
::testing::AssertionResult leadingRowsOf(const std::vector<Row>& rows, const std::vector<Row>& source) {
    if (rows.size() > source.size())
        return ::testing::AssertionFailure() << rows.size() << " rows, more than the source's " << source.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == source[i]) continue;
        auto failure = ::testing::AssertionFailure() << "row " << i << " of " << rows.size() << " is not the source's:";
        for (std::size_t j = 0; j < std::max(rows[i].size(), source[i].size()); ++j) {
            const std::string got = j < rows[i].size() ? cli::jsonValue(rows[i][j]) : "nothing";
            const std::string wanted = j < source[i].size() ? cli::jsonValue(source[i][j]) : "nothing";
            if (got != wanted) failure << "\n  field " << j + 1 << " holds " << got << " for " << wanted;
        }
        return failure;
    }
    return ::testing::AssertionSuccess();
}

// Whether `dumped` is whole lines from the start of `full`.
::testing::AssertionResult leadingLinesOf(const std::string& dumped, const std::string& full) {
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(dumped.begin(), dumped.end(), full.begin(), full.end()).first - dumped.begin());
    if (at == dumped.size() && (dumped.empty() || dumped.back() == '\n')) return ::testing::AssertionSuccess();
    // Both texts are alike up to `at`, so the line it falls in starts at the same place in each.
    const std::size_t start = at == 0 ? 0 : dumped.rfind('\n', at - 1) + 1;
    auto line = [start](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
    const auto lineNumber = std::count(dumped.begin(), dumped.begin() + static_cast<std::ptrdiff_t>(start), '\n') + 1;
    return ::testing::AssertionFailure() << "line " << lineNumber << " is\n  " << line(dumped)
                                         << "\nand the source's is\n  " << line(full);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts `args` with both streams in `log`, and `setting` ("NAME=value")
// added to the environment, for a test that kills it.
pid_t startProgram(std::vector<std::string> args, const std::string& log, std::string setting = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    if (!setting.empty()) env.push_back(setting.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Kill moments spread over a run `length` long: the first within 5 ms of the
// start, before or as the file opens; each other one in its own slice of
// the run, the last past its end. A fixed seed, so that a failing kill comes
// again at the same point of the run.
std::vector<std::chrono::milliseconds> killMoments(std::chrono::milliseconds length, int kills) {
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    const double end = 1.1 * static_cast<double>(length.count());
    std::vector<std::chrono::milliseconds> moments;
    for (int attempt = 0; attempt < kills; ++attempt) {
        const double from = attempt == 0 ? 0 : 5 + (end - 5) * (attempt - 1) / (kills - 1);
        const double to = attempt == 0 ? 5 : 5 + (end - 5) * attempt / (kills - 1);
        moments.emplace_back(static_cast<long>(from + (to - from) * within(random)));
    }
    return moments;
}

// Runs `args` to its end, as startProgram does, and says how long it took.
std::chrono::milliseconds timeOf(const std::vector<std::string>& args, const std::string& log,
                                 const std::string& setting = "") {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = startProgram(args, log, setting);
    int status = -1;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(log);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Kills the program at `delay` into its run and waits for it; its status.
int killAfter(pid_t child, std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// The benchmark database of one format, unpacked once per test; every run
// works on a copy of its own.
class AppendProcesses : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string packed = testsupport::fixture(std::string("bench/bench100k.") + GetParam() + ".gz");
        if (packed.empty() || !fs::exists(packed)) GTEST_SKIP() << "benchmark database not found; test not run";
        const std::string copy = temp_.copy(packed);
        Output unpacked = testsupport::run({"gunzip", copy});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        pristine_ = copy.substr(0, copy.size() - 3);
    }

    testsupport::TempDir temp_;
    std::string pristine_;
};

// The slow ones run for one format.
class LargeAppendProcesses : public AppendProcesses {};

constexpr char kSmallBudget[] = "VELLAMOND_MEMORY_MB=8";

// Kills `argsFor(file)` under the small budget at moments spread over a run
// as long as one takes here and now, each on a fresh copy of `original`.
// Every copy, as the next open finds it, has no journal and is sound; then
// `check` gets its target rows and whether the program was killed before
// it ended.
template <class Check>
void killUnderSmallBudget(const testsupport::TempDir& dir, const std::string& original,
                          const std::function<std::vector<std::string>(const std::string&)>& argsFor, Check check) {
    const std::string log = (dir.path() / "append.log").string();
    const std::chrono::milliseconds length = timeOf(argsFor(dir.copy(original, "timed")), log, kSmallBudget);
    int n = 0;
    for (const std::chrono::milliseconds delay : killMoments(length, 5)) {
        const std::string file = dir.copy(original, "kill-" + std::to_string(++n));
        const pid_t child = startProgram(argsFor(file), log, kSmallBudget);
        ASSERT_GT(child, 0) << "vellamond-cli could not be started";
        const int status = killAfter(child, delay);
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " ms of a " + std::to_string(length.count()) +
                     " ms run");
        const std::vector<Row> target = testsupport::readTableRows(file, "", "Target");
        EXPECT_FALSE(fs::exists(jet::Pager::journalPath(file)));
        expectSound(file);
        check(target, WIFSIGNALED(status));
        fs::remove(file);
    }
}

TEST_P(AppendProcesses, AKilledAppendLeavesTheFirstRowsOfTheSourceAndNoJournal) {
    const std::vector<Row> source = testsupport::readTableRows(pristine_, "", "Source");
    ASSERT_EQ(source.size(), kSourceRows);
    // The kills are spread over a whole run as long as one takes here and now.
    std::chrono::milliseconds length;
    {
        testsupport::TempDir dir;
        length = timeOf(appendArgs(dir.copy(pristine_)), (dir.path() / "append.log").string());
    }
    for (const std::chrono::milliseconds delay : killMoments(length, 6)) {
        testsupport::TempDir dir;
        const std::string file = dir.copy(pristine_);
        const std::string journal = jet::Pager::journalPath(file);
        const std::string log = (dir.path() / "append.log").string();
        const pid_t child = startProgram(appendArgs(file), log);
        ASSERT_GT(child, 0) << "vellamond-cli could not be started";
        const int status = killAfter(child, delay);
        const bool journalLeft = fs::exists(journal);
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " ms of a " + std::to_string(length.count()) +
                     " ms run; " + (journalLeft ? "a journal was left" : "no journal was left"));

        // Any open by the engine undoes the group the kill cut short.
        const std::vector<Row> target = testsupport::readTableRows(file, "", "Target");
        EXPECT_FALSE(fs::exists(journal)) << "the journal is still there after the next open";
        expectSound(file);
        EXPECT_TRUE(leadingRowsOf(target, source));
        if (!WIFSIGNALED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(log);
            EXPECT_EQ(target.size(), source.size()) << "the append finished before the kill";
        }
    }
}

// An append from another file into a table that already holds the source's
// rows, numbered anew, under a memory budget of 8 MB: its index pages leave
// memory for the file again and again within one long write group. Killed
// at any moment, it leaves the rows that were there and the first rows of
// the source after them.
TEST_P(LargeAppendProcesses, AKilledAppendWhoseGroupSpillsIntoTheFileLeavesAPrefix) {
    const std::vector<Row> source = testsupport::readTableRows(pristine_, "", "Source");
    testsupport::TempDir dir;
    const std::string from = dir.copy(pristine_, "from." + std::string(GetParam()));
    const std::string full = dir.copy(pristine_, "full." + std::string(GetParam()));
    ASSERT_EQ(testsupport::run(appendArgs(full)).status, 0);
    const std::vector<std::string> args = {VELLAMOND_CLI_PATH, "append", from, "Source", "", "Target", "--new-ids"};
    auto argsInto = [&](const std::string& file) {
        std::vector<std::string> a = args;
        a[4] = file;
        return a;
    };
    killUnderSmallBudget(dir, full, argsInto, [&](const std::vector<Row>& target, bool killed) {
        ASSERT_GE(target.size(), source.size());
        EXPECT_TRUE(std::equal(source.begin(), source.end(), target.begin())) << "the rows there before changed";
        // The new rows have numbers of their own; the rest is the source's.
        std::vector<Row> added(target.begin() + static_cast<std::ptrdiff_t>(source.size()), target.end());
        for (std::size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(added[i][0], jet::Value(static_cast<std::int32_t>(source.size() + i + 1)));
            added[i][0] = source[i][0];
        }
        EXPECT_TRUE(leadingRowsOf(added, source));
        if (!killed) {
            EXPECT_EQ(added.size(), source.size()) << "the append finished before the kill";
        }
    });
}

// An append held whole (--atomic) under a budget of 8 MB, so that its one
// group puts pages into the file long before it ends. Killed at any moment,
// it leaves the file without a row of it, or with every row.
TEST_P(LargeAppendProcesses, AKilledAtomicAppendLeavesNoRowOrEveryRow) {
    const std::vector<Row> source = testsupport::readTableRows(pristine_, "", "Source");
    testsupport::TempDir dir;
    auto atomicInto = [](const std::string& file) {
        std::vector<std::string> a = appendArgs(file);
        a.push_back("--atomic");
        return a;
    };
    killUnderSmallBudget(dir, pristine_, atomicInto, [&](const std::vector<Row>& target, bool killed) {
        EXPECT_TRUE(target.empty() || target == source) << target.size() << " rows of " << source.size();
        if (!killed) {
            EXPECT_EQ(target.size(), source.size()) << "the append finished before the kill";
        }
    });
}

TEST_P(AppendProcesses, OfTwoAppendsAtOnceOneAddsEveryRowAndTheOtherNone) {
    const std::vector<Row> source = testsupport::readTableRows(pristine_, "", "Source");
    ASSERT_EQ(source.size(), kSourceRows);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::TempDir dir;
        const std::string file = dir.copy(pristine_);
        std::latch ready(2);
        auto append = [&] {
            ready.arrive_and_wait();
            return testsupport::run(appendArgs(file));
        };
        auto a = std::async(std::launch::async, append), b = std::async(std::launch::async, append);
        const Output first = a.get(), second = b.get();
        for (const Output* o : {&first, &second}) {
            std::string text = o->out + o->err;
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
            for (const char* damage : {"damaged", "past the end of the file", "corrupt"})
                EXPECT_EQ(text.find(damage), std::string::npos) << shown(*o);
        }
        const Output& winner = first.status == 0 ? first : second;
        const Output& loser = first.status == 0 ? second : first;
        EXPECT_EQ(winner.status, 0) << shown(winner);
        EXPECT_EQ(winner.out, "appended 100000 of 100000 rows\n") << shown(winner);
        // The other is refused at its first row, or, had it begun writing
        // only once the first was done, finds every row already there.
        EXPECT_EQ(loser.status, 1) << shown(loser);
        if (loser.err.find("in use") != std::string::npos) {
            EXPECT_EQ(loser.out, "appended 0 of 100000 rows\n") << shown(loser);
            EXPECT_NE(loser.err.find("the append stopped at row 1:"), std::string::npos) << shown(loser);
        } else {
            EXPECT_EQ(loser.out, "appended 0 of 100000 rows; 100000 refused\n") << shown(loser);
        }
        expectSound(file);
        const std::vector<Row> target = testsupport::readTableRows(file, "", "Target");
        EXPECT_EQ(target.size(), source.size());
        EXPECT_TRUE(leadingRowsOf(target, source));
    }
}

TEST_P(AppendProcesses, AReaderDuringAnAppendSeesTheFirstRowsAndNoError) {
    const Output sourceRows = dump(pristine_, "Source");
    ASSERT_EQ(sourceRows.status, 0) << sourceRows.err;
    ASSERT_EQ(static_cast<std::size_t>(std::count(sourceRows.out.begin(), sourceRows.out.end(), '\n')), kSourceRows);
    testsupport::TempDir dir;
    const std::string file = dir.copy(pristine_);
    auto append = std::async(std::launch::async, [&] { return testsupport::run(appendArgs(file)); });
    auto sourceDuring = std::async(std::launch::async, [&] { return dump(file, "Source"); });
    do {
        const Output target = dump(file, "Target");
        ASSERT_EQ(target.status, 0) << target.err;
        EXPECT_EQ(target.err, "");
        EXPECT_TRUE(leadingLinesOf(target.out, sourceRows.out));
    } while (append.wait_for(0s) != std::future_status::ready);
    const Output appended = append.get();
    EXPECT_EQ(appended.status, 0) << shown(appended);
    EXPECT_EQ(appended.out, "appended 100000 of 100000 rows\n") << shown(appended);
    const Output source = sourceDuring.get();
    EXPECT_EQ(source.status, 0) << source.err;
    EXPECT_TRUE(source.out == sourceRows.out) << "the source read during the append differs from the source";
    const Output after = dump(file, "Target");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(after.out == sourceRows.out) << "the target differs from the source";
    expectSound(file);
}

INSTANTIATE_TEST_SUITE_P(Formats, AppendProcesses, ::testing::Values("mdb", "accdb"));
INSTANTIATE_TEST_SUITE_P(Formats, LargeAppendProcesses, ::testing::Values("accdb"));

}  // namespace
