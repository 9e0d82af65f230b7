// Building the LvProp blob of a catalogue row (Jet 4 and later): the names
// the object's properties use, then the object's own property map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/value.h"

namespace jet {

struct PropertyValue {
    std::string name;
    DataType type = DataType::Text;
    bool ddl = false;  // set by the database's designer rather than by a program
    Bytes data;
};

PropertyValue textProperty(const std::string& name, const std::string& text, bool ddl = false);
PropertyValue longProperty(const std::string& name, std::int32_t value, bool ddl = false);
PropertyValue integerProperty(const std::string& name, std::int16_t value, bool ddl = false);
PropertyValue booleanProperty(const std::string& name, bool value, bool ddl = false);

// The blob of an object with these properties; empty for none.
Bytes encodeObjectProperties(const std::vector<PropertyValue>& properties);

}  // namespace jet
