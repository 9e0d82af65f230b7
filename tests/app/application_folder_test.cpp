#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/services.h"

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

// Users of an installed copy append to a sample of their own, since the
// installed one is read-only; what they appended survives the next click.
TEST(ApplicationFolderTest, AnInstalledSampleIsCopiedForTheUserOnceAndWritable) {
    QTemporaryDir root;
    const app::ApplicationFolder data{root.filePath("share/vellamond"), true};
    ASSERT_TRUE(QDir().mkpath(data.path + "/Samples"));
    QFile original(data.path + "/Samples/sample.mdb");
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("sample");
    original.close();
    original.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    const QString user = root.filePath("home/.local/share/vellamond");
    EXPECT_EQ(app::sampleDatabase({root.filePath("bin"), false}, user), root.filePath("bin") + "/Samples/sample.mdb");
    const QString copy = app::sampleDatabase(data, user);
    EXPECT_EQ(copy, user + "/Samples/sample.mdb");
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::Append));
    written.write(" and rows");
    written.close();
    EXPECT_EQ(app::sampleDatabase(data, user), copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "sample and rows");

    // Where no copy can be made, the button still names the installed file.
    EXPECT_EQ(app::sampleDatabase(data, original.fileName() + "/not-a-folder"), original.fileName());
}

}  // namespace
