// Where the two database passwords are kept when the desktop has a keyring:
// the Secret Service, through libsecret. The settings store asks it first
// and keeps only empty values of those keys in its file.
#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace app {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret kept under `key`, empty when there is none; nullopt when
    // the store failed or did not answer in time.
    virtual std::optional<QString> lookup(const QString& key) = 0;
    // Keeps `value` under `key`, or forgets the key for an empty value;
    // false when the store failed or did not answer in time.
    virtual bool store(const QString& key, const QString& value) = 0;
};

// The desktop keyring, or null when no Secret Service answers on the
// session bus within `patience`. A keyring that later fails or keeps a call
// waiting longer than that is given up until the program starts again:
// its calls then fail at once, so that typing never waits on it.
std::unique_ptr<SecretStore> desktopKeyring(std::chrono::milliseconds patience = std::chrono::milliseconds(1500));

}  // namespace app
