// libsecret's headers come first: GLib names a field "signals", which Qt
// defines as a keyword.
#include <libsecret/secret.h>

#include "app/secret_store.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace app {

namespace {

constexpr char kLabelPrefix[] = "Vellamond ";

const SecretSchema* passwordSchema() {
    static const SecretSchema schema = {
        "example.kestrilon.Vellamond.Password",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// A libsecret call's answer: what it gave, or that it failed.
struct Answer {
    bool ok = false;
    std::string text;
};

Answer lookupNow(const std::string& key) {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(passwordSchema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return {};
    }
    Answer answer{true, found ? found : ""};
    secret_password_free(found);
    return answer;
}

Answer storeNow(const std::string& key, const std::string& value) {
    GError* error = nullptr;
    if (value.empty()) {
        secret_password_clear_sync(passwordSchema(), nullptr, &error, "key", key.c_str(), nullptr);
    } else {
        const std::string label = kLabelPrefix + key;
        secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                   &error, "key", key.c_str(), nullptr);
    }
    if (error) {
        g_error_free(error);
        return {};
    }
    return {true, ""};
}

class Keyring : public SecretStore {
public:
    explicit Keyring(std::chrono::milliseconds patience) : patience_(patience) {}

    std::optional<QString> lookup(const QString& key) override {
        const Answer a = call([k = key.toStdString()] { return lookupNow(k); });
        if (!a.ok) return std::nullopt;
        return QString::fromStdString(a.text);
    }
    bool store(const QString& key, const QString& value) override {
        return call([k = key.toStdString(), v = value.toStdString()] { return storeNow(k, v); }).ok;
    }

private:
    // Runs the call on a thread of its own and waits for it no longer than
    // the patience allows; a call left waiting is abandoned to finish alone.
    template <typename Call>
    Answer call(Call work) {
        if (givenUp_) return {};
        auto answer = std::make_shared<std::promise<Answer>>();
        std::future<Answer> result = answer->get_future();
        std::thread([answer, work = std::move(work)] { answer->set_value(work()); }).detach();
        if (result.wait_for(patience_) != std::future_status::ready) {
            givenUp_ = true;
            return {};
        }
        Answer a = result.get();
        if (!a.ok) givenUp_ = true;
        return a;
    }

    std::chrono::milliseconds patience_;
    std::atomic<bool> givenUp_{false};
};

}  // namespace

std::unique_ptr<SecretStore> desktopKeyring(std::chrono::milliseconds patience) {
    // Without a session bus there is no service to ask, and D-Bus would try
    // to start a bus of its own.
    const gchar* runtime = g_getenv("XDG_RUNTIME_DIR");
    const bool userBus = runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS") && !userBus) return nullptr;
    auto keyring = std::make_unique<Keyring>(patience);
    // Any key will do to learn whether the service answers.
    if (!keyring->lookup(QStringLiteral("AccessPassword"))) return nullptr;
    return keyring;
}

}  // namespace app
