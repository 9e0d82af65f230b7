#include "app/settings_store.h"

#include <QFile>
#include <QSettings>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// One file per application name, one group per section, as the store is
// addressed; system-wide files are not consulted, the store is the user's.
std::unique_ptr<QSettings> open() {
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kApplicationName);
    settings->setFallbacksEnabled(false);
    return settings;
}

QString keyPath(const QString& key) { return QString(kSection) + '/' + key; }

// Without a keyring, passwords are stored as typed (stored files rely on
// that), so the file is for its owner's eyes only. Creating it first with that mode leaves no moment
// in which a fresh file is readable by others.
void restrictToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
    ::chmod(name.constData(), S_IRUSR | S_IWUSR);
}

bool isSecret(const QString& key) { return key == kAccessPassword || key == kAccessPassword2; }

}  // namespace

QString SettingsStore::read(const QString& key, const QString& fallback) const {
    if (secrets_ && isSecret(key)) {
        // A password the keyring does not hold may still be in the file,
        // written while the keyring failed.
        const std::optional<QString> kept = secrets_->lookup(key);
        if (kept && !kept->isEmpty()) return *kept;
    }
    return readFile(key, fallback);
}

void SettingsStore::write(const QString& key, const QString& value) {
    const bool inKeyring = secrets_ && isSecret(key) && secrets_->store(key, value);
    writeFile(key, inKeyring ? QString() : value);
}

void SettingsStore::moveSecretsToKeyring() {
    if (!secrets_) return;
    for (const char* key : {kAccessPassword, kAccessPassword2}) {
        const QString typed = readFile(key, QString());
        if (!typed.isEmpty() && secrets_->store(key, typed)) writeFile(key, QString());
    }
}

QString SettingsStore::readFile(const QString& key, const QString& fallback) const {
    return open()->value(keyPath(key), fallback).toString();
}

void SettingsStore::writeFile(const QString& key, const QString& value) {
    std::unique_ptr<QSettings> settings = open();
    restrictToOwner(settings->fileName());
    settings->setValue(keyPath(key), value);
    settings->sync();
    restrictToOwner(settings->fileName());
}

QString SettingsStore::fileName() { return open()->fileName(); }

}  // namespace app
