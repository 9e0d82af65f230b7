/*
 * Supplies the fixed contents of a new database's catalog: the system tables' definitions, the
 * catalog objects, their access entries, their properties and the navigation pane's rows, each
 * chosen by Version. Version::Jet4 gets the four engine tables owned by kSidEngine and four
 * objects. Any other version gets the same tables owned by kSidEngineAce, followed by ACE's own
 * tables, nine more objects and their rights. Each list is built once in a function-local static
 * and returned by const reference, so every caller shares one copy. systemRows reads systemTables,
 * so it needs an id for every table that list holds.
 */
#include "jet/system_tables.h"

#include "jet/catalog.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

// The accounts and groups that own objects or hold rights in a new
// database: the engine itself, the creator, the Admin account and the
// Admins and Users groups, each by its 2-byte number.
constexpr Sid kSidEngine = 0x06EA;
// Used only by the Jet 4 lists: it owns MSysDb and holds most of the Jet 4 rights.
constexpr Sid kSidAdmins = 0x07E8;
// Only the Jet 4 rights use these two.
constexpr Sid kSidUsersJet4 = 0x06E8;
constexpr Sid kSidCreatorJet4 = 0x06ED;
// The ACE numbers. kSidEngineAce owns the engine tables and the three base containers, and
// kSidCreator owns MSysDb, Access's containers and documents, and the navigation pane's tables.
constexpr Sid kSidEngineAce = 0x52A6;
constexpr Sid kSidCreator = 0x53A4;
constexpr Sid kSidUsers = 0x52A4;
constexpr Sid kSidAdminAce = 0x52A1;

// Set on the engine's four objects; Access's own objects in the ACE list carry flags 0.
constexpr std::uint32_t kSystemObject = object_flags::kSystem;
constexpr std::int16_t kTypeContainer = static_cast<std::int16_t>(ObjectType::Container);
constexpr std::int16_t kTypeDatabase = static_cast<std::int16_t>(ObjectType::Database);
// The documents of the Databases container: layout and summary properties.
constexpr std::int16_t kTypeDocument = -32757;

// The three base containers take the ids just after the root's, one, two and three past it, and
// each is parented by the root.
constexpr std::int32_t kTablesId = kRootObjectId + 1;
constexpr std::int32_t kDatabasesId = kRootObjectId + 2;
constexpr std::int32_t kRelationshipsId = kRootObjectId + 3;
// MSysDb's id; its parent is the Databases container.
constexpr std::int32_t kDatabaseObjectId = 0x10000000;
// Access numbers the containers of its own objects from the sign bit up.
constexpr std::int32_t kAccessObjectBase = static_cast<std::int32_t>(0x80000000u);

