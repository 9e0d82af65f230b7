// The per-user settings store: the four entries of the database selection
// screen and whether the splash is wanted.
#pragma once

#include <QString>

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
class SettingsStore {
public:
    // The stored text, or `fallback` when the key was never written.
    QString read(const QString& key, const QString& fallback = QString()) const;
    void write(const QString& key, const QString& value);
    // Where the store keeps its file.
    static QString fileName();
};

}  // namespace app
