// Reading a whole database the way a user of the engine would, shared by
// the fuzz targets and the damage test.
#pragma once

#include "jet/database.h"

namespace fuzzing {

// Lists the catalogue, opens every local table, reads every row and renders
// every value as text. A jet::Error from one table or row does not stop the
// walk, so that damage in one place still lets the rest be exercised; any
// other exception propagates.
void readEverything(jet::Database& database);

// Renders a value as the program would show it.
void render(const jet::Value& value);

}  // namespace fuzzing
