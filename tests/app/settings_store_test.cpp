/*
 * Tests app::SettingsStore, which keeps named settings in an INI file under one group. When the
 * store is given an app::SecretStore, it keeps passwords in that keyring and leaves them empty in
 * the file. Each write reaches the disk at once, so a new store or a plain QSettings sees it, and
 * the file is held at mode 0600. A keyring that fails makes the store fall back to the file.
 * moveSecretsToKeyring moves passwords already in the file into a keyring that accepts them.
 * desktopKeyring gives up on a bus that does not answer within its timeout.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <optional>

#include "app/secret_store.h"
#include "app/settings_store.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // Each test starts with no file, so values written by an earlier test cannot be read back.
    void SetUp() override { QFile::remove(app::SettingsStore::fileName()); }
    app::SettingsStore store;
};

TEST_F(SettingsStoreTest, AbsentKeysGiveTheFallback) {
    EXPECT_EQ(store.read(app::kAccessMDBFile), QString());
    EXPECT_EQ(store.read(app::kShowAgain, "0"), "0");
}

TEST_F(SettingsStoreTest, EveryWriteIsOnDiskAtOnceForANewStoreToRead) {
    // Leading and trailing spaces, ';' and '=' must all survive the round trip through the INI
    // file unchanged.
    store.write(app::kAccessPassword, " p;w=d ");
    QSettings file(app::SettingsStore::fileName(), QSettings::IniFormat);
    EXPECT_EQ(file.value("Vellamond/AccessPassword").toString(), " p;w=d ");
    EXPECT_EQ(app::SettingsStore().read(app::kAccessPassword), " p;w=d ");
}

TEST_F(SettingsStoreTest, AnEmptyValueKeepsItsKey) {
    store.write(app::kAccessMDBFile, "abc");
    // Writing "" stores an empty value rather than removing the key, so the fallback "absent" is
    // not returned.
    store.write(app::kAccessMDBFile, "");
    EXPECT_EQ(store.read(app::kAccessMDBFile, "absent"), "");
}

TEST_F(SettingsStoreTest, TheFileIsReadableByItsOwnerOnly) {
    store.write(app::kAccessPassword2, "secret");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(app::SettingsStore::fileName()).constData(), &st), 0);
    // Only the permission bits are compared; 0600 means read and write for the owner and nothing
    // for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Also when the file was left readable by others before.
    ::chmod(QFile::encodeName(app::SettingsStore::fileName()).constData(), 0644);
    // The file was opened to others with 0644 just before, so this write must tighten the mode
    // again.
    store.write(app::kAccessPassword2, "secret2");
    ASSERT_EQ(::stat(QFile::encodeName(app::SettingsStore::fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A keyring in memory that can be made to fail.
class MemoryKeyring : public app::SecretStore {
public:
    // A missing key reads as an empty string, while a failing keyring gives nullopt to mark a
    // failed lookup.
    std::optional<QString> lookup(const QString& key) override {
        if (fails) return std::nullopt;
        return kept.count(key) ? kept[key] : QString();
    }
    // When fails is set, nothing is kept and false tells the store the value was not stored.
    bool store(const QString& key, const QString& value) override {
        if (fails) return false;
        kept[key] = value;
        return true;
    }
    std::map<QString, QString> kept;
    bool fails = false;
};

// Reads a key straight from the INI file, under the same group the store writes to, and gives
// "absent" when the key is missing.
QString inFile(const char* key) {
    return QSettings(app::SettingsStore::fileName(), QSettings::IniFormat)
        .value(QString("Vellamond/") + key, "absent")
        .toString();
}

TEST_F(SettingsStoreTest, WithAKeyringTheFileKeepsOnlyEmptyPasswords) {
    MemoryKeyring keyring;
    app::SettingsStore withKeyring(&keyring);
    withKeyring.write(app::kAccessPassword, "pw1");
    withKeyring.write(app::kAccessMDBFile, "/data/a.mdb");
    EXPECT_EQ(keyring.kept[app::kAccessPassword], "pw1");
    EXPECT_EQ(inFile(app::kAccessPassword), "");
    EXPECT_EQ(inFile(app::kAccessMDBFile), "/data/a.mdb");
    // A new store reading through the same keyring gets the password from the keyring, since the
    // file holds only "".
    EXPECT_EQ(app::SettingsStore(&keyring).read(app::kAccessPassword), "pw1");

    // A keyring that fails keeps nothing back: the password goes to the file.
    keyring.fails = true;
    withKeyring.write(app::kAccessPassword2, "pw2");
    EXPECT_EQ(inFile(app::kAccessPassword2), "pw2");
    // The lookup fails, so read takes the value that went to the file.
    EXPECT_EQ(withKeyring.read(app::kAccessPassword2), "pw2");
}

TEST_F(SettingsStoreTest, PasswordsLeftInTheFileMoveIntoTheKeyring) {
    store.write(app::kAccessPassword, "old1");
    store.write(app::kAccessPassword2, "old2");
    MemoryKeyring failing;
    failing.fails = true;
    // With a failing keyring nothing moves, and the file keeps its passwords.
    app::SettingsStore(&failing).moveSecretsToKeyring();
    EXPECT_EQ(inFile(app::kAccessPassword), "old1");

    MemoryKeyring keyring;
    app::SettingsStore(&keyring).moveSecretsToKeyring();
    EXPECT_EQ(keyring.kept[app::kAccessPassword], "old1");
    EXPECT_EQ(keyring.kept[app::kAccessPassword2], "old2");
    EXPECT_EQ(inFile(app::kAccessPassword), "");
    EXPECT_EQ(inFile(app::kAccessPassword2), "");
}

// A bus that takes the connection and never answers: the keyring is given
// up after its patience rather than holding the program.
TEST(DesktopKeyringTest, ASilentBusIsNoKeyring) {
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath("bus"));
    // The socket listens but is never accepted or read, so a client can connect and then waits for
    // replies that never come.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The session bus address points at this socket only for this call and is restored afterwards,
    // so later tests use the real bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    // After 300 ms of silence the keyring is given up and no object is returned.
    EXPECT_EQ(app::desktopKeyring(std::chrono::milliseconds(300)), nullptr);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    ::close(listener);
}

}  // namespace
