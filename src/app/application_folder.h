// The application folder: where the program finds its side files (splash
// pictures, hand pointer, sample database).
#pragma once

#include <QString>

namespace app {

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

}  // namespace app
