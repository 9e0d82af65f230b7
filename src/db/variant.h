// Field values as the data layer hands them out and takes them in.
#pragma once

#include <string>

#include "jet/value.h"

namespace db {

using Variant = jet::Value;

// The value as plain text, the way a user would read it (and as it would
// be stored in a text field); null gives "".
std::string toText(const Variant& v);

}  // namespace db
