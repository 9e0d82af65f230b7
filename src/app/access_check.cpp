/*
 * Runs the engine probe and shows the not-installed warning when the probe returns false or throws
 * anything.
 */
#include "app/access_check.h"

namespace app {

bool BuiltInEngineAvailable() { return true; }

void CheckAccessInstalled(MessageBoxes& boxes, const EngineProbe& probe) {
    bool available = false;
    try {
        available = probe();
    } catch (...) {
        available = false;
    }
    if (!available) boxes.show(kAccessNotInstalled, kApplicationTitle, MessageIcon::None);
}

}  // namespace app
