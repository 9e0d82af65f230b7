// Object properties kept in the catalogue's LvProp blobs: one map for the
// object itself and one per column, each a list of named typed values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "jet/core/bytes.h"
#include "jet/core/value.h"
#include "jet/storage/format.h"

namespace jet {

struct Property {
    std::uint8_t type = 0;  // a column type code
    Bytes data;
    bool ddl = false;  // set by a design change rather than by the user interface
    bool boolValue() const { return !data.empty() && data[0] != 0; }
    bool operator==(const Property&) const = default;
};

struct PropertyMaps {
    // Map name ("" for the object itself, otherwise a column name) to its properties.
    std::map<std::string, std::map<std::string, Property>> maps;
    const Property* find(const std::string& mapName, const std::string& property) const;  // names case-insensitive
    bool operator==(const PropertyMaps&) const = default;
};

// Throws Error(Corrupt) when the blob is not a property list.
PropertyMaps parseProperties(const Format& f, std::uint16_t codePage, ByteSpan blob);

// The blob parseProperties reads back as `maps`: the names pooled once, then
// the object's own map and one block per named map. Jet 4 and ACE only
// (Error(Unsupported) for Jet 3).
Bytes encodeProperties(const Format& f, const PropertyMaps& maps);

}  // namespace jet
