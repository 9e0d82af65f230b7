// The generated sample database behind "Load Sample/Example Database": its
// tables in both lists, a pair of the same layout that appends once and
// clashes on its keys the second time, and a pair of different widths.
#include <gtest/gtest.h>

#include "append_test_support.h"

namespace {

using testsupport::tableRows;
using Strings = std::vector<std::string>;

constexpr char kFieldCountsDiffer[] = "Tables do not have same number of fields (columns).";
constexpr char kDone[] = "Done.";

// The sample as the build made it, in this test's application folder, where
// the sample button looks for it; then "Next >".
class SampleDatabase : public testsupport::AppendScreens {
protected:
    SampleDatabase() {
        QDir().mkpath(world.folder() + "/Samples");
        QFile::copy(QStringLiteral(VELLAMOND_SAMPLE_DATABASE), sample());
        QFile(sample()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QTest::mouseClick(form1.PushButton4, Qt::LeftButton);
        QTest::mouseClick(form1.PushButton2, Qt::LeftButton);
    }

    QString sample() const { return world.folder() + "/Samples/sample.mdb"; }

    static Strings listed(const app::ListBox* list) {
        Strings names;
        for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
        return names;
    }
};

TEST_F(SampleDatabase, BothListsHoldItsTablesAndNewCustomersAppendOnceToCustomers) {
    const Strings tables = {"Customers", "New Customers", "Orders", "Orders Archive", "Suppliers"};
    EXPECT_EQ(listed(form2().List1), tables);
    EXPECT_EQ(listed(form2().List2), tables);

    const std::string file = sample().toStdString();
    const auto customers = tableRows(file, "Customers");
    const auto newCustomers = tableRows(file, "New Customers");
    ASSERT_FALSE(newCustomers.empty());
    pick("Customers", "New Customers");
    startAppending();
    EXPECT_EQ(shown, Strings{kDone});
    auto expected = customers;
    expected.insert(expected.end(), newCustomers.begin(), newCustomers.end());
    EXPECT_EQ(tableRows(file, "Customers"), expected);

    shown.clear();
    startAppending();
    EXPECT_EQ(reported(), std::vector<int>(newCustomers.size(), 180));
    EXPECT_EQ(shown.back(), kDone);
    EXPECT_EQ(tableRows(file, "Customers"), expected);
    EXPECT_TRUE(testsupport::soundFile(file));
}

TEST_F(SampleDatabase, TablesOfDifferentWidthsGetTheFieldCountMessage) {
    const std::string file = sample().toStdString();
    const auto customers = tableRows(file, "Customers");
    pick("Customers", "Suppliers");
    startAppending();
    EXPECT_EQ(shown, Strings{kFieldCountsDiffer});
    EXPECT_EQ(tableRows(file, "Customers"), customers);
}

}  // namespace
