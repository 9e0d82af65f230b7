// The passwords of the first screen in a real Secret Service: the suite
// runs this under a private D-Bus session with gnome-keyring
// (keyring_session.sh).
#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>

#include "app/secret_store.h"
#include "app/settings_store.h"
#include "screens/select_db/form1.h"
#include "support/gui_fakes.h"

namespace {

QString inFile(const char* key) {
    return QSettings(app::SettingsStore::fileName(), QSettings::IniFormat)
        .value(QString("Vellamond/") + key, "absent")
        .toString();
}

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyring = app::desktopKeyring();
        ASSERT_NE(keyring, nullptr) << "no Secret Service answered";
        for (const char* key : {app::kAccessPassword, app::kAccessPassword2}) ASSERT_TRUE(keyring->store(key, ""));
        world.emplace();
        world->settings = app::SettingsStore(keyring.get());
    }
    // A start of the program with the keyring: the store moves what an
    // older version left in the file, and the first screen restores it.
    void start() {
        world->settings.moveSecretsToKeyring();
        form.emplace(world->services);
        form->Start();
    }
    std::unique_ptr<app::SecretStore> keyring;
    std::optional<testsupport::World> world;
    std::optional<screens::Form1> form;
};

}  // namespace

TEST_F(KeyringTest, ATypedPasswordIsKeptInTheKeyringAndComesBackAtTheNextStart) {
    start();
    QTest::keyClicks(form->Text2, "Secret123");
    EXPECT_EQ(keyring->lookup(app::kAccessPassword), "Secret123");
    EXPECT_EQ(inFile(app::kAccessPassword), "");

    form.reset();
    start();
    EXPECT_EQ(form->Text2->text(), "Secret123");
}

TEST_F(KeyringTest, APasswordAnOlderVersionLeftInTheFileMovesIntoTheKeyring) {
    QSettings old(app::SettingsStore::fileName(), QSettings::IniFormat);
    old.setValue("Vellamond/AccessPassword2", "Plain456");
    old.sync();
    start();
    EXPECT_EQ(keyring->lookup(app::kAccessPassword2), "Plain456");
    EXPECT_EQ(inFile(app::kAccessPassword2), "");
    EXPECT_EQ(form->Text4->text(), "Plain456");
}
