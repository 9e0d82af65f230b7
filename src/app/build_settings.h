// Values fixed when the program is built (see the top-level CMakeLists.txt).
#pragma once

#include <QString>

namespace app {

// The maker's home page, opened now and then at start-up; empty opens nothing.
QString HomePageAddress();
// The mailbox that the error report asks the user to write to.
QString SupportAddress();
// True for a developer's build, false for the build users run.
bool InDevelopmentEnvironment();

}  // namespace app
