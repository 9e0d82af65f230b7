#include "app/application_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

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

}  // namespace app
