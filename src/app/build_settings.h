// Values fixed when the program is built (see the top-level CMakeLists.txt).
#pragma once

#include <QString>

#include "app/application_folder.h"

namespace app {

// The maker's home page, opened now and then at start-up; empty opens nothing.
QString HomePageAddress();
// The mailbox that the error report asks the user to write to.
QString SupportAddress();
// True for a developer's build run from its build tree. An installed copy
// runs as users get it, whatever it was built for.
bool InDevelopmentEnvironment(const ApplicationFolder& folder);

}  // namespace app
