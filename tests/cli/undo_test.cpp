// vellamond-cli undo takes back the last append byte for byte, and refuses,
// changing nothing, whenever the file or the record is not as that append
// left them.
#include <gtest/gtest.h>

#include <filesystem>

#include "jet/storage/pager.h"
#include "support/append_support.h"
#include "support/file_edits.h"
#include "support/fixtures.h"
#include "support/mdbtools.h"
#include "support/programs.h"

namespace {

using testsupport::cli;
using testsupport::Output;

std::string recordOf(const std::string& file) { return file + ".vellamond-undo"; }

struct Job {
    std::string name;
    std::string file;  // empty: the sample database
    std::string source, target, password;
};

std::vector<std::string> withPassword(std::vector<std::string> args, const std::string& password) {
    if (!password.empty()) args.insert(args.end(), {"--password", password});
    return args;
}

class Undo : public ::testing::TestWithParam<Job> {
protected:
    void SetUp() override {
        const Job& job = GetParam();
        if (!job.file.empty()) REQUIRE_FIXTURES();
        const std::string from = job.file.empty() ? VELLAMOND_SAMPLE_DATABASE : testsupport::fixture(job.file);
        file_ = dir_.copy(from, "target" + std::filesystem::path(from).extension().string());
        pristine_ = testsupport::fileDigest(file_);
    }
    Output append() const {
        const Job& job = GetParam();
        std::vector<std::string> args = {"append", file_, job.source, file_, job.target, "--new-ids"};
        if (!job.password.empty())
            args.insert(args.end(), {"--src-password", job.password, "--dst-password", job.password});
        return cli(args);
    }
    Output undo() const { return cli(withPassword({"undo", file_}, GetParam().password)); }
    // An append that stored rows, and the digest it left.
    std::string appended() const {
        const Output run = append();
        EXPECT_LE(run.status, 1) << run.err;
        EXPECT_TRUE(std::filesystem::exists(recordOf(file_)));
        return testsupport::fileDigest(file_);
    }
    void expectRefused(const Output& refused, const std::string& digest, const std::string& why) const {
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(why), std::string::npos) << refused.err;
        EXPECT_EQ(testsupport::fileDigest(file_), digest);
    }

    testsupport::TempDir dir_;
    std::string file_, pristine_;
};

}  // namespace

TEST_P(Undo, TakesBackTheLastAppendByteForByte) {
    appended();
    const Output undone = undo();
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(testsupport::fileDigest(file_), pristine_);
    EXPECT_FALSE(std::filesystem::exists(recordOf(file_)));
    EXPECT_EQ(cli(withPassword({"check", file_}, GetParam().password)).status, 0);
    if (GetParam().password.empty()) {
        ASSERT_TRUE(testsupport::mdbtoolsInstalled());
        EXPECT_EQ(testsupport::mdbJson(file_, GetParam().target).status, 0);
    }
    expectRefused(undo(), pristine_, "no sealed undo record");
}

TEST_P(Undo, RefusesARecordThatIsTornOrDamaged) {
    const std::string digest = appended();
    const jet::Bytes sealed = testsupport::readFile(recordOf(file_));
    jet::Bytes torn(sealed.begin(), sealed.end() - 8);
    testsupport::writeFile(recordOf(file_), torn);
    expectRefused(undo(), digest, "not sealed or is damaged");
    jet::Bytes damaged = sealed;
    damaged[damaged.size() / 2] ^= 1;
    testsupport::writeFile(recordOf(file_), damaged);
    expectRefused(undo(), digest, "not sealed or is damaged");
    // What a run killed before its seal leaves.
    std::filesystem::rename(recordOf(file_), recordOf(file_) + ".part");
    expectRefused(undo(), digest, "no sealed undo record");
}

// The record of the first of two appends, put back after the second: the
// file changed since, and the first page the second changed is named.
TEST_P(Undo, RefusesOnceALaterWriteChangedTheTable) {
    appended();
    const jet::Bytes first = testsupport::readFile(recordOf(file_));
    const std::string digest = appended();
    testsupport::writeFile(recordOf(file_), first);
    expectRefused(undo(), digest, "has changed since");
    EXPECT_NE(undo().err.find("page "), std::string::npos);
}

