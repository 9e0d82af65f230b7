// Appends held whole: a dry run prints what the real run prints and leaves
// the file byte for byte as it was; an atomic run stores every row, or none
// when one is refused. Both through one file and between two.
#include <gtest/gtest.h>

#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/mdbtools.h"
#include "support/programs.h"

namespace {

using testsupport::cli;
using testsupport::Output;

struct Job {
    std::string name;
    bool sameFile;
    int runsBefore;  // real runs first; a second run repeats every key
};

// The job "New Customers" into "Customers", on fresh copies of the sample.
class WholeRun : public ::testing::TestWithParam<Job> {
protected:
    void SetUp() override {
        target_ = dir_.copy(VELLAMOND_SAMPLE_DATABASE, "target.mdb");
        source_ = GetParam().sameFile ? target_ : dir_.copy(VELLAMOND_SAMPLE_DATABASE, "source.mdb");
        for (int i = 0; i < GetParam().runsBefore; ++i) ASSERT_EQ(cli(args({})).status, 0);
    }
    std::vector<std::string> args(const std::vector<std::string>& options) const {
        std::vector<std::string> a = {"append", source_, "New Customers", target_, "Customers"};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
    // The same job, stored as it goes, on a copy of the target as it is now.
    Output realRun(const std::string& copyName) {
        const std::string copy = dir_.copy(target_, copyName);
        std::vector<std::string> a = args({});
        a[3] = copy;
        if (GetParam().sameFile) a[1] = copy;
        real_ = copy;
        return cli(a);
    }

    testsupport::TempDir dir_;
    std::string source_, target_, real_;
};

}  // namespace

TEST_P(WholeRun, ADryRunPrintsWhatTheRunWouldAndStoresNothing) {
    const std::string digest = testsupport::fileDigest(target_);
    const Output real = realRun("real.mdb");
    const Output dry = cli(args({"--dry-run"}));
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(testsupport::fileDigest(target_), digest);
    EXPECT_FALSE(std::filesystem::exists(target_ + "-journal"));
}

TEST_P(WholeRun, AnAtomicRunStoresEveryRowOrNone) {
    const std::string digest = testsupport::fileDigest(target_);
    const Output real = realRun("real.mdb");
    const Output atomic = cli(args({"--atomic"}));
    if (real.status == 0) {
        EXPECT_EQ(atomic.status, 0) << atomic.err;
        EXPECT_EQ(atomic.out, real.out);
        EXPECT_EQ(cli({"dump", target_, "Customers"}).out, cli({"dump", real_, "Customers"}).out);
        EXPECT_EQ(cli({"check", target_}).status, 0);
        ASSERT_TRUE(testsupport::mdbtoolsInstalled());
        EXPECT_EQ(testsupport::mdbJson(target_, "Customers").out, testsupport::mdbJson(real_, "Customers").out);
    } else {
        EXPECT_EQ(atomic.status, 2);
        EXPECT_NE(atomic.err.find("nothing was stored"), std::string::npos) << atomic.err;
        EXPECT_NE(atomic.out.find("appended 0 of"), std::string::npos) << atomic.out;
        EXPECT_EQ(testsupport::fileDigest(target_), digest);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, WholeRun,
                         ::testing::Values(Job{"OneFileNewRows", true, 0}, Job{"OneFileRepeatedKeys", true, 1},
                                           Job{"TwoFilesNewRows", false, 0}, Job{"TwoFilesRepeatedKeys", false, 1}),
                         [](const auto& info) { return info.param.name; });
