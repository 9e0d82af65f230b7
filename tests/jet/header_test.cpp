/*
 * Opens the Jet 3 sample read-only and checks the detected version and that page 2 holds a table
 * definition.
 */
#include <gtest/gtest.h>

#include "jet/storage/pager.h"
#include "support/fixtures.h"

TEST(Header, OpensEachGeneration) {
    REQUIRE_FIXTURES();
    jet::Pager p(testsupport::fixture("jet/V1997/testV1997.mdb"), "", jet::Pager::Mode::ReadOnly);
    EXPECT_EQ(p.format().version, jet::Version::Jet3);
    EXPECT_EQ(p.read(2)->at(0), jet::kPageTableDef);
}