// The engine's tables, the same in Jet 4 and ACE; MSysObjects first, as
// its definition must sit at page 2.
std::vector<SystemTable> engineTables(Sid owner) {
    // The result is returned by value, so each of the two statics in systemTables holds its own
    // copy with its own owner. Index column lists use the numbers in the third place of the column
    // entries: ParentIdName's {1, 2} are ParentId and Name, although the columns are listed by
    // name.
    return {
    {"MSysObjects", 0x53, 0x80000000, owner,
     {{"Connect", 12, 9, 0x12, 0x00, 0},
      {"Database", 12, 8, 0x12, 0x00, 0},
      {"DateCreate", 8, 4, 0x13, 0x00, 8},
      {"DateUpdate", 8, 5, 0x13, 0x00, 8},
      {"Flags", 4, 7, 0x13, 0x00, 4},
      {"ForeignName", 10, 10, 0x12, 0x00, 510},
      {"Id", 4, 0, 0x13, 0x00, 4},
      {"Lv", 11, 13, 0x12, 0x00, 0},
      {"LvExtra", 11, 16, 0x12, 0x00, 0},
      {"LvModule", 11, 15, 0x12, 0x00, 0},
      {"LvProp", 11, 14, 0x12, 0x00, 0},
      {"Name", 10, 2, 0x12, 0x00, 510},
      {"Owner", 9, 6, 0x32, 0x00, 510},
      {"ParentId", 4, 1, 0x13, 0x00, 4},
      {"RmtInfoLong", 11, 12, 0x12, 0x00, 0},
      {"RmtInfoShort", 9, 11, 0x12, 0x00, 510},
      {"Type", 3, 3, 0x13, 0x00, 2}},
     {{"Id", 1, {0}, 0x81, true},
      {"ParentIdName", 0, {1, 2}, 0x81, false}}},
    {"MSysACEs", 0x53, 0x80000000, owner,
     {{"ACM", 4, 2, 0x13, 0x00, 4},
      {"FInheritable", 1, 3, 0x13, 0x00, 1},
      {"ObjectId", 4, 0, 0x13, 0x00, 4},
      {"SID", 9, 1, 0x32, 0x00, 510}},
     {{"ObjectId", 0, {0}, 0x88, false}}},
    {"MSysQueries", 0x53, 0x80000000, owner,
     {{"Attribute", 2, 1, 0x13, 0x00, 1},
      {"Expression", 12, 5, 0x12, 0x00, 0},
      {"Flag", 3, 6, 0x13, 0x00, 2},
      {"LvExtra", 4, 7, 0x13, 0x00, 4},
      {"Name1", 10, 3, 0x12, 0x00, 510},
      {"Name2", 10, 4, 0x12, 0x00, 510},
      {"ObjectId", 4, 0, 0x13, 0x00, 4},
      {"Order", 9, 2, 0x12, 0x00, 510}},
     {{"ObjectIdAttribute", 0, {0, 1, 2}, 0x81, true}}},
    {"MSysRelationships", 0x53, 0x80000000, owner,
     {{"ccolumn", 4, 2, 0x13, 0x00, 4},
      {"grbit", 4, 1, 0x13, 0x00, 4},
      {"icolumn", 4, 3, 0x13, 0x00, 4},
      {"szColumn", 10, 5, 0x12, 0x00, 510},
      {"szObject", 10, 4, 0x12, 0x00, 510},
      {"szReferencedColumn", 10, 7, 0x12, 0x00, 510},
      {"szReferencedObject", 10, 6, 0x12, 0x00, 510},
      {"szRelationship", 10, 0, 0x12, 0x00, 510}},
     {{"szObject", 1, {4}, 0x82, false},
      {"szReferencedObject", 2, {6}, 0x82, false},
      {"szRelationship", 0, {0}, 0x82, false}}},
    };
}

