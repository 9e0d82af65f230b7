// What the maker of a new table says about it: its columns, their rules and
// its indexes. createTable (table_creator.h) turns a design into a table
// definition, usage maps, empty index trees, a catalogue row and properties,
// as Access writes them for a new table.
//
// A design names what Access lets a user choose; everything Access decides
// itself (column numbers, fixed offsets, variable slots, sort orders, which
// named indexes share one index tree) is derived when the table is written.
// Complex (attachment, multi-value) and calculated columns cannot be
// expressed here: the engine does not create them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/schema/table_def.h"

namespace jet {

struct ColumnDesign {
    std::string name;
    DataType type = DataType::Text;
    std::uint16_t length = 0;     // Text: characters, 1 to 255; ignored by other types
    std::uint8_t precision = 18;  // Decimal only
    std::uint8_t scale = 0;       // Decimal only
    bool autoNumber = false;      // Long (increment) or GUID (random) only
    bool required = false;
    bool allowZeroLength = false;   // Text and Memo
    bool hyperlink = false;         // Memo only: its texts are hyperlinks
    bool compressedUnicode = true;  // Text and Memo: Access's "Unicode Compression", on for new fields
    std::string defaultValue;       // kept as the DefaultValue property, not evaluated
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

// What kind of object the table is. A user table by default; whoever builds
// a new database's own system tables sets the system table type and the
// catalogue flags those carry (object_flags in catalog.h).
struct TableTraits {
    std::uint8_t tableType = kTableTypeUser;
    std::uint32_t catalogFlags = 0;
};

struct TableDesign {
    std::string name;
    std::vector<ColumnDesign> columns;
    std::vector<IndexDesign> indexes;
    TableTraits traits;
};

// Throws Error(Usage) naming the first rule the design breaks (names empty,
// duplicated or against Access's naming rules, a text length out of range, an index on a missing or long
// column, two primary keys, too many columns, indexes or index keys) and
// Error(Unsupported) for what the format cannot hold (Jet 3 files, Big
// Integer and Date/Time Extended before ACE). Names already taken in a
// database are checked by createTable, which knows the catalogue.
void checkTableDesign(const Format& format, const TableDesign& design);

}  // namespace jet
