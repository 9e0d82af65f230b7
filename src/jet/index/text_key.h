// The part of an index key that a text value contributes, in the three
// "General" sort orders: General 97 (Jet 3), General legacy (Jet 4 and
// Access 2007) and the General order of Access 2010 and later. Text keys are
// not reversible: letters fold case and accents move to a trailing section,
// so that comparing the bytes gives the order Access shows.
#pragma once

#include <optional>
#include <string_view>

#include "jet/core/bytes.h"
#include "jet/storage/header.h"

namespace jet {

// Access indexes at most this many UTF-16 units of a text or memo value.
constexpr std::size_t kMaxIndexedTextUnits = 255;

// Whether the engine has key tables for the sort order.
bool textKeysSupported(SortOrder order);

// Appends the key bytes of a non-null text value (UTF-8), everything after
// the column's start flag. Descending keys come out inverted as Access
// stores them. Throws Error(Unsupported) for a sort order the engine does
// not know, naming it.
void appendTextKey(Bytes& out, std::string_view text, SortOrder order, bool ascending);

}  // namespace jet