// What ACE adds: the tables behind complex columns, the navigation pane's
// tables and Access's own storage.
std::vector<SystemTable> aceTables() {
    // Owner 0 on the complex-column tables and kSidCreator on the navigation pane and storage
    // tables. The ten MSysComplexType tables have no index, and their names must match the loop in
    // systemAces that grants rights on them.
    return {
    {"MSysComplexColumns", 0x4E, 0x80000000, 0,
     {{"ColumnName", 10, 0, 0x12, 0x00, 510},
      {"ComplexID", 4, 4, 0x17, 0x00, 4},
      {"ComplexTypeObjectID", 4, 1, 0x13, 0x00, 4},
      {"ConceptualTableID", 4, 3, 0x13, 0x00, 4},
      {"FlatTableID", 4, 2, 0x13, 0x00, 4}},
     {{"IdxConceptualTableID", 1, {3}, 0x8A, false},
      {"IdxFlatTableID", 2, {2}, 0x8A, false},
      {"IdxID", 0, {4}, 0x8B, true}}},
    {"MSysComplexType_UnsignedByte", 0x4E, 0x80030000, 0,
     {{"Value", 2, 0, 0x03, 0x00, 1}},
     {}},
    {"MSysComplexType_Short", 0x4E, 0x80030000, 0,
     {{"Value", 3, 0, 0x03, 0x00, 2}},
     {}},
    {"MSysComplexType_Long", 0x4E, 0x80030000, 0,
     {{"Value", 4, 0, 0x03, 0x00, 4}},
     {}},
    {"MSysComplexType_IEEESingle", 0x4E, 0x80030000, 0,
     {{"Value", 6, 0, 0x03, 0x00, 4}},
     {}},
    {"MSysComplexType_IEEEDouble", 0x4E, 0x80030000, 0,
     {{"Value", 7, 0, 0x03, 0x00, 8}},
     {}},
    {"MSysComplexType_GUID", 0x4E, 0x80030000, 0,
     {{"Value", 15, 0, 0x03, 0x00, 16}},
     {}},
    {"MSysComplexType_Decimal", 0x4E, 0x80030000, 0,
     {{"Value", 16, 0, 0x02, 0x00, 9}},
     {}},
    {"MSysComplexType_Text", 0x4E, 0x80030000, 0,
     {{"Value", 10, 0, 0x02, 0x00, 510}},
     {}},
    {"MSysComplexType_Attachment", 0x4E, 0x80030000, 0,
     {{"FileData", 11, 3, 0x02, 0x10, 0},
      {"FileFlags", 4, 5, 0x03, 0x10, 4},
      {"FileName", 10, 1, 0x02, 0x10, 510},
      {"FileTimeStamp", 8, 4, 0x03, 0x10, 8},
      {"FileType", 10, 2, 0x02, 0x10, 510},
      {"FileURL", 12, 0, 0x02, 0x10, 0}},
     {}},
    {"MSysNavPaneObjectIDs", 0x4E, 0x0000000A, kSidCreator,
     {{"Id", 4, 0, 0x02, 0x00, 4},
      {"Name", 10, 1, 0x02, 0x00, 130},
      {"Type", 4, 2, 0x02, 0x00, 4}},
     {}},
    {"MSysNavPaneGroupCategories", 0x4E, 0x0000000A, kSidCreator,
     {{"Filter", 10, 0, 0x02, 0x00, 510},
      {"Flags", 4, 1, 0x02, 0x00, 4},
      {"Id", 4, 2, 0x06, 0x00, 4},
      {"Name", 10, 3, 0x02, 0x00, 510},
      {"Position", 4, 4, 0x02, 0x00, 4},
      {"SelectedObjectID", 4, 5, 0x02, 0x00, 4},
      {"Type", 4, 6, 0x02, 0x00, 4}},
     {{"Id", 0, {2}, 0x89, true}}},
    {"MSysNavPaneGroups", 0x4E, 0x0000000A, kSidCreator,
     {{"Flags", 4, 0, 0x02, 0x00, 4},
      {"GroupCategoryID", 4, 1, 0x02, 0x00, 4},
      {"Id", 4, 2, 0x06, 0x00, 4},
      {"Name", 10, 3, 0x02, 0x00, 510},
      {"Object Type Group", 4, 4, 0x02, 0x00, 4},
      {"ObjectID", 4, 5, 0x02, 0x00, 4},
      {"Position", 4, 6, 0x02, 0x00, 4}},
     {{"GroupCategoryID", 0, {1}, 0x80, false},
      {"Id", 1, {2}, 0x89, true}}},
    {"MSysNavPaneGroupToObjects", 0x4E, 0x0000000A, kSidCreator,
     {{"Flags", 4, 0, 0x02, 0x00, 4},
      {"GroupID", 4, 1, 0x02, 0x00, 4},
      {"Icon", 4, 2, 0x02, 0x00, 4},
      {"Id", 4, 3, 0x06, 0x00, 4},
      {"Name", 10, 4, 0x02, 0x00, 510},
      {"ObjectID", 4, 5, 0x02, 0x00, 4},
      {"Position", 4, 6, 0x02, 0x00, 4}},
     {{"GroupID", 0, {1}, 0x80, false},
      {"Id", 1, {3}, 0x89, true}}},
    {"MSysAccessStorage", 0x4E, 0x0000000A, kSidCreator,
     {{"DateCreate", 8, 4, 0x02, 0x00, 8},
      {"DateUpdate", 8, 5, 0x02, 0x00, 8},
      {"Id", 4, 0, 0x06, 0x00, 4},
      {"Lv", 11, 6, 0x02, 0x00, 0},
      {"Name", 10, 1, 0x02, 0x00, 256},
      {"ParentId", 4, 2, 0x02, 0x00, 4},
      {"Type", 4, 3, 0x02, 0x00, 4}},
     {{"Id", 0, {0}, 0x89, true},
      {"ParentIdId", 2, {2, 0}, 0x81, false},
      {"ParentIdName", 1, {2, 1}, 0x81, false}}},
    };
}

}  // namespace

// The ACE list is the engine tables followed by aceTables(), so MSysObjects is first in both
// lists. Any version other than Jet4 gets the ACE list.
const std::vector<SystemTable>& systemTables(Version v) {
    static const std::vector<SystemTable> jet4 = engineTables(kSidEngine);
    static const std::vector<SystemTable> ace = [] {
        std::vector<SystemTable> all = engineTables(kSidEngineAce);
        std::vector<SystemTable> more = aceTables();
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }();
    return v == Version::Jet4 ? jet4 : ace;
}

