/*
 * Tests app::NumberedStatements, which runs each numbered step, catches whatever the step throws
 * and shows it as an "Application Error" message with an exclamation icon. ApplicationErrorText
 * builds that message from the description, the source string and the step's number. A failed step
 * returns false, but the caller goes on, so the next step still runs. test() reports a throwing
 * condition the same way and counts it as true.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/numbered_statements.h"
#include "db/error.h"
#include "support/gui_fakes.h"

namespace {

// The source ends in a space because ApplicationErrorText appends "at line N" straight after it.
constexpr char kSource[] = "in Vellamond11/7/2013.Form1.PushButton2_Click ";

TEST(ErrorReportTest, TextCarriesDescriptionSourceNumberAndSupportRequest) {
    EXPECT_EQ(app::ApplicationErrorText(kSource, "Disk full", 104),
              "Disk full\r\nin Vellamond11/7/2013.Form1.PushButton2_Click at line 104\r\r"
              "Please email screenshot of this message to support@kestrilon.example");
    // With an empty description the text begins directly with the line end before the source.
    EXPECT_TRUE(app::ApplicationErrorText(kSource, "", 112).startsWith("\r\nin Vellamond"));
}

// Both "\r\n" and a lone "\r" become one "\n", so "\r\r" gives two line breaks.
TEST(ErrorReportTest, LineEndsShowAsLineBreaks) { EXPECT_EQ(app::displayText("a\r\nb\r\rc"), "a\nb\n\nc"); }

class NumberedStatementsTest : public ::testing::Test {
protected:
    testsupport::RecordingMessageBoxes boxes;
    // The statements report to the recording boxes, which keep each shown message in the order it
    // was shown.
    app::NumberedStatements statements{boxes, kSource};
    std::vector<int> ran;
};

TEST_F(NumberedStatementsTest, AFailedStepIsReportedOnceAndTheNextStepRuns) {
    EXPECT_TRUE(statements.step(100, [&] { ran.push_back(100); }));
    EXPECT_FALSE(statements.step(102, [&] { throw db::Error("Could not open", -2147467259); }));
    statements.step(104, [&] { ran.push_back(104); });

    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, app::ApplicationErrorText(kSource, "Could not open", 102));
    EXPECT_EQ(boxes.shown[0].caption, "Application Error");
    EXPECT_EQ(boxes.shown[0].icon, app::MessageIcon::Exclamation);
}

TEST_F(NumberedStatementsTest, TwoFailuresGiveTwoReportsInTheirOrder) {
    statements.step(100, [] { throw std::runtime_error("first"); });
    statements.step(102, [] { throw std::runtime_error("second"); });
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("first\r\n"));
    EXPECT_TRUE(boxes.shown[0].text.contains("at line 100\r"));
    EXPECT_TRUE(boxes.shown[1].text.startsWith("second\r\n"));
    EXPECT_TRUE(boxes.shown[1].text.contains("at line 102\r"));
}

TEST_F(NumberedStatementsTest, AFailedTestTakesTheThenBranch) {
    // A condition that throws counts as true, so the then branch (110) runs and the else branch
    // (118) does not.
    if (statements.test(108, []() -> bool { throw std::runtime_error("cannot compare"); })) ran.push_back(110);
    else ran.push_back(118);
    EXPECT_EQ(ran, std::vector<int>{110});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains("at line 108\r"));

    // A condition that returns normally is passed through as it is and reports nothing.
    EXPECT_FALSE(statements.test(108, [] { return false; }));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

}  // namespace
