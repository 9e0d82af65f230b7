// The program's icon, built into the program.
#pragma once

#include <QIcon>

namespace app {

QIcon ApplicationIcon();

}  // namespace app
