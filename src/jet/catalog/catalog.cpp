/*
 * Loads the system catalogue once, reading every row of MSysObjects into a CatalogEntry and noting
 * which entry is the Tables container. The lookups then scan those entries in row order.
 * schemaTableType maps an entry's kind and flags to the name the tables schema gives it.
 */
#include "jet/catalog/catalog.h"

#include "jet/table/table.h"

namespace jet {

namespace {

constexpr std::int32_t kDatabaseRootId = 0x0F000000;
constexpr char kTablesContainer[] = "Tables";

// Empty when the column is absent, or when its value is null or of another type.
template <typename T>
std::optional<T> get(const std::vector<Value>& row, const std::optional<std::size_t>& col) {
    if (!col || row[*col].isNull() || !row[*col].is<T>()) return std::nullopt;
    return row[*col].as<T>();
}

// Accepts Int32, Int16 or Byte values and widens them. A missing column, a null or any other type
// gives 0, so an entry without Flags has flags 0.
std::int64_t wholeNumber(const std::vector<Value>& row, const std::optional<std::size_t>& col) {
    if (!col) return 0;
    const Value& v = row[*col];
    if (v.is<std::int32_t>()) return v.as<std::int32_t>();
    if (v.is<std::int16_t>()) return v.as<std::int16_t>();
    if (v.is<std::uint8_t>()) return v.as<std::uint8_t>();
    return 0;
}

}  // namespace

std::string schemaTableType(const CatalogEntry& e) {
    switch (static_cast<ObjectType>(e.type)) {
        case ObjectType::Table:
            // The engine's flag is tested first, so an entry carrying both system flags is a
            // SYSTEM TABLE.
            if (e.isSystem()) return "SYSTEM TABLE";
            if (e.isAccessSystem()) return "ACCESS TABLE";
            return "TABLE";
        case ObjectType::Link: return "LINK";
        case ObjectType::OdbcLink: return "PASS-THROUGH";
        // Only a query with no kind bits set is a VIEW; every other query is left out.
        case ObjectType::Query: return (e.flags & object_flags::kQueryKindMask) == 0 ? "VIEW" : std::string();
        default: return {};
    }
}

Catalog::Catalog(Pager& pager) {
    Pager::ReadView view(pager);
    TableDef def = readTableDef(pager, kCatalogPage);
    Table table(pager, std::move(def), "MSysObjects");
    const TableDef& d = table.def();
    auto colId = d.findColumn("Id"), colParent = d.findColumn("ParentId"), colName = d.findColumn("Name"),
         colType = d.findColumn("Type"), colFlags = d.findColumn("Flags"), colProps = d.findColumn("LvProp"),
         colDb = d.findColumn("Database"), colForeign = d.findColumn("ForeignName"),
         colCreated = d.findColumn("DateCreate"), colUpdated = d.findColumn("DateUpdate"),
         colOwner = d.findColumn("Owner");
    // Only the Id, Name and Type columns are required. Any other missing column leaves its field
    // at 0, empty or unset.
    if (!colId || !colName || !colType)
        throw Error(ErrorCode::Corrupt, "the system catalogue lacks its name, kind or id column");

    for (RowId id : table.rowIds()) {
        std::vector<Value> row = table.readRow(id);
        CatalogEntry e;
        e.id = static_cast<std::int32_t>(wholeNumber(row, colId));
        e.parentId = static_cast<std::int32_t>(wholeNumber(row, colParent));
        e.name = get<std::string>(row, colName).value_or("");
        e.type = static_cast<std::int16_t>(wholeNumber(row, colType));
        e.flags = static_cast<std::uint32_t>(wholeNumber(row, colFlags));
        e.created = get<DateTime>(row, colCreated);
        e.updated = get<DateTime>(row, colUpdated);
        e.properties = get<Bytes>(row, colProps).value_or(Bytes{});
        e.owner = get<Bytes>(row, colOwner).value_or(Bytes{});
        e.linkedDatabase = get<std::string>(row, colDb).value_or("");
        e.foreignName = get<std::string>(row, colForeign).value_or("");
        // The container is the entry named Tables under the database root, and the last match
        // wins. When none matches, tablesContainerId_ stays 0 and tableObjects() takes the entries
        // whose parent is 0.
        if (e.parentId == kDatabaseRootId && e.name == kTablesContainer) tablesContainerId_ = e.id;
        entries_.push_back(std::move(e));
    }
}

// The pointers point into entries_ and stay valid as long as this Catalog lives.
std::vector<const CatalogEntry*> Catalog::tableObjects() const {
    std::vector<const CatalogEntry*> out;
    for (const auto& e : entries_) {
        if (e.parentId != tablesContainerId_) continue;
        switch (static_cast<ObjectType>(e.type)) {
            case ObjectType::Table:
            case ObjectType::Link:
            case ObjectType::OdbcLink:
            case ObjectType::Query: out.push_back(&e); break;
            default: break;
        }
    }
    return out;
}

const CatalogEntry* Catalog::findTable(const std::string& name) const {
    // Links and queries are skipped, so a link sharing the name does not hide a local table.
    for (const CatalogEntry* e : tableObjects())
        if (e->isLocalTable() && namesEqual(e->name, name)) return e;
    return nullptr;
}

const CatalogEntry* Catalog::findTableObject(const std::string& name) const {
    for (const CatalogEntry* e : tableObjects())
        if (namesEqual(e->name, name)) return e;
    return nullptr;
}

const CatalogEntry* Catalog::databaseObject() const {
    // The first entry of kind Database in row order.
    for (const CatalogEntry& e : entries_)
        if (e.type == static_cast<std::int16_t>(ObjectType::Database)) return &e;
    return nullptr;
}

}  // namespace jet