TEST_P(Undo, RefusesWhileAnotherWriterHoldsTheFile) {
    const std::string digest = appended();
    {
        jet::Pager writer(file_, GetParam().password, jet::Pager::Mode::ReadWrite);
        writer.begin();
        expectRefused(undo(), digest, "in use");
    }
    EXPECT_EQ(undo().status, 0);
}

// A dry run stores nothing and keeps the record of the run before it, which
// then still takes that run back.
TEST_P(Undo, ADryRunLeavesTheRecordOfTheRunBefore) {
    appended();
    const std::string record = testsupport::fileDigest(recordOf(file_));
    const Job& job = GetParam();
    std::vector<std::string> dry = {"append", file_, job.source, file_, job.target, "--new-ids", "--dry-run"};
    if (!job.password.empty()) dry.insert(dry.end(), {"--src-password", job.password, "--dst-password", job.password});
    EXPECT_LE(cli(dry).status, 1);
    EXPECT_EQ(testsupport::fileDigest(recordOf(file_)), record);
    EXPECT_EQ(undo().status, 0);
    EXPECT_EQ(testsupport::fileDigest(file_), pristine_);
}

INSTANTIATE_TEST_SUITE_P(Files, Undo,
                         ::testing::Values(Job{"SampleMdb", "", "New Customers", "Customers", ""},
                                           Job{"Accdb", "jet/V2019/extDateTestV2019.accdb", "Table1", "Table1", ""},
                                           Job{"EncryptedAccdb", "crypt/db2013-enc.accdb", "Customers", "Customers",
                                               "1234"}),
                         [](const auto& info) { return info.param.name; });

// A second run of the sample's job repeats every key: held whole, it is
// refused and stores nothing, and the record of the first run stays.
TEST(UndoRecord, ARefusedAtomicRunLeavesTheRecordOfTheRunBefore) {
    testsupport::TempDir dir;
    const std::string file = dir.copy(VELLAMOND_SAMPLE_DATABASE, "target.mdb");
    const std::string pristine = testsupport::fileDigest(file);
    const std::vector<std::string> job = {"append", file, "New Customers", file, "Customers"};
    ASSERT_EQ(cli(job).status, 0);
    const std::string record = testsupport::fileDigest(recordOf(file));
    std::vector<std::string> atomic = job;
    atomic.push_back("--atomic");
    EXPECT_EQ(cli(atomic).status, 2);
    EXPECT_EQ(testsupport::fileDigest(recordOf(file)), record);
    EXPECT_EQ(cli({"undo", file}).status, 0);
    EXPECT_EQ(testsupport::fileDigest(file), pristine);
}

// An import is taken back as an append is, the table it made included; a
// run with --no-undo keeps no record, and the one before no longer fits.
TEST(UndoRecord, AnImportIsTakenBackAndARunWithoutRecordKeepsNone) {
    testsupport::TempDir dir;
    const std::string file = dir.copy(VELLAMOND_SAMPLE_DATABASE, "target.mdb");
    const std::string data = (dir.path() / "customers.csv").string();
    ASSERT_EQ(cli({"export", file, "New Customers", "--output", data}).status, 0);
    const std::string pristine = testsupport::fileDigest(file);
    ASSERT_EQ(cli({"import", file, "Imported", data, "--create"}).status, 0);
    EXPECT_EQ(cli({"undo", file}).status, 0);
    EXPECT_EQ(testsupport::fileDigest(file), pristine);

    ASSERT_EQ(cli({"import", file, "Imported", data, "--create"}).status, 0);
    const std::string record = testsupport::fileDigest(recordOf(file));
    ASSERT_EQ(cli({"append", file, "New Customers", file, "Customers", "--no-undo"}).status, 0);
    EXPECT_EQ(testsupport::fileDigest(recordOf(file)), record);
    const std::string appended = testsupport::fileDigest(file);
    EXPECT_EQ(cli({"undo", file}).status, 2);
    EXPECT_EQ(testsupport::fileDigest(file), appended);
}
