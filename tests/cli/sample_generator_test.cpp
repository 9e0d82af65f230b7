// make_sample as the build runs it: run again now, it writes the same bytes
// as the build did, and the file is sound.
#include <gtest/gtest.h>

#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/programs.h"

TEST(SampleGenerator, ARunNowWritesTheBuildsSoundFileByteForByte) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "sample.mdb").string();
    const testsupport::Output o = testsupport::run(
        {"/usr/bin/env", "SOURCE_DATE_EPOCH=" VELLAMOND_SAMPLE_DATE_EPOCH, VELLAMOND_MAKE_SAMPLE_PATH, path});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testsupport::fileDigest(path), testsupport::fileDigest(VELLAMOND_SAMPLE_DATABASE));
    EXPECT_EQ(testsupport::run({VELLAMOND_CLI_PATH, "check", path}).status, 0);
}
