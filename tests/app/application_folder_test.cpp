#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/application_folder.h"
#include "app/build_settings.h"

namespace {

TEST(ApplicationFolderTest, TheInstalledDataFolderWinsOverTheProgramsOwnFolder) {
    QTemporaryDir root;
    const QString bin = root.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));

    const app::ApplicationFolder buildTree = app::applicationFolderOf(bin, "../share/vellamond");
    EXPECT_EQ(buildTree.path, bin);
    EXPECT_FALSE(buildTree.installed);

    ASSERT_TRUE(QDir().mkpath(root.filePath("share/vellamond")));
    const app::ApplicationFolder installed = app::applicationFolderOf(bin, "../share/vellamond");
    EXPECT_EQ(installed.path, root.filePath("share/vellamond"));
    EXPECT_TRUE(installed.installed);
    // However it was built, an installed copy shows the splash for its full time.
    EXPECT_FALSE(app::InDevelopmentEnvironment(installed));
}

}  // namespace
