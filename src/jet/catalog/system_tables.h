// The system tables, containers and access rights that Access puts into a
// database it creates, described as data for the database creator.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jet/catalog/properties.h"
#include "jet/core/value.h"
#include "jet/storage/format.h"

namespace jet {

// A column as the definition stores it: `number` places it in rows,
// `flags` and `extFlags` are the definition's flag bytes.
struct SystemColumn {
    const char* name;
    std::uint8_t type;
    std::uint16_t number;
    std::uint8_t flags;
    std::uint8_t extFlags;
    std::uint16_t length;  // bytes
};

// A named index over its own index tree; `flags` are the tree's flag byte.
struct SystemIndex {
    const char* name;
    std::uint32_t number;
    std::vector<std::uint16_t> columns;  // column numbers, all ascending
    std::uint8_t flags;
    bool primary;
};

// A 2-byte security id of one of the accounts and groups Access knows by
// number; 0 for none.
using Sid = std::uint16_t;

struct SystemTable {
    const char* name;
    std::uint8_t tableType;
    std::uint32_t catalogFlags;
    Sid owner;
    std::vector<SystemColumn> columns;  // in the definition's order
    std::vector<SystemIndex> indexes;   // likewise
};

// A catalogue row other than a table: the root's containers, the database
// object and the documents under it.
struct SystemObject {
    const char* name;
    std::int32_t id;
    std::int32_t parentId;
    std::int16_t type;
    std::uint32_t flags;
    Sid owner;
};

// A row of MSysACEs: what an account may do with an object, named by name.
struct SystemAce {
    const char* object;
    Sid sid;
    std::int32_t mask;
    bool inheritable;
};

constexpr std::int32_t kRootObjectId = 0x0F000000;

const std::vector<SystemTable>& systemTables(Version v);
const std::vector<SystemObject>& systemObjects(Version v);
const std::vector<SystemAce>& systemAces(Version v);
// A row of one of Access's own tables, its values by column name.
struct SystemRow {
    std::string table;
    std::vector<std::pair<std::string, Value>> values;
};

// The navigation pane's categories and groups, and its list of the tables
// with their ids (`ids`: every object's id by name).
std::vector<SystemRow> systemRows(Version v, const std::map<std::string, std::int32_t>& ids);

// The properties Access gives the object (table or other) of that name.
std::map<std::string, Property> systemProperties(Version v, const std::string& object);

}  // namespace jet
