/*
 * Saves pending rows, shows any save failure, then exits the process.
 */
#include "app/program_end.h"

#include <cstdlib>
#include <optional>

#include "app/message_boxes.h"

namespace app {

void ProgramEnd::endNow() {
    if (std::optional<QString> failure = SavePendingRows())
        boxes_.show(*failure, kApplicationTitle, MessageIcon::Exclamation);
    leave();
}

// _Exit runs no destructors or atexit handlers.
void ImmediateProgramEnd::leave() { std::_Exit(EXIT_SUCCESS); }

}  // namespace app
