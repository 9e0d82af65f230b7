#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QFile>
#include <QSettings>

#include "app/settings_store.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(app::SettingsStore::fileName()); }
    app::SettingsStore store;
};

TEST_F(SettingsStoreTest, AbsentKeysGiveTheFallback) {
    EXPECT_EQ(store.read(app::kAccessMDBFile), QString());
    EXPECT_EQ(store.read(app::kShowAgain, "0"), "0");
}

TEST_F(SettingsStoreTest, EveryWriteIsOnDiskAtOnceForANewStoreToRead) {
    store.write(app::kAccessPassword, " p;w=d ");
    QSettings file(app::SettingsStore::fileName(), QSettings::IniFormat);
    EXPECT_EQ(file.value("Vellamond/AccessPassword").toString(), " p;w=d ");
    EXPECT_EQ(app::SettingsStore().read(app::kAccessPassword), " p;w=d ");
}

TEST_F(SettingsStoreTest, AnEmptyValueKeepsItsKey) {
    store.write(app::kAccessMDBFile, "abc");
    store.write(app::kAccessMDBFile, "");
    EXPECT_EQ(store.read(app::kAccessMDBFile, "absent"), "");
}

TEST_F(SettingsStoreTest, TheFileIsReadableByItsOwnerOnly) {
    store.write(app::kAccessPassword2, "secret");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(app::SettingsStore::fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Also when the file was left readable by others before.
    ::chmod(QFile::encodeName(app::SettingsStore::fileName()).constData(), 0644);
    store.write(app::kAccessPassword2, "secret2");
    ASSERT_EQ(::stat(QFile::encodeName(app::SettingsStore::fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