// Both lists start with the same three containers and MSysDb and differ only in their owners. ACE
// adds six Access containers under the root and three documents under the Databases container, all
// with flags 0.
const std::vector<SystemObject>& systemObjects(Version v) {
    static const std::vector<SystemObject> jet4 = {
        {"Tables", kTablesId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngine},
        {"Databases", kDatabasesId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngine},
        {"Relationships", kRelationshipsId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngine},
        {"MSysDb", kDatabaseObjectId, kDatabasesId, kTypeDatabase, kSystemObject, kSidAdmins},
    };
    static const std::vector<SystemObject> ace = {
        {"Tables", kTablesId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngineAce},
        {"Databases", kDatabasesId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngineAce},
        {"Relationships", kRelationshipsId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngineAce},
        {"MSysDb", kDatabaseObjectId, kDatabasesId, kTypeDatabase, kSystemObject, kSidCreator},
        {"DataAccessPages", kAccessObjectBase, kRootObjectId, kTypeContainer, 0, kSidCreator},
        {"Forms", kAccessObjectBase + 1, kRootObjectId, kTypeContainer, 0, kSidCreator},
        {"Modules", kAccessObjectBase + 2, kRootObjectId, kTypeContainer, 0, kSidCreator},
        {"Reports", kAccessObjectBase + 3, kRootObjectId, kTypeContainer, 0, kSidCreator},
        {"Scripts", kAccessObjectBase + 4, kRootObjectId, kTypeContainer, 0, kSidCreator},
        {"SysRel", kAccessObjectBase + 5, kRootObjectId, kTypeContainer, 0, kSidCreator},
        {"AccessLayout", kAccessObjectBase + 6, kDatabasesId, kTypeDocument, 0, kSidCreator},
        {"SummaryInfo", kAccessObjectBase + 7, kDatabasesId, kTypeDocument, 0, kSidCreator},
        {"UserDefined", kAccessObjectBase + 8, kDatabasesId, kTypeDocument, 0, kSidCreator},
    };
    return v == Version::Jet4 ? jet4 : ace;
}

