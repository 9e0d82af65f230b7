/*
 * Renders a data-layer value as text through the engine's conversion.
 */
#include "db/variant.h"

#include "jet/schema/value_convert.h"

namespace db {

std::string toText(const Variant& v) { return jet::textOf(v); }

}  // namespace db
