// The per-user settings store: the four entries of the database selection
// screen and whether the splash is wanted.
#pragma once

#include <QString>

#include "app/secret_store.h"

namespace app {

constexpr char kApplicationName[] = "Kestrilon";
constexpr char kSection[] = "Vellamond";

constexpr char kAccessMDBFile[] = "AccessMDBFile";
constexpr char kAccessPassword[] = "AccessPassword";
constexpr char kAccessMDBFile2[] = "AccessMDBFile2";
constexpr char kAccessPassword2[] = "AccessPassword2";
constexpr char kShowAgain[] = "ShowAgain";

// Texts under the application name and section above, kept in the user's
// configuration folder. Nothing is cached: every read goes to the store and
// every write reaches the disk before write() returns.
//
// The two passwords go to the desktop keyring when there is one: the file
// then keeps their keys with empty values. Without a keyring, or once it
// fails, they are kept in the file as typed, which only its owner can read.
class SettingsStore {
public:
    explicit SettingsStore(SecretStore* secrets = nullptr) : secrets_(secrets) {}
    // Moves passwords an older version left in the file into the keyring,
    // blanking them in the file once the keyring holds them.
    void moveSecretsToKeyring();
    // The stored text, or `fallback` when the key was never written.
    QString read(const QString& key, const QString& fallback = QString()) const;
    void write(const QString& key, const QString& value);
    // Where the store keeps its file.
    static QString fileName();

private:
    QString readFile(const QString& key, const QString& fallback) const;
    void writeFile(const QString& key, const QString& value);

    SecretStore* secrets_;
};

}  // namespace app
