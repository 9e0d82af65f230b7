// Field values as the data layer hands them out and takes them in.
#pragma once

#include <string>

#include "jet/core/value.h"

namespace db {

// An attachment, multi-value or version-history field reads as a
// jet::ComplexValue, which carries its child records; assigning it to a
// complex field of the same kind copies them.
using Variant = jet::Value;

// The value as plain text, the way a user would read it (and as it would
// be stored in a text field); null gives "".
std::string toText(const Variant& v);

}  // namespace db
