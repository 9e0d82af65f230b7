/*
 * Holds, as constant data, what a new Jet 4 or ACE database starts with: the system tables'
 * definitions, the catalogue's containers and documents, rights entries, properties, and the
 * navigation pane's first rows. Each lookup builds its vectors once in function-local statics and
 * returns a reference shared by every caller. Any version other than Version::Jet4 gets the ACE
 * data. The ACE tables are the four engine tables, under another owner, followed by the ACE
 * additions. systemRows walks systemTables in that order and looks up each table's id by name.
 */
#include "jet/catalog/system_tables.h"

#include "jet/catalog/catalog.h"
#include "jet/core/text_codec.h"
#include "jet/schema/table_def.h"

namespace jet {

namespace {

// The accounts and groups that own objects or hold rights in a new
// database: the engine itself, the creator, the Admin account and the
// Admins and Users groups, each by its 2-byte number.
constexpr Sid kSidEngine = 0x06EA;
// Used by Jet 4 only, as the owner of MSysDb and in the rights entries on the engine's tables and
// containers.
constexpr Sid kSidAdmins = 0x07E8;
// Used in Jet 4 rights entries only.
constexpr Sid kSidUsersJet4 = 0x06E8;
// Used by Jet 4 only, in the Tables and Relationships containers' entries.
constexpr Sid kSidCreatorJet4 = 0x06ED;
// The ACE owner of the engine tables and the three engine containers.
constexpr Sid kSidEngineAce = 0x52A6;
// In ACE, the owner of MSysDb, Access's containers and documents, and the pane and storage tables;
// it also holds rights on most objects.
constexpr Sid kSidCreator = 0x53A4;
// Used in ACE rights entries only.
constexpr Sid kSidUsers = 0x52A4;
// Used in ACE rights entries only, all of them on containers.
constexpr Sid kSidAdminAce = 0x52A1;

// The flags of the engine tables, MSysComplexColumns, the engine's containers and MSysDb.
constexpr std::uint32_t kSystemObject = object_flags::kSystem;
// The tables behind complex columns, and Access's own hidden tables.
constexpr std::uint32_t kComplexTypeObject = object_flags::kSystem | 0x00030000;
// The flags of the navigation pane tables and the storage table.
constexpr std::uint32_t kAccessObject = object_flags::kAccessSystem | object_flags::kHidden;

// Type codes narrowed to the single byte a column definition stores.
constexpr std::uint8_t kYesNo = static_cast<std::uint8_t>(DataType::Boolean);
constexpr std::uint8_t kByte = static_cast<std::uint8_t>(DataType::Byte);
constexpr std::uint8_t kInteger = static_cast<std::uint8_t>(DataType::Integer);
constexpr std::uint8_t kLong = static_cast<std::uint8_t>(DataType::Long);
constexpr std::uint8_t kSingle = static_cast<std::uint8_t>(DataType::Single);
constexpr std::uint8_t kDouble = static_cast<std::uint8_t>(DataType::Double);
constexpr std::uint8_t kDate = static_cast<std::uint8_t>(DataType::DateTime);
constexpr std::uint8_t kBinary = static_cast<std::uint8_t>(DataType::Binary);
constexpr std::uint8_t kText = static_cast<std::uint8_t>(DataType::Text);
constexpr std::uint8_t kOle = static_cast<std::uint8_t>(DataType::OLE);
constexpr std::uint8_t kMemo = static_cast<std::uint8_t>(DataType::Memo);
constexpr std::uint8_t kGuid = static_cast<std::uint8_t>(DataType::Guid);
constexpr std::uint8_t kDecimal = static_cast<std::uint8_t>(DataType::Numeric);
// Object kinds as the catalogue's Type column stores them.
constexpr std::int16_t kTypeContainer = static_cast<std::int16_t>(ObjectType::Container);
constexpr std::int16_t kTypeDatabase = static_cast<std::int16_t>(ObjectType::Database);
// The documents of the Databases container: layout and summary properties.
constexpr std::int16_t kTypeDocument = -32757;

// The engine's containers take the ids just after kRootObjectId and hang under it; MSysDb hangs
// under Databases.
constexpr std::int32_t kTablesId = kRootObjectId + 1;
constexpr std::int32_t kDatabasesId = kRootObjectId + 2;
constexpr std::int32_t kRelationshipsId = kRootObjectId + 3;
// The id of MSysDb, the only object of kind Database here.
constexpr std::int32_t kDatabaseObjectId = 0x10000000;
// Access numbers the containers of its own objects from the sign bit up.
constexpr std::int32_t kAccessObjectBase = static_cast<std::int32_t>(0x80000000u);

// The tables below are laid out by hand, one table or row to a line.
// clang-format off
// The engine's tables, the same in Jet 4 and ACE; MSysObjects first, as
// its definition must sit at page 2. Each column: name, type, number, flag
// bytes, length in bytes, in the order Access stores them (by name); each
// index: name, number, column numbers, the tree's flags, primary key.
std::vector<SystemTable> engineTables(Sid owner) {
    // Columns are listed by name, and their numbers give the stored order: Id is listed seventh
    // but numbered 0. Index numbers must run from 0 without a gap, which systemTableLayout checks.
    // writeSystemTables pairs each table with the definition page at the same index, so this order
    // decides where each definition lands.
    return {
        {"MSysObjects", kTableTypeSystem, kSystemObject, owner,
         {{"Connect", kMemo, 9, 0x12, 0x00, 0},
          {"Database", kMemo, 8, 0x12, 0x00, 0},
          {"DateCreate", kDate, 4, 0x13, 0x00, 8},
          {"DateUpdate", kDate, 5, 0x13, 0x00, 8},
          {"Flags", kLong, 7, 0x13, 0x00, 4},
          {"ForeignName", kText, 10, 0x12, 0x00, 510},
          {"Id", kLong, 0, 0x13, 0x00, 4},
          {"Lv", kOle, 13, 0x12, 0x00, 0},
          {"LvExtra", kOle, 16, 0x12, 0x00, 0},
          {"LvModule", kOle, 15, 0x12, 0x00, 0},
          {"LvProp", kOle, 14, 0x12, 0x00, 0},
          {"Name", kText, 2, 0x12, 0x00, 510},
          {"Owner", kBinary, 6, 0x32, 0x00, 510},
          {"ParentId", kLong, 1, 0x13, 0x00, 4},
          {"RmtInfoLong", kOle, 12, 0x12, 0x00, 0},
          {"RmtInfoShort", kBinary, 11, 0x12, 0x00, 510},
          {"Type", kInteger, 3, 0x13, 0x00, 2}},
         {{"Id", 1, {0}, 0x81, true},
          {"ParentIdName", 0, {1, 2}, 0x81, false}}},
        {"MSysACEs", kTableTypeSystem, kSystemObject, owner,
         {{"ACM", kLong, 2, 0x13, 0x00, 4},
          {"FInheritable", kYesNo, 3, 0x13, 0x00, 1},
          {"ObjectId", kLong, 0, 0x13, 0x00, 4},
          {"SID", kBinary, 1, 0x32, 0x00, 510}},
         {{"ObjectId", 0, {0}, 0x88, false}}},
        {"MSysQueries", kTableTypeSystem, kSystemObject, owner,
         {{"Attribute", kByte, 1, 0x13, 0x00, 1},
          {"Expression", kMemo, 5, 0x12, 0x00, 0},
          {"Flag", kInteger, 6, 0x13, 0x00, 2},
          {"LvExtra", kLong, 7, 0x13, 0x00, 4},
          {"Name1", kText, 3, 0x12, 0x00, 510},
          {"Name2", kText, 4, 0x12, 0x00, 510},
          {"ObjectId", kLong, 0, 0x13, 0x00, 4},
          {"Order", kBinary, 2, 0x12, 0x00, 510}},
         {{"ObjectIdAttribute", 0, {0, 1, 2}, 0x81, true}}},
        {"MSysRelationships", kTableTypeSystem, kSystemObject, owner,
         {{"ccolumn", kLong, 2, 0x13, 0x00, 4},
          {"grbit", kLong, 1, 0x13, 0x00, 4},
          {"icolumn", kLong, 3, 0x13, 0x00, 4},
          {"szColumn", kText, 5, 0x12, 0x00, 510},
          {"szObject", kText, 4, 0x12, 0x00, 510},
          {"szReferencedColumn", kText, 7, 0x12, 0x00, 510},
          {"szReferencedObject", kText, 6, 0x12, 0x00, 510},
          {"szRelationship", kText, 0, 0x12, 0x00, 510}},
         {{"szObject", 1, {4}, 0x82, false},
          {"szReferencedObject", 2, {6}, 0x82, false},
          {"szRelationship", 0, {0}, 0x82, false}}},
    };
}

// The table that holds the values of a multi-value column of one type: a
// single column, "Value".
SystemTable complexTypeTable(const char* name, std::uint8_t type, std::uint8_t flags, std::uint16_t length) {
    // Each such table is owned by no account (0), flagged as a complex-type object, and has one
    // column numbered 0 and no indexes.
    return {name, kTableTypeUser, kComplexTypeObject, 0, {{"Value", type, 0, flags, 0x00, length}}, {}};
}

// What ACE adds: the tables behind complex columns, the navigation pane's
// tables and Access's own storage.
std::vector<SystemTable> aceTables() {
    // The complex-type tables are user tables owned by 0, while the pane and storage tables are
    // owned by kSidCreator. MSysComplexColumns carries the engine's system flags but a user table
    // type.
    return {
        {"MSysComplexColumns", kTableTypeUser, kSystemObject, 0,
         {{"ColumnName", kText, 0, 0x12, 0x00, 510},
          {"ComplexID", kLong, 4, 0x17, 0x00, 4},
          {"ComplexTypeObjectID", kLong, 1, 0x13, 0x00, 4},
          {"ConceptualTableID", kLong, 3, 0x13, 0x00, 4},
          {"FlatTableID", kLong, 2, 0x13, 0x00, 4}},
         {{"IdxConceptualTableID", 1, {3}, 0x8A, false},
          {"IdxFlatTableID", 2, {2}, 0x8A, false},
          {"IdxID", 0, {4}, 0x8B, true}}},
        complexTypeTable("MSysComplexType_UnsignedByte", kByte, 0x03, 1),
        complexTypeTable("MSysComplexType_Short", kInteger, 0x03, 2),
        complexTypeTable("MSysComplexType_Long", kLong, 0x03, 4),
        complexTypeTable("MSysComplexType_IEEESingle", kSingle, 0x03, 4),
        complexTypeTable("MSysComplexType_IEEEDouble", kDouble, 0x03, 8),
        complexTypeTable("MSysComplexType_GUID", kGuid, 0x03, 16),
        complexTypeTable("MSysComplexType_Decimal", kDecimal, 0x02, 9),
        complexTypeTable("MSysComplexType_Text", kText, 0x02, 510),
        {"MSysComplexType_Attachment", kTableTypeUser, kComplexTypeObject, 0,
         {{"FileData", kOle, 3, 0x02, 0x10, 0},
          {"FileFlags", kLong, 5, 0x03, 0x10, 4},
          {"FileName", kText, 1, 0x02, 0x10, 510},
          {"FileTimeStamp", kDate, 4, 0x03, 0x10, 8},
          {"FileType", kText, 2, 0x02, 0x10, 510},
          {"FileURL", kMemo, 0, 0x02, 0x10, 0}},
         {}},
        {"MSysNavPaneObjectIDs", kTableTypeUser, kAccessObject, kSidCreator,
         {{"Id", kLong, 0, 0x02, 0x00, 4},
          {"Name", kText, 1, 0x02, 0x00, 130},
          {"Type", kLong, 2, 0x02, 0x00, 4}},
         {}},
        {"MSysNavPaneGroupCategories", kTableTypeUser, kAccessObject, kSidCreator,
         {{"Filter", kText, 0, 0x02, 0x00, 510},
          {"Flags", kLong, 1, 0x02, 0x00, 4},
          {"Id", kLong, 2, 0x06, 0x00, 4},
          {"Name", kText, 3, 0x02, 0x00, 510},
          {"Position", kLong, 4, 0x02, 0x00, 4},
          {"SelectedObjectID", kLong, 5, 0x02, 0x00, 4},
          {"Type", kLong, 6, 0x02, 0x00, 4}},
         {{"Id", 0, {2}, 0x89, true}}},
        {"MSysNavPaneGroups", kTableTypeUser, kAccessObject, kSidCreator,
         {{"Flags", kLong, 0, 0x02, 0x00, 4},
          {"GroupCategoryID", kLong, 1, 0x02, 0x00, 4},
          {"Id", kLong, 2, 0x06, 0x00, 4},
          {"Name", kText, 3, 0x02, 0x00, 510},
          {"Object Type Group", kLong, 4, 0x02, 0x00, 4},
          {"ObjectID", kLong, 5, 0x02, 0x00, 4},
          {"Position", kLong, 6, 0x02, 0x00, 4}},
         {{"GroupCategoryID", 0, {1}, 0x80, false},
          {"Id", 1, {2}, 0x89, true}}},
        {"MSysNavPaneGroupToObjects", kTableTypeUser, kAccessObject, kSidCreator,
         {{"Flags", kLong, 0, 0x02, 0x00, 4},
          {"GroupID", kLong, 1, 0x02, 0x00, 4},
          {"Icon", kLong, 2, 0x02, 0x00, 4},
          {"Id", kLong, 3, 0x06, 0x00, 4},
          {"Name", kText, 4, 0x02, 0x00, 510},
          {"ObjectID", kLong, 5, 0x02, 0x00, 4},
          {"Position", kLong, 6, 0x02, 0x00, 4}},
         {{"GroupID", 0, {1}, 0x80, false},
          {"Id", 1, {3}, 0x89, true}}},
        {"MSysAccessStorage", kTableTypeUser, kAccessObject, kSidCreator,
         {{"DateCreate", kDate, 4, 0x02, 0x00, 8},
          {"DateUpdate", kDate, 5, 0x02, 0x00, 8},
          {"Id", kLong, 0, 0x06, 0x00, 4},
          {"Lv", kOle, 6, 0x02, 0x00, 0},
          {"Name", kText, 1, 0x02, 0x00, 256},
          {"ParentId", kLong, 2, 0x02, 0x00, 4},
          {"Type", kLong, 3, 0x02, 0x00, 4}},
         {{"Id", 0, {0}, 0x89, true},
          {"ParentIdId", 2, {2, 0}, 0x81, false},
          {"ParentIdName", 1, {2, 1}, 0x81, false}}},
    };
}

}  // namespace

const std::vector<SystemTable>& systemTables(Version v) {
    // Both lists are built on the first call, whatever its version, because control passes both
    // declarations; later calls reuse them.
    static const std::vector<SystemTable> jet4 = engineTables(kSidEngine);
    static const std::vector<SystemTable> ace = [] {
        // The ACE list puts the engine tables owned by kSidEngineAce first, which keeps
        // MSysObjects at index 0. The 15 ACE tables follow, making 19 in all.
        std::vector<SystemTable> all = engineTables(kSidEngineAce);
        std::vector<SystemTable> more = aceTables();
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }();
    return v == Version::Jet4 ? jet4 : ace;
}

const std::vector<SystemObject>& systemObjects(Version v) {
    // Jet 4 knows four objects: the three containers and MSysDb, which kSidAdmins owns.
    static const std::vector<SystemObject> jet4 = {
        {"Tables", kTablesId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngine},
        {"Databases", kDatabasesId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngine},
        {"Relationships", kRelationshipsId, kRootObjectId, kTypeContainer, kSystemObject, kSidEngine},
        {"MSysDb", kDatabaseObjectId, kDatabasesId, kTypeDatabase, kSystemObject, kSidAdmins},
    };
    // ACE adds Access's six containers and three documents, numbered up from kAccessObjectBase:
    // Forms is kAccessObjectBase + 1 and UserDefined is kAccessObjectBase + 8. They carry no
    // flags, kSidCreator owns them, and all their ids are negative.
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
    // Each entry names its object by the name it has in systemTables or systemObjects, together
    // with an account, a rights mask and a flag. Jet 4 has 16 entries.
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
    // ACE has 66 entries, in this order: two for each complex-type table, three for each Access
    // container, the 18 fixed ones, two for each pane table and two for the storage table.
    static const std::vector<SystemAce> ace = [] {
        std::vector<SystemAce> all;
        for (const char* t : {"MSysComplexColumns", "MSysComplexType_UnsignedByte", "MSysComplexType_Short",
                              "MSysComplexType_Long", "MSysComplexType_IEEESingle", "MSysComplexType_IEEEDouble",
                              "MSysComplexType_GUID", "MSysComplexType_Decimal", "MSysComplexType_Text",
                              "MSysComplexType_Attachment"}) {
            all.push_back({t, kSidCreator, 393216, false});
            all.push_back({t, kSidUsers, 20, false});
        }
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
        for (const char* t : {"MSysNavPaneGroupCategories", "MSysNavPaneGroups", "MSysNavPaneObjectIDs",
                              "MSysNavPaneGroupToObjects"}) {
            all.push_back({t, kSidCreator, 393216, false});
            all.push_back({t, kSidUsers, 244, false});
        }
        all.push_back({"MSysAccessStorage", kSidCreator, 1048575, false});
        all.push_back({"MSysAccessStorage", kSidUsers, 1048575, false});
        return all;
    }();
    return v == Version::Jet4 ? jet4 : ace;
}
// clang-format on

namespace {

// A property as Access sets it; `ddl` marks one set by a design change.
Property property(DataType type, Bytes data, bool ddl = false) {
    // Wraps a value's bytes with their type code; ddl defaults to false.
    return Property{static_cast<std::uint8_t>(type), std::move(data), ddl};
}
Property text(const std::string& value, bool ddl = false) {
    // Stored as UTF-16LE, so text("T") gives the bytes 0x54, 0x00.
    return property(DataType::Text, utf8ToUtf16le(value), ddl);
}
// The data is always four bytes, filled by put32.
Property longNumber(std::uint32_t value, bool ddl = false) {
    Bytes b(4);
    put32(b, 0, value);
    return property(DataType::Long, b, ddl);
}

}  // namespace

// Access 2007 keeps its version, the navigation pane's settings and the
// documents' summaries as properties; Jet 4 gives its objects none.
std::map<std::string, Property> systemProperties(Version v, const std::string& object) {
    // Names compare exactly. An object not listed here, and every object in Jet 4, gets no
    // properties.
    if (v == Version::Jet4) return {};
    // MSysDb gets twelve properties, eight of them marked as set by a design change.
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
    if (object == "AccessLayout") return {{"KeepLocal", text("T")}};
    if (object == "SummaryInfo") return {{"Title", text("")}, {"Author", text("")}, {"Company", text("")}};
    if (object == "UserDefined") return {{"ReplicateProject", property(DataType::Boolean, Bytes{1})}};
    // Three of the four pane tables get KeepLocal marked as a design change. MSysNavPaneObjectIDs
    // gets none, and AccessLayout's KeepLocal is not marked.
    if (object == "MSysNavPaneGroupCategories" || object == "MSysNavPaneGroups" ||
        object == "MSysNavPaneGroupToObjects")
        return {{"KeepLocal", text("T", true)}};
    return {};
}

namespace {

SystemRow category(std::int32_t id, std::int32_t type, std::int32_t flags, const char* name, const char* filter) {
    // A category's Position is its id. Name and Filter are set only when the given text is not
    // empty; otherwise those fields are left out of the row.
    SystemRow r{"MSysNavPaneGroupCategories", {{"Id", id}, {"Type", type}, {"Flags", flags}, {"Position", id}}};
    if (*name) r.values.emplace_back("Name", std::string(name));
    if (*filter) r.values.emplace_back("Filter", std::string(filter));
    return r;
}

SystemRow group(std::int32_t id, std::int32_t category, std::int32_t objectTypes, std::int32_t flags,
                std::int32_t position, const char* name) {
    // ObjectID is always 0, and Name is set only when it is not empty.
    SystemRow r{"MSysNavPaneGroups",
                {{"Id", id},
                 {"GroupCategoryID", category},
                 {"Object Type Group", objectTypes},
                 {"Flags", flags},
                 {"ObjectID", std::int32_t{0}},
                 {"Position", position}}};
    if (*name) r.values.emplace_back("Name", std::string(name));
    return r;
}

}  // namespace

// The pane opens on the objects by type; a custom category waits with one
// empty group and the group of objects not yet assigned. Every table is
// listed under the tables group.
std::vector<SystemRow> systemRows(Version v, const std::map<std::string, std::int32_t>& ids) {
    if (v == Version::Jet4) return {};
    // Group id 1 is the first group of category 2.
    constexpr std::int32_t kTablesGroup = 1;
    constexpr std::int32_t kNoObjectTypes = -1;
    // There are three categories, ids 1 to 3, each at the position of its id. Only the third is
    // named and only the second is filtered.
    std::vector<SystemRow> rows = {
        category(1, 1, 16, "", ""),
        category(2, 0, 0, "", "Tables"),
        category(3, 4, 0, "Custom", ""),
    };
    const std::int32_t objectTypes[] = {0, 1, 4, 5, 6, 7, 8};
    // Category 2 gets groups 1 to 7: group k + 1 sits at position k + 1 with the k-th object type,
    // so k = 2 gives group 3 with object type 4.
    for (std::int32_t k = 0; k < 7; ++k) rows.push_back(group(k + 1, 2, objectTypes[k], 0, k + 1, ""));
    // Category 3 gets group 8 at position 2 and group 9 at position 3, both with kNoObjectTypes;
    // only group 9 has flags 4.
    rows.push_back(group(8, 3, kNoObjectTypes, 0, 2, "Custom Group 1"));
    rows.push_back(group(9, 3, kNoObjectTypes, 4, 3, ""));
    std::int32_t position = 0;
    // Each system table gets one pane row and one group entry, in systemTables order. ids.at
    // throws std::out_of_range when a table's name has no id. MSysObjects comes first and gets
    // entry Id 1 at position 0 in group kTablesGroup.
    for (const SystemTable& t : systemTables(v)) {
        std::int32_t id = ids.at(t.name);
        rows.push_back(
            {"MSysNavPaneObjectIDs", {{"Id", id}, {"Name", std::string(t.name)}, {"Type", std::int32_t{1}}}});
        rows.push_back({"MSysNavPaneGroupToObjects",
                        {{"Id", position + 1},
                         {"GroupID", kTablesGroup},
                         {"ObjectID", id},
                         {"Icon", std::int32_t{0}},
                         {"Flags", std::int32_t{0}},
                         {"Position", position}}});
        ++position;
    }
    // For ACE this gives 50 rows: 3 categories, 9 groups and 2 for each of the 19 tables.
    return rows;
}

}  // namespace jet
