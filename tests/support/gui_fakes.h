// Stand-ins for what the screens use of the world outside them, recording
// what the screens asked of them.
#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/appearance.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "app/settings_store.h"
#include "db/table_catalog.h"
#include "support/fixtures.h"

namespace testsupport {

struct ShownMessage {
    QString text;
    QString caption;
    app::MessageIcon icon;
};

// Keeps every message in order; onShow runs after the message is stored, so a test callback sees
// it as shown.back().
class RecordingMessageBoxes : public app::MessageBoxes {
public:
    std::vector<ShownMessage> shown;
    std::function<void(const ShownMessage&)> onShow;

protected:
    void display(const QString& text, const QString& caption, app::MessageIcon icon) override {
        shown.push_back({text, caption, icon});
        if (onShow) onShow(shown.back());
    }
};

// Answers the file dialog with `answer`; an empty answer is a cancel.
class ScriptedCommonDialog : public app::CommonDialog {
public:
    // The dialog's fields as they were on opening, taken before fail or answer act, so a failed or
    // cancelled opening is recorded and counted too.
    struct Seen {
        QString fileName;
        int flags = 0;
        QString dialogTitle;
        QString filter;
        QString initialFolder;
    };
    QString answer;
    bool fail = false;
    int opened = 0;
    Seen seen;

protected:
    void open() override {
        ++opened;
        seen = {fileName, flags, dialogTitle, filter, initialFolder};
        if (fail) throw std::runtime_error("The dialog could not be opened");
        // An empty answer leaves fileName as the caller set it.
        if (!answer.isEmpty()) fileName = answer;
    }
};

class RecordingHomePage : public app::HomePageOpener {
public:
    void open(const QString& address) override { opened.push_back(address); }
    std::vector<QString> opened;
};

// Counts leave() calls instead of ending the program.
class RecordingProgramEnd : public app::ProgramEnd {
public:
    using app::ProgramEnd::ProgramEnd;
    int ends = 0;

protected:
    void leave() override { ++ends; }
};

// Everything a screen needs, with the real settings store (in the tests'
// own configuration folder, emptied here) and the real table listing.
struct World {
    // Removes the settings store's file so each World starts with no saved settings.
    World() { QFile::remove(app::SettingsStore::fileName()); }

    QString folder() const { return QString::fromStdString(applicationFolder.path().string()); }

    // Declaration order matters: services is built last from references to the members above,
    // folder() needs applicationFolder, and programEnd needs messages, each constructed before its
    // user.
    TempDir applicationFolder;
    app::SettingsStore settings;
    RecordingMessageBoxes messages;
    ScriptedCommonDialog dialog;
    RecordingHomePage homePage;
    RecordingProgramEnd programEnd{messages};
    app::SkinFramework skin;
    std::vector<std::string> existenceTests;
    app::Services services{settings,
                           messages,
                           dialog,
                           homePage,
                           programEnd,
                           skin,
                           folder(),
                           QString(),
                           true,
                           [] { return 0.5; },
                           app::BuiltInEngineAvailable,
                           db::ListTables,
                           [this](const std::string& path) {
                               // Records each path the screens check for existence, then gives the
                               // real answer of db::FileExists.
                               existenceTests.push_back(path);
                               return db::FileExists(path);
                           },
                           [this] {
                               // The sample database is looked up through app::sampleDatabase with
                               // the temporary application folder.
                               return app::sampleDatabase({folder(), false}, QString());
                           }};
};

}  // namespace testsupport
