#include "jet/create/table_creator.h"

#include <algorithm>

#include "jet/catalog/catalog.h"
#include "jet/catalog/properties.h"
#include "jet/core/calendar.h"
#include "jet/core/text_codec.h"
#include "jet/database.h"
#include "jet/schema/value_convert.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"
#include "jet/table/table_structure.h"

namespace jet {

namespace {

// Set on every index tree Access 2000 and later create.
constexpr std::uint8_t kIndexFlagAlways = 0x80;
// Full rights, which the "Tables" container passes on to each new table.
constexpr std::int32_t kFullTableRights = 1048319;

constexpr char kRequired[] = "Required";
constexpr char kAllowZeroLength[] = "AllowZeroLength";
constexpr char kDefaultValue[] = "DefaultValue";

bool isVariable(DataType t) {
    return t == DataType::Text || t == DataType::Memo || t == DataType::OLE || t == DataType::Binary;
}

bool isTextual(DataType t) { return t == DataType::Text || t == DataType::Memo; }

std::uint8_t columnFlags(const ColumnDesign& c) {
    std::uint8_t flags = column_flags::kUpdatable;
    if (!isVariable(c.type)) flags |= column_flags::kFixedLength;
    if (c.autoNumber && c.type == DataType::Long) flags |= column_flags::kAutoLong;
    if (c.autoNumber && c.type == DataType::Guid) flags |= column_flags::kAutoGuid;
    if (c.hyperlink) flags |= column_flags::kHyperlink;
    return flags;
}

// The column block as Access derives it from a design: numbers in design
// order, fixed columns packed in that order, a fixed column's variable slot
// set to the count of variable columns before it. Text columns sort by the
// database's order; Access stamps the same locale, with version 0, on the
// other columns too.
ColumnLayout layColumn(const ColumnDesign& c, SortOrder order) {
    ColumnLayout l;
    l.name = c.name;
    l.type = static_cast<std::uint8_t>(c.type);
    l.flags = columnFlags(c);
    l.extFlags = isTextual(c.type) && c.compressedUnicode ? column_flags::kExtCompressedUnicode : 0;
    l.precision = c.precision;
    l.scale = c.scale;
    l.sortOrder = isTextual(c.type) ? order : SortOrder{order.value, 0};
    return l;
}

std::vector<ColumnLayout> layColumns(const TableDesign& d, SortOrder order) {
    std::vector<ColumnLayout> out;
    std::uint16_t varCount = 0;
    std::uint16_t fixedBytes = 0;
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const ColumnDesign& c = d.columns[i];
        ColumnLayout l = layColumn(c, order);
        l.number = static_cast<std::uint16_t>(i);
        if (isVariable(c.type)) {
            l.varIndex = varCount++;
            l.length = c.type == DataType::Text ? static_cast<std::uint16_t>(c.length * 2)
                                                : (c.type == DataType::Binary ? c.length : 0);
        } else {
            l.varIndex = varCount;
            l.length = c.type == DataType::Boolean ? 1 : fixedValueSize(c.type);
            l.fixedOffset = c.type == DataType::Boolean ? 0 : fixedBytes;
            fixedBytes = static_cast<std::uint16_t>(fixedBytes + fixedValueSize(c.type));
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::uint16_t columnNumber(const TableDesign& d, const std::string& name) {
    for (std::size_t i = 0; i < d.columns.size(); ++i)
        if (namesEqual(d.columns[i].name, name)) return static_cast<std::uint16_t>(i);
    throw Error(ErrorCode::Usage, "the index field \"" + name + "\" is not in the table");
}

std::uint8_t indexFlags(const IndexDesign& x) {
    std::uint8_t flags = kIndexFlagAlways;
    if (x.primary || x.unique) flags |= index_flags::kUnique;
    if (x.ignoreNulls) flags |= index_flags::kIgnoreNulls;
    if (x.primary) flags |= index_flags::kRequired;
    return flags;
}

std::string foldedName(const std::string& name) {
    std::string out = name;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
    return out;
}

bool sameTree(const RealIndexLayout& a, const RealIndexLayout& b) {
    if (a.flags != b.flags || a.keys.size() != b.keys.size()) return false;
    for (std::size_t k = 0; k < a.keys.size(); ++k)
        if (a.keys[k].columnNumber != b.keys[k].columnNumber || a.keys[k].ascending != b.keys[k].ascending)
            return false;
    return true;
}

// The index trees and the named indexes over them. Named indexes with the
// same keys and rules share one tree, numbered by first use; the named
// records are stored sorted by name, as Access keeps them.
void planIndexes(const TableDesign& d, TableLayout& t) {
    for (std::size_t i = 0; i < d.indexes.size(); ++i) {
        const IndexDesign& x = d.indexes[i];
        RealIndexLayout real;
        real.flags = indexFlags(x);
        for (const IndexDesign::Key& key : x.keys) real.keys.push_back({columnNumber(d, key.column), key.ascending});
        auto found = std::find_if(t.realIndexes.begin(), t.realIndexes.end(),
                                  [&](const RealIndexLayout& r) { return sameTree(r, real); });
        auto realIndex = static_cast<std::uint32_t>(found - t.realIndexes.begin());
        if (found == t.realIndexes.end()) t.realIndexes.push_back(std::move(real));
        t.logicalIndexes.push_back(
            {x.name, static_cast<std::uint32_t>(i), realIndex, x.primary ? kIndexTypePrimary : std::uint8_t{0}});
    }
    std::stable_sort(t.logicalIndexes.begin(), t.logicalIndexes.end(),
                     [](const LogicalIndexLayout& a, const LogicalIndexLayout& b) {
                         return foldedName(a.name) < foldedName(b.name);
                     });
}

}  // namespace

TableLayout tableLayout(SortOrder order, const TableDesign& design) {
    TableLayout t;
    t.tableType = design.traits.tableType;
    t.columns = layColumns(design, order);
    planIndexes(design, t);
    return t;
}

namespace {

Property boolProperty(bool on) {
    return Property{static_cast<std::uint8_t>(DataType::Boolean), Bytes{on ? std::uint8_t{1} : std::uint8_t{0}}, true};
}

}  // namespace

Bytes tablePropertiesBlob(const Format& f, const TableDesign& design) {
    PropertyMaps maps;
    // Access opens every blob with the table's own map, empty here.
    maps.maps[""];
    for (const ColumnDesign& c : design.columns) {
        std::map<std::string, Property> props;
        // Access keeps both rules of every text field; of other fields only
        // what differs from "not required".
        if (c.required || isTextual(c.type)) props[kRequired] = boolProperty(c.required);
        if (isTextual(c.type)) props[kAllowZeroLength] = boolProperty(c.allowZeroLength);
        if (!c.defaultValue.empty())
            props[kDefaultValue] =
                Property{static_cast<std::uint8_t>(DataType::Text), utf8ToUtf16le(c.defaultValue), true};
        if (!props.empty()) maps.maps[c.name] = std::move(props);
    }
    return maps.maps.size() == 1 ? Bytes{} : encodeProperties(f, maps);
}

namespace {

// Sets the named field of a row, converted for its column; a catalogue
// without that field goes without it, as older files do.
void setField(const Format& f, const TableDef& def, std::vector<Value>& row, const char* name, Value v) {
    if (auto i = def.findColumn(name)) row[*i] = convertForColumn(f, def.columns[*i], std::move(v));
}

void addCatalogRow(Database& db, const TableDesign& d, std::uint32_t page, const Bytes& properties) {
    const Format& f = db.format();
    const Catalog& catalog = db.catalog();
    std::unique_ptr<Table> objects = db.openTable("MSysObjects");
    const TableDef& def = objects->def();
    std::vector<Value> row(def.columns.size());
    DateTime created{oleDateNow()};
    setField(f, def, row, "Id", Value(static_cast<std::int32_t>(page)));
    setField(f, def, row, "ParentId", Value(catalog.tablesContainerId()));
    setField(f, def, row, "Name", Value(d.name));
    setField(f, def, row, "Type", Value(static_cast<std::int32_t>(ObjectType::Table)));
    setField(f, def, row, "Flags", Value(static_cast<std::int32_t>(d.traits.catalogFlags)));
    setField(f, def, row, "DateCreate", Value(created));
    setField(f, def, row, "DateUpdate", Value(created));
    // A new table belongs to whoever owns the database.
    const CatalogEntry* database = catalog.databaseObject();
    if (database && !database->owner.empty()) setField(f, def, row, "Owner", Value(database->owner));
    if (!properties.empty()) setField(f, def, row, "LvProp", Value(properties));
    db.writer(*objects).insertIntoGroup(std::move(row));
}

// Access gives a new table the entries of the "Tables" container that pass
// full rights on to the objects in it; files without MSysACEs go without.
void addAccessEntries(Database& db, std::uint32_t page) {
    const CatalogEntry* entry = db.catalog().findTable("MSysACEs");
    if (!entry) return;
    std::unique_ptr<Table> aces = db.openTable(*entry);
    const TableDef& def = aces->def();
    auto objectId = def.findColumn("ObjectId"), rights = def.findColumn("ACM"),
         inherit = def.findColumn("FInheritable");
    if (!objectId || !rights || !inherit) return;
    const Value container(db.catalog().tablesContainerId());
    const Value full(kFullTableRights);
    std::vector<std::vector<Value>> rows;
    for (RowId id : aces->rowIds()) {
        std::vector<Value> r = aces->readRow(id);
        bool inherited = r[*inherit].is<bool>() && r[*inherit].as<bool>();
        if (r[*objectId] != container || r[*rights] != full || !inherited) continue;
        r[*objectId] = Value(static_cast<std::int32_t>(page));
        r[*inherit] = Value(false);
        rows.push_back(std::move(r));
    }
    TableWriter& writer = db.writer(*aces);
    for (std::vector<Value>& r : rows) writer.insertIntoGroup(std::move(r));
}

void checkCatalogCanTake(Database& db, const TableDesign& d) {
    if (db.catalog().tablesContainerId() == 0)
        throw Error(ErrorCode::Corrupt, "the system catalogue has no \"Tables\" container to hold a new table");
    if (const CatalogEntry* taken = db.catalog().findTableObject(d.name))
        throw Error(ErrorCode::Usage,
                    "the table \"" + d.name + "\" cannot be created: the name is taken by \"" + taken->name + "\"");
}

}  // namespace

void createTable(Database& db, const TableDesign& design) {
    Pager& pager = db.pager();
    checkTableDesign(pager.format(), design);
    checkCatalogCanTake(db, design);
    Bytes properties = tablePropertiesBlob(pager.format(), design);
    // Rows staged before belong to their own group, which a failure here
    // must not take with it.
    if (pager.writing()) pager.commit();
    pager.begin();
    try {
        PageAllocator allocator(pager);
        std::uint32_t page = allocator.allocate();
        TableLayout layout = tableLayout(pager.header().sortOrder, design);
        UsageMapRows maps(pager, allocator);
        writeTableStructure(pager, allocator, maps, layout, page);
        addCatalogRow(db, design, page, properties);
        addAccessEntries(db, page);
        pager.commit();
    } catch (...) {
        if (pager.writing()) pager.rollback();
        throw;
    }
    db.refreshCatalog();
}

}  // namespace jet
