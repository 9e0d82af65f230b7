#include "app/build_settings.h"

namespace app {

QString HomePageAddress() { return QStringLiteral(VELLAMOND_HOME_PAGE); }

QString SupportAddress() { return QStringLiteral(VELLAMOND_SUPPORT_ADDRESS); }

bool InDevelopmentEnvironment() { return VELLAMOND_DEVELOPMENT_ENVIRONMENT != 0; }

}  // namespace app
