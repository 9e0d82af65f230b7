// What the screens use of the world outside them. The program hands them
// the real services; tests hand them stand-ins.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/access_check.h"
#include "db/table_catalog.h"

namespace app {

class CommonDialog;
class HomePageOpener;
class MessageBoxes;
class ProgramEnd;
class SettingsStore;
class SkinFramework;

// Lists the user tables of a database file opened with a password; db::ListTables.
using TableLister = std::function<std::optional<std::vector<std::string>>(
    const std::string& file, const std::string& password, const db::MessageSink& show)>;

struct Services {
    SettingsStore& settings;
    MessageBoxes& messages;
    CommonDialog& commonDialog;
    HomePageOpener& homePage;
    ProgramEnd& programEnd;
    SkinFramework& skin;
    QString applicationFolder;
    QString homePageAddress;
    bool developmentEnvironment = false;
    // A uniform draw in [0, 1) for the home page.
    std::function<double()> draw;
    EngineProbe accessEngineAvailable;
    TableLister listTables;
    // True when the path names an existing file or folder; db::FileExists.
    std::function<bool(const std::string& path)> fileExists;
    // The file the sample button names; app::sampleDatabase.
    std::function<QString()> sampleDatabase;
};

}  // namespace app
