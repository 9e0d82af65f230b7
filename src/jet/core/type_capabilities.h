// What each data type can do, decided here once for the whole engine: the
// index keys, the calculated columns and the designs of new tables all ask
// this table rather than list the types themselves.
#pragma once

#include "jet/core/value.h"

namespace jet {

struct TypeCapabilities {
    // A stored index may hold its values as keys.
    bool indexKey = false;
    // A calculated column may store its results in it.
    bool calculatedResult = false;
    // A new table may have a field of it (complex fields need hidden tables
    // this engine does not create).
    bool designable = false;
    // Only .accdb files hold it.
    bool aceOnly = false;
    // A new index may name a field of it; Access refuses Memo and OLE keys
    // in the indexes it designs.
    bool inIndexDesign = false;
};

const TypeCapabilities& capabilitiesOf(DataType type);

}  // namespace jet
