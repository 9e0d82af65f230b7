#include "app/application_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/window_helpers.h"

namespace app {

namespace {

constexpr char kSampleDatabase[] = "Samples/sample.mdb";

bool makeUserCopy(const QString& original, const QString& copy) {
    if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(original, copy)) return false;
    // The installed file is read-only; its copy is the user's to write.
    return QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace

ApplicationFolder applicationFolderOf(const QString& programFolder, const QString& dataFolderFromProgram) {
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
    if (!folder.installed) return original;
    const QString copy = sideFile(userDataFolder, kSampleDatabase);
    if (QFileInfo::exists(copy)) return copy;
    if (QFileInfo::exists(original) && makeUserCopy(original, copy)) return copy;
    QFile::remove(copy);
    return original;
}

}  // namespace app