// Rights masks as Access grants them: full rights with inheritance on the
// containers, read and design rights on the system tables.
const std::vector<SystemAce>& systemAces(Version v) {
    // Each entry names an object or table from the lists above, then its holder, a rights mask and
    // a flag. The flag is true only on the Tables and Relationships containers.
    static const std::vector<SystemAce> jet4 = {
        {"MSysObjects", kSidAdmins, 393216, false},       {"MSysACEs", kSidAdmins, 393216, false},
        {"MSysQueries", kSidAdmins, 393216, false},       {"MSysRelationships", kSidAdmins, 917504, false},
        {"Tables", kSidCreatorJet4, 983294, true},        {"Tables", kSidAdmins, 393217, false},
        {"Relationships", kSidCreatorJet4, 983294, true}, {"Relationships", kSidAdmins, 393217, false},
        {"Databases", kSidAdmins, 393216, false},         {"MSysDb", kSidAdmins, 393230, false},
        {"MSysDb", kSidUsersJet4, 14, false},             {"MSysQueries", kSidUsersJet4, 20, false},
        {"MSysRelationships", kSidUsersJet4, 20, false},  {"MSysObjects", kSidUsersJet4, 20, false},
        {"Tables", kSidUsersJet4, 1048319, true},         {"Relationships", kSidUsersJet4, 1048575, true},
    };
    // Built in this order: the complex-column tables, Access's containers, the fixed entries, the
    // navigation pane tables, then MSysAccessStorage. The order of push_back calls is the order of
    // the list.
    static const std::vector<SystemAce> ace = [] {
        std::vector<SystemAce> all;
        // Two entries per table, one for the creator and one for Users, so the ten tables give
        // twenty entries.
        for (const char* t : {"MSysComplexColumns", "MSysComplexType_UnsignedByte", "MSysComplexType_Short",
                              "MSysComplexType_Long", "MSysComplexType_IEEESingle", "MSysComplexType_IEEEDouble",
                              "MSysComplexType_GUID", "MSysComplexType_Decimal", "MSysComplexType_Text",
                              "MSysComplexType_Attachment"}) {
            all.push_back({t, kSidCreator, 393216, false});
            all.push_back({t, kSidUsers, 20, false});
        }
        // Six containers times three holders gives eighteen entries, all inherited and all with
        // one mask.
        for (const char* c : {"DataAccessPages", "Forms", "Modules", "Reports", "Scripts", "SysRel"}) {
            all.push_back({c, kSidUsers, 1048575, true});
            all.push_back({c, kSidCreator, 1048575, true});
            all.push_back({c, kSidAdminAce, 1048575, true});
        }
        std::vector<SystemAce> rest = {
            {"Databases", kSidCreator, 393216, false},        {"Relationships", kSidAdminAce, 983294, true},
            {"Relationships", kSidCreator, 393217, false},    {"Relationships", kSidUsers, 1048575, true},
            {"Tables", kSidAdminAce, 983294, true},           {"Tables", kSidCreator, 1048319, true},
            {"Tables", kSidUsers, 1048319, true},             {"MSysDb", kSidCreator, 393230, false},
            {"MSysDb", kSidUsers, 14, false},                 {"SummaryInfo", kSidUsers, 65536, false},
            {"UserDefined", kSidUsers, 65536, false},         {"MSysACEs", kSidCreator, 393216, false},
            {"MSysObjects", kSidCreator, 393216, false},      {"MSysObjects", kSidUsers, 20, false},
            {"MSysQueries", kSidCreator, 393216, false},      {"MSysQueries", kSidUsers, 20, false},
            {"MSysRelationships", kSidCreator, 917504, false}, {"MSysRelationships", kSidUsers, 20, false},
        };
        all.insert(all.end(), rest.begin(), rest.end());
        // This loop lists the tables in an order that differs from aceTables'; the entries follow
        // this loop's order.
        for (const char* t : {"MSysNavPaneGroupCategories", "MSysNavPaneGroups", "MSysNavPaneObjectIDs",
                              "MSysNavPaneGroupToObjects"}) {
            all.push_back({t, kSidCreator, 393216, false});
            all.push_back({t, kSidUsers, 244, false});
        }
        // Storage gets the same mask for both holders, and neither entry is inherited.
        all.push_back({"MSysAccessStorage", kSidCreator, 1048575, false});
        all.push_back({"MSysAccessStorage", kSidUsers, 1048575, false});
        return all;
    }();
    return v == Version::Jet4 ? jet4 : ace;
}

namespace {

// A property as Access sets it; `ddl` marks one set by a design change.
Property property(DataType type, Bytes data, bool ddl = false) {
    // The DataType is narrowed to the byte the Property keeps.
    return Property{static_cast<std::uint8_t>(type), std::move(data), ddl};
}
// Text values are stored as UTF-16LE bytes converted from the UTF-8 argument.
Property text(const std::string& value, bool ddl = false) { return property(DataType::Text, utf8ToUtf16le(value), ddl); }
// A Long property: four bytes written by put32.
Property longNumber(std::uint32_t value, bool ddl = false) {
    Bytes b(4);
    put32(b, 0, value);
    return property(DataType::Long, b, ddl);
}

}  // namespace

// Access 2007 keeps its version, the navigation pane's settings and the
// documents' summaries as properties; Jet 4 gives its objects none.
std::map<std::string, Property> systemProperties(Version v, const std::string& object) {
    // Jet 4 gives every object an empty map, whatever its name.
    if (v == Version::Jet4) return {};
    // A std::map keeps its keys sorted, so these come out in name order and not in the order
    // written.
    if (object == "MSysDb") {
        return {
            {"AccessVersion", text("09.50")},
            {"Build", longNumber(1150)},
            // An Integer kept in four bytes, as Access writes it.
            {"ProjVer", property(DataType::Integer, Bytes{0x77, 0, 0, 0})},
            {"Track Name AutoCorrect Info", longNumber(0, true)},
            {"Perform Name AutoCorrect", longNumber(0, true)},
            {"HasOfflineLists", property(DataType::Integer, Bytes{70, 0})},
            {"NavPane Closed", longNumber(0, true)},
            {"NavPane Width", longNumber(215, true)},
            {"NavPane Category", longNumber(0, true)},
            {"NavPane View By", longNumber(0, true)},
            {"NavPane Sort By", longNumber(1, true)},
            {"Show Navigation Pane Search Bar", longNumber(0, true)},
        };
    }
    // Names not matched by any test below fall through to an empty map.
    if (object == "AccessLayout") return {{"KeepLocal", text("T")}};
    if (object == "SummaryInfo") return {{"Title", text("")}, {"Author", text("")}, {"Company", text("")}};
    if (object == "UserDefined") return {{"ReplicateProject", property(DataType::Boolean, Bytes{1})}};
    // MSysNavPaneObjectIDs is not in this test and so gets no property.
    if (object == "MSysNavPaneGroupCategories" || object == "MSysNavPaneGroups" || object == "MSysNavPaneGroupToObjects")
        return {{"KeepLocal", text("T", true)}};
    return {};
}

