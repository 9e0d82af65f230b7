// The system catalogue (MSysObjects, whose definition always starts at
// page 2): every table, query and link of the database with its kind,
// flags and properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/core/value.h"
#include "jet/schema/table_def.h"
#include "jet/storage/format.h"

namespace jet {

class Pager;

enum class ObjectType : std::int16_t {
    Form = -32768,
    Table = 1,
    Database = 2,
    Container = 3,
    OdbcLink = 4,
    Query = 5,
    Link = 6,
    Relationship = 8,
};

namespace object_flags {
constexpr std::uint32_t kSystem = 0x80000000;        // the engine's own tables
constexpr std::uint32_t kAccessSystem = 0x00000002;  // tables Access keeps for itself
constexpr std::uint32_t kHidden = 0x00000008;
constexpr std::uint32_t kQueryKindMask = 0x000000F0;  // zero for a select query
}  // namespace object_flags

struct CatalogEntry {
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::string name;
    std::int16_t type = 0;
    std::uint32_t flags = 0;
    std::optional<DateTime> created;
    std::optional<DateTime> updated;
    Bytes properties;            // the raw LvProp blob, possibly empty
    Bytes owner;                 // the security id of the owning user, possibly empty
    std::string linkedDatabase;  // for links
    std::string foreignName;     // for links

    std::uint32_t tdefPage() const { return tdefPageOfObject(id); }
    bool isLocalTable() const { return type == static_cast<std::int16_t>(ObjectType::Table); }
    bool isSystem() const { return (flags & object_flags::kSystem) != 0; }
    bool isAccessSystem() const { return (flags & object_flags::kAccessSystem) != 0; }
};

// What the tables schema of the providers calls each object, or empty for
// objects that schema leaves out.
std::string schemaTableType(const CatalogEntry& e);

class Catalog {
public:
    explicit Catalog(Pager& pager);
    const std::vector<CatalogEntry>& entries() const { return entries_; }
    // Objects in the "Tables" container: tables, links and queries.
    std::vector<const CatalogEntry*> tableObjects() const;
    // A local table by name, compared without regard to case.
    const CatalogEntry* findTable(const std::string& name) const;
    // Any object of the "Tables" container by name (case-insensitive): a
    // new table's name must not be taken by a table, link or query.
    const CatalogEntry* findTableObject(const std::string& name) const;
    // The "Tables" container, the parent of every table.
    std::int32_t tablesContainerId() const { return tablesContainerId_; }
    // The object that stands for the database itself (MSysDb), if any.
    const CatalogEntry* databaseObject() const;

private:
    std::vector<CatalogEntry> entries_;
    std::int32_t tablesContainerId_ = 0;
};

}  // namespace jet
