/*
 * Returns build-time values; the development flag also needs a run from outside an installed data
 * folder.
 */
#include "app/build_settings.h"

namespace app {

QString HomePageAddress() { return QStringLiteral(VELLAMOND_HOME_PAGE); }

QString SupportAddress() { return QStringLiteral(VELLAMOND_SUPPORT_ADDRESS); }

bool InDevelopmentEnvironment(const ApplicationFolder& folder) {
    return VELLAMOND_DEVELOPMENT_ENVIRONMENT != 0 && !folder.installed;
}

}  // namespace app
