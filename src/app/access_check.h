// The start-up warning that the program cannot work with Access databases.
#pragma once

#include <functional>

#include "app/message_boxes.h"

namespace app {

constexpr char kAccessNotInstalled[] =
    "Access is not installed on this computer. You need to have it installed to use this software.";

// Whether the program's Access database engine can be used.
using EngineProbe = std::function<bool()>;

// The engine is built into the program, so it is always there.
bool BuiltInEngineAvailable();

// Warns, and only warns, when the probe finds no engine or fails itself.
void CheckAccessInstalled(MessageBoxes& boxes, const EngineProbe& probe);

}  // namespace app
