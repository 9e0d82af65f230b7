// What the screens use of the world outside them (Services), and the program's
// own services: its end, home page, build values, icon, folder and engine check.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/table_catalog.h"

namespace app {

class CommonDialog;
class MessageBoxes;
class SettingsStore;
class SkinFramework;

// Ending the program at once, as closing either main screen does.
class ProgramEnd {
public:
    // `boxes` tells the user of rows that could not be saved on the way out.
    explicit ProgramEnd(MessageBoxes& boxes) : boxes_(boxes) {}
    virtual ~ProgramEnd() = default;
    // Every row stored so far is put into its file, then the program ends.
    void endNow();

protected:
    virtual void leave() = 0;

private:
    MessageBoxes& boxes_;
};

// Ends the process on the spot, from inside whatever handler is running:
// every setting is already on disk and the data layer holds nothing
// unwritten once endNow() has saved the rows, so there is nothing to wind
// down.
class ImmediateProgramEnd : public ProgramEnd {
public:
    using ProgramEnd::ProgramEnd;

protected:
    [[noreturn]] void leave() override;
};

// The maker's home page, opened at about one start in a hundred.
class HomePageOpener {
public:
    virtual ~HomePageOpener() = default;
    // Hands the address to the desktop's default browser; does not wait.
    virtual void open(const QString& address) = 0;
};

class DesktopHomePageOpener : public HomePageOpener {
public:
    void open(const QString& address) override;
};

// `draw` is uniform in [0, 1): the draw that gives 7 of 1 to 100 opens the
// page. An empty address opens nothing.
void MaybeShowHomePage(HomePageOpener& opener, const QString& address, double draw);

// A uniform draw in [0, 1) from a generator seeded from the time of day on
// first use.
double drawFromClock();

// The application folder: where the program finds its side files (splash
// pictures, hand pointer, sample database).
struct ApplicationFolder {
    QString path;
    // True when the side files come from an installed copy's data folder
    // rather than from beside the program, as in a build tree.
    bool installed = false;
};

// The application folder of a program file that lives in `programFolder`:
// the data folder `dataFolderFromProgram` (relative to the program's folder)
// when it exists, as it does for an installed copy, else the program's own
// folder, where a build puts the side files.
ApplicationFolder applicationFolderOf(const QString& programFolder, const QString& dataFolderFromProgram);

// The running program's application folder.
ApplicationFolder applicationFolder();

// The sample database the sample button names. A build tree's sample lies
// beside the program, where its user may append to it. An installed sample
// lies in the data folder, which belongs to the system and takes no rows, so
// each user appends to a copy of their own in `userDataFolder`, made at first
// use and kept afterwards with whatever was appended to it. When the copy
// cannot be made, the installed sample itself is named.
QString sampleDatabase(const ApplicationFolder& folder, const QString& userDataFolder);

// Values fixed when the program is built (see the top-level CMakeLists.txt).
// The maker's home page, opened now and then at start-up; empty opens nothing.
QString HomePageAddress();
// The mailbox that the error report asks the user to write to.
QString SupportAddress();
// True for a developer's build run from its build tree. An installed copy
// runs as users get it, whatever it was built for.
bool InDevelopmentEnvironment(const ApplicationFolder& folder);

// The program's icon, built into the program.
QIcon ApplicationIcon();

constexpr char kAccessNotInstalled[] =
    "Access is not installed on this computer. You need to have it installed to use this software.";

// Whether the program's Access database engine can be used.
using EngineProbe = std::function<bool()>;

// The engine is built into the program, so it is always there.
bool BuiltInEngineAvailable();

// The start-up warning that the program cannot work with Access databases:
// warns, and only warns, when the probe finds no engine or fails itself.
void CheckAccessInstalled(MessageBoxes& boxes, const EngineProbe& probe);

// Lists the user tables of a database file opened with a password; db::ListTables.
using TableLister = std::function<std::optional<std::vector<std::string>>(
    const std::string& file, const std::string& password, const db::MessageSink& show)>;

// The program hands the screens the real services; tests hand them stand-ins.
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
