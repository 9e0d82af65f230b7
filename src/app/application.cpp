#include "app/application.h"

namespace app {

namespace {

// Read by Qt's xcb platform while the application object connects.
constexpr char kNoSharedMemoryImages[] = "QT_XCB_NO_MITSHM";

}  // namespace

// While rows are appended the progress bar repaints a few pixels at a time,
// each repaint overlapping the one before. With shared-memory images Qt
// first waits for the X server to have read the previous image, one round
// trip per repaint, in which the server and Qt's event thread must each be
// scheduled in turn; on a busy machine those waits outweigh the drawing.
// Sending the few changed pixels with the request never waits. The setting
// is put back once connected, so that the programs started from here keep
// the user's environment.
std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv) {
    const bool userSetting = qEnvironmentVariableIsSet(kNoSharedMemoryImages);
    if (!userSetting) qputenv(kNoSharedMemoryImages, "1");
    auto application = std::make_unique<QApplication>(argc, argv);
    if (!userSetting) qunsetenv(kNoSharedMemoryImages);
    return application;
}

}  // namespace app
