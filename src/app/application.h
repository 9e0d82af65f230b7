// The program's application object and the display connection it opens.
#pragma once

#include <QApplication>
#include <memory>

namespace app {

// The application object, on an X display with window contents sent as
// plain image requests rather than through shared memory, unless the user's
// environment already says how.
std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv);

}  // namespace app
