// What the maker of a new table says about it: its columns, their rules and
// its indexes. createTable (table_creator.h) turns a design into a table
// definition, usage maps, empty index trees, a catalogue row and properties,
// as Access writes them for a new table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/value.h"

namespace jet {

struct ColumnDesign {
    std::string name;
    DataType type = DataType::Text;
    std::uint16_t length = 0;  // Text: characters, 1 to 255; ignored by other types
    std::uint8_t precision = 18;  // Decimal only
    std::uint8_t scale = 0;       // Decimal only
    bool autoNumber = false;      // Long (increment) or GUID (random) only
    bool required = false;
    bool allowZeroLength = false;  // Text and Memo
    std::string defaultValue;      // kept as the DefaultValue property, not evaluated
};

struct IndexDesign {
    struct Key {
        std::string column;
        bool ascending = true;
    };
    std::string name;
    std::vector<Key> keys;
    bool primary = false;  // implies unique and required
    bool unique = false;
    bool ignoreNulls = false;
};

struct TableDesign {
    std::string name;
    std::vector<ColumnDesign> columns;
    std::vector<IndexDesign> indexes;
};

}  // namespace jet
