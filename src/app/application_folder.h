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

// The sample database the sample button names. A build tree's sample lies
// beside the program, where its user may append to it. An installed sample
// lies in the data folder, which belongs to the system and takes no rows, so
// each user appends to a copy of their own in `userDataFolder`, made at first
// use and kept afterwards with whatever was appended to it. When the copy
// cannot be made, the installed sample itself is named.
QString sampleDatabase(const ApplicationFolder& folder, const QString& userDataFolder);

}  // namespace app
