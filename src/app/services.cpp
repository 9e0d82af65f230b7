/*
 * Implements the screens' outside services: program end, the home page draw, the application
 * folder and its sample database, build-time values, the icon and the Access engine check.
 */
#include "app/services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <random>

#include "app/dialogs.h"
#include "app/window_helpers.h"

namespace app {

namespace {

constexpr char kSampleDatabase[] = "Samples/sample.mdb";

bool makeUserCopy(const QString& original, const QString& copy) {
    // QFile::copy will not overwrite, but sampleDatabase reaches here only when no copy exists.
    if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(original, copy)) return false;
    // The installed file is read-only; its copy is the user's to write.
    return QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace

void ProgramEnd::endNow() {
    if (std::optional<QString> failure = SavePendingRows())
        boxes_.show(*failure, kApplicationTitle, MessageIcon::Exclamation);
    leave();
}

void ImmediateProgramEnd::leave() { std::_Exit(EXIT_SUCCESS); }

void DesktopHomePageOpener::open(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void MaybeShowHomePage(HomePageOpener& opener, const QString& address, double draw) {
    const int n = static_cast<int>(std::floor(draw * 100)) + 1;
    if (n == 7 && !address.isEmpty()) opener.open(address);
}

double drawFromClock() {
    // Static, so it is seeded once, on the first call, from milliseconds since midnight.
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()));
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

ApplicationFolder applicationFolderOf(const QString& programFolder, const QString& dataFolderFromProgram) {
    // Program folder /opt/v/bin with "../share/v" cleans to /opt/v/share/v; when that folder
    // exists it is the installed data folder.
    const QString data = QDir::cleanPath(QDir(programFolder).filePath(dataFolderFromProgram));
    if (QFileInfo(data).isDir()) return {data, true};
    return {programFolder, false};
}

ApplicationFolder applicationFolder() {
    // The relative path between the install's program and data folders is
    // fixed at configure time, so that an installed tree can be moved whole.
    return applicationFolderOf(QCoreApplication::applicationDirPath(),
                               QStringLiteral(VELLAMOND_DATA_FOLDER_FROM_PROGRAM));
}

QString sampleDatabase(const ApplicationFolder& folder, const QString& userDataFolder) {
    const QString original = sideFile(folder.path, kSampleDatabase);
    // A build tree's sample is used in place, whether or not it exists.
    if (!folder.installed) return original;
    const QString copy = sideFile(userDataFolder, kSampleDatabase);
    // An existing copy is kept with whatever rows were appended to it.
    if (QFileInfo::exists(copy)) return copy;
    if (QFileInfo::exists(original) && makeUserCopy(original, copy)) return copy;
    // A failed copy or permission change may leave a partial file, which the exists check above
    // would take as the user's copy at the next start.
    QFile::remove(copy);
    return original;
}

QString HomePageAddress() { return QStringLiteral(VELLAMOND_HOME_PAGE); }

QString SupportAddress() { return QStringLiteral(VELLAMOND_SUPPORT_ADDRESS); }

bool InDevelopmentEnvironment(const ApplicationFolder& folder) {
    // True only when the build turned development on and the side files come from beside the
    // program.
    return VELLAMOND_DEVELOPMENT_ENVIRONMENT != 0 && !folder.installed;
}

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/vellamond/vellamond.png")); }

bool BuiltInEngineAvailable() { return true; }

void CheckAccessInstalled(MessageBoxes& boxes, const EngineProbe& probe) {
    bool available = false;
    try {
        // A probe that throws counts as no engine, so the check warns rather than stopping
        // start-up.
        available = probe();
    } catch (...) {
        available = false;
    }
    if (!available) boxes.show(kAccessNotInstalled, kApplicationTitle, MessageIcon::None);
}

}  // namespace app
