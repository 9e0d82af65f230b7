/*
 * Builds the program's icon from a picture compiled into Qt's resources.
 */
#include "app/application_icon.h"

namespace app {

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/vellamond/vellamond.png")); }

}  // namespace app