namespace {

// Position is set equal to the id. A name or filter whose first character is the terminator is
// left out of values, so both pointers must be non-null.
SystemRow category(std::int32_t id, std::int32_t type, std::int32_t flags, const char* name, const char* filter) {
    SystemRow r{"MSysNavPaneGroupCategories",
                {{"Id", id}, {"Type", type}, {"Flags", flags}, {"Position", id}}};
    if (*name) r.values.emplace_back("Name", std::string(name));
    if (*filter) r.values.emplace_back("Filter", std::string(filter));
    return r;
}

// ObjectID is always 0 here, and an empty name is left out as in category.
SystemRow group(std::int32_t id, std::int32_t category, std::int32_t objectTypes, std::int32_t flags,
                std::int32_t position, const char* name) {
    SystemRow r{"MSysNavPaneGroups",
                {{"Id", id}, {"GroupCategoryID", category}, {"Object Type Group", objectTypes}, {"Flags", flags},
                 {"ObjectID", std::int32_t{0}}, {"Position", position}}};
    if (*name) r.values.emplace_back("Name", std::string(name));
    return r;
}

}  // namespace

// The pane opens on the objects by type; a custom category waits with one
// empty group and the group of objects not yet assigned. Every table is
// listed under the tables group.
std::vector<SystemRow> systemRows(Version v, const std::map<std::string, std::int32_t>& ids) {
    if (v == Version::Jet4) return {};
    // The first group made by the loop below, the one whose object type is 0.
    constexpr std::int32_t kTablesGroup = 1;
    constexpr std::int32_t kNoObjectTypes = -1;
    // Categories 1 to 3; category 2 holds the seven groups by type and category 3 holds the custom
    // groups.
    std::vector<SystemRow> rows = {
        category(1, 1, 16, "", ""),
        category(2, 0, 0, "", "Tables"),
        category(3, 4, 0, "Custom", ""),
    };
    const std::int32_t objectTypes[] = {0, 1, 4, 5, 6, 7, 8};
    // Group k+1 goes in category 2 with position k+1 and the k-th object type. For example, k = 2
    // gives group 3 with types 4 at position 3.
    for (std::int32_t k = 0; k < 7; ++k) rows.push_back(group(k + 1, 2, objectTypes[k], 0, k + 1, ""));
    // Both custom groups go in category 3. This one is named and sits at position 2; the next is
    // unnamed, has flags 4 and sits at position 3.
    rows.push_back(group(8, 3, kNoObjectTypes, 0, 2, "Custom Group 1"));
    rows.push_back(group(9, 3, kNoObjectTypes, 4, 3, ""));
    std::int32_t position = 0;
    // Each table, in systemTables order, gets one ObjectIDs row and one row placing it in group 1.
    // The link's Id is position + 1 while its Position starts at 0, so MSysObjects gets Id 1 and
    // Position 0.
    for (const SystemTable& t : systemTables(v)) {
        // at() throws std::out_of_range when a table has no id in the map.
        std::int32_t id = ids.at(t.name);
        rows.push_back({"MSysNavPaneObjectIDs", {{"Id", id}, {"Name", std::string(t.name)}, {"Type", std::int32_t{1}}}});
        rows.push_back({"MSysNavPaneGroupToObjects",
                        {{"Id", position + 1}, {"GroupID", kTablesGroup}, {"ObjectID", id}, {"Icon", std::int32_t{0}},
                         {"Flags", std::int32_t{0}}, {"Position", position}}});
        ++position;
    }
    return rows;
}

}  // namespace jet
