#include "jet/table_creator.h"

#include <algorithm>
#include <ctime>

#include "jet/calendar.h"
#include "jet/catalog.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/index_page.h"
#include "jet/page_allocator.h"
#include "jet/pager.h"
#include "jet/properties.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"
#include "jet/value_convert.h"

namespace jet {

namespace {

// Constants Access writes into every new definition; their meaning is not
// known, only that Access and the other engines expect them.
constexpr std::uint32_t kTableMagic = 1625;
constexpr std::uint32_t kRealIndexMagic = 1923;
constexpr std::uint8_t kAutoNumberEnabled = 0x01;   // the byte after the auto-number counter
constexpr std::uint8_t kLogicalIndexTrailer = 0x04;  // twice, after the relationship fields
// Set on every index tree Access 2000 and later create.
constexpr std::uint8_t kIndexFlagAlways = 0x80;
constexpr std::uint16_t kUnusedSlot = 0xFFFF;
constexpr std::size_t kIndexColumnSlots = 10;
constexpr std::size_t kTdefPageHeader = 8;  // type, flag, free space, next page
// An inline usage map: kind, start page, then the bitmap.
constexpr std::size_t kUsageMapRowSize = 5 + 64;
// Full rights, which the "Tables" container passes on to each new table.
constexpr std::int32_t kFullTableRights = 1048319;

constexpr char kRequired[] = "Required";
constexpr char kAllowZeroLength[] = "AllowZeroLength";
constexpr char kDefaultValue[] = "DefaultValue";

bool isVariable(DataType t) {
    return t == DataType::Text || t == DataType::Memo || t == DataType::OLE || t == DataType::Binary;
}

bool isLongValue(DataType t) { return t == DataType::Memo || t == DataType::OLE; }

bool isTextual(DataType t) { return t == DataType::Text || t == DataType::Memo; }

// Bytes a fixed column takes in a row; a Yes/No lives in the null mask only.
std::uint16_t fixedSize(DataType t) {
    switch (t) {
        case DataType::Byte: return 1;
        case DataType::Integer: return 2;
        case DataType::Long: case DataType::Single: return 4;
        case DataType::Currency: case DataType::Double: case DataType::DateTime: case DataType::BigInt: return 8;
        case DataType::Guid: return 16;
        case DataType::Numeric: return 17;
        case DataType::ExtDateTime: return 42;
        default: return 0;
    }
}

// The column block as Access derives it from a design: numbers in design
// order, fixed columns packed in that order, and a fixed column's variable
// slot set to the count of variable columns before it.
struct ColumnLayout {
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;
    std::uint8_t flags = 0;
    std::uint8_t extFlags = 0;
};

std::uint8_t columnFlags(const ColumnDesign& c) {
    std::uint8_t flags = column_flags::kUpdatable;
    if (!isVariable(c.type)) flags |= column_flags::kFixedLength;
    if (c.autoNumber && c.type == DataType::Long) flags |= column_flags::kAutoLong;
    if (c.autoNumber && c.type == DataType::Guid) flags |= column_flags::kAutoGuid;
    return flags;
}

std::vector<ColumnLayout> layColumns(const TableDesign& d) {
    std::vector<ColumnLayout> out;
    std::uint16_t varCount = 0;
    std::uint16_t fixedBytes = 0;
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const ColumnDesign& c = d.columns[i];
        ColumnLayout l;
        l.number = static_cast<std::uint16_t>(i);
        l.flags = columnFlags(c);
        l.extFlags = isTextual(c.type) && c.compressedUnicode ? column_flags::kExtCompressedUnicode : 0;
        if (isVariable(c.type)) {
            l.varIndex = varCount++;
            l.length = c.type == DataType::Text ? static_cast<std::uint16_t>(c.length * 2)
                                                : (c.type == DataType::Binary ? c.length : 0);
        } else {
            l.varIndex = varCount;
            l.length = c.type == DataType::Boolean ? 1 : fixedSize(c.type);
            l.fixedOffset = c.type == DataType::Boolean ? 0 : fixedBytes;
            fixedBytes = static_cast<std::uint16_t>(fixedBytes + fixedSize(c.type));
        }
        out.push_back(l);
    }
    return out;
}

std::size_t columnPosition(const TableDesign& d, const std::string& name) {
    for (std::size_t i = 0; i < d.columns.size(); ++i)
        if (namesEqual(d.columns[i].name, name)) return i;
    throw Error(ErrorCode::Usage, "the index field \"" + name + "\" is not in the table");
}

// The index trees and the named indexes over them. Named indexes with the
// same keys and rules share one tree, numbered by first use; the named
// records are stored sorted by name, as Access keeps them.
struct RealPlan {
    std::vector<IndexColumn> columns;
    std::uint8_t flags = 0;
    std::uint32_t rootPage = 0;
    std::uint32_t usageMap = 0;
};

struct LogicalPlan {
    std::string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;
    std::uint8_t type = 0;
};

struct IndexPlan {
    std::vector<RealPlan> reals;
    std::vector<LogicalPlan> logicals;
};

std::uint8_t indexFlags(const IndexDesign& x) {
    std::uint8_t flags = kIndexFlagAlways;
    if (x.primary || x.unique) flags |= index_flags::kUnique;
    if (x.ignoreNulls) flags |= index_flags::kIgnoreNulls;
    if (x.primary) flags |= index_flags::kRequired;
    return flags;
}

std::string foldedName(const std::string& name) {
    std::string out = name;
    std::transform(out.begin(), out.end(), out.begin(), [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    });
    return out;
}

IndexPlan planIndexes(const TableDesign& d) {
    IndexPlan plan;
    for (std::size_t i = 0; i < d.indexes.size(); ++i) {
        const IndexDesign& x = d.indexes[i];
        RealPlan real;
        real.flags = indexFlags(x);
        for (const IndexDesign::Key& key : x.keys)
            real.columns.push_back({columnPosition(d, key.column), key.ascending});
        auto same = [&](const RealPlan& r) {
            if (r.flags != real.flags || r.columns.size() != real.columns.size()) return false;
            for (std::size_t k = 0; k < r.columns.size(); ++k)
                if (r.columns[k].column != real.columns[k].column ||
                    r.columns[k].ascending != real.columns[k].ascending)
                    return false;
            return true;
        };
        auto found = std::find_if(plan.reals.begin(), plan.reals.end(), same);
        auto realIndex = static_cast<std::uint32_t>(found - plan.reals.begin());
        if (found == plan.reals.end()) plan.reals.push_back(real);
        plan.logicals.push_back(
            {x.name, static_cast<std::uint32_t>(i), realIndex, x.primary ? kIndexTypePrimary : std::uint8_t{0}});
    }
    std::stable_sort(plan.logicals.begin(), plan.logicals.end(), [](const LogicalPlan& a, const LogicalPlan& b) {
        return foldedName(a.name) < foldedName(b.name);
    });
    return plan;
}

// Rows of empty inline usage maps, packed onto as few new data pages as
// hold them (a wide table with many memo fields needs more than one).
class UsageMapPages {
public:
    UsageMapPages(Pager& pager, PageAllocator& allocator) : pager_(pager), allocator_(allocator) {}

    std::uint32_t addEmptyMap() {
        const Format& f = pager_.format();
        Bytes row(kUsageMapRowSize, 0);
        row[0] = kUsageMapInline;
        if (page_ == 0 || !rowFits(f, content_, row.size())) {
            flush();
            page_ = allocator_.allocate();
            content_ = newDataPage(f, 0);
        }
        std::uint8_t slot = appendRowToPage(f, content_, row);
        return RowId{page_, slot}.packed();
    }

    void flush() {
        if (page_ != 0) pager_.write(page_, content_);
    }

private:
    Pager& pager_;
    PageAllocator& allocator_;
    std::uint32_t page_ = 0;
    Bytes content_;
};

// Appends little-endian fields to the definition being built.
class DefinitionBuffer {
public:
    void u8(std::uint8_t v) { b_.push_back(v); }
    void u16(std::uint16_t v) { grow(2); put16(b_, b_.size() - 2, v); }
    void u32(std::uint32_t v) { grow(4); put32(b_, b_.size() - 4, v); }
    void zeros(std::size_t n) { b_.insert(b_.end(), n, 0); }
    void name(const std::string& n) {
        Bytes text = utf8ToUtf16le(n);
        u16(static_cast<std::uint16_t>(text.size()));
        b_.insert(b_.end(), text.begin(), text.end());
    }
    std::size_t size() const { return b_.size(); }
    Bytes& bytes() { return b_; }

private:
    void grow(std::size_t n) { b_.resize(b_.size() + n); }
    Bytes b_;
};

struct TableParts {
    const TableDesign& design;
    std::vector<ColumnLayout> columns;
    IndexPlan indexes;
    std::uint32_t ownedPages = 0;
    std::uint32_t freePages = 0;
    std::vector<ColumnUsageMaps> longValueMaps;
};

void writeHeader(const Format& f, const TableParts& t, DefinitionBuffer& b) {
    b.u8(kPageTableDef);
    b.u8(0x01);
    b.zeros(2 + 4 + 4);  // free space, next page and length, set when the pages are cut
    b.u32(kTableMagic);
    b.u32(0);  // rows
    b.u32(0);  // auto-number counter
    b.u8(kAutoNumberEnabled);
    b.zeros(f.tdefTableTypeOffset - b.size());  // the complex counter of ACE among them
    std::uint16_t varCount = 0;
    for (const ColumnDesign& c : t.design.columns)
        varCount = static_cast<std::uint16_t>(varCount + (isVariable(c.type) ? 1 : 0));
    b.u8(t.design.traits.tableType);
    b.u16(static_cast<std::uint16_t>(t.columns.size()));
    b.u16(varCount);
    b.u16(static_cast<std::uint16_t>(t.columns.size()));
    b.u32(static_cast<std::uint32_t>(t.indexes.logicals.size()));
    b.u32(static_cast<std::uint32_t>(t.indexes.reals.size()));
    b.u32(t.ownedPages);
    b.u32(t.freePages);
    b.zeros(t.indexes.reals.size() * f.tdefRealIndexCountSize);
}

// Text columns sort by the database's order; Access stamps the same locale,
// with version 0, on the other columns too.
void writeSortOrder(const Format& f, SortOrder databaseOrder, const ColumnDesign& c, DefinitionBuffer& b) {
    if (c.type == DataType::Numeric) {
        b.u8(c.precision);
        b.u8(c.scale);
        b.u16(0);
        return;
    }
    b.u16(databaseOrder.value);
    b.u8(0);
    b.u8(isTextual(c.type) && !f.jet3 ? static_cast<std::uint8_t>(std::max<std::int8_t>(databaseOrder.version, 0)) : 0);
}

void writeColumns(const Format& f, SortOrder order, const TableParts& t, DefinitionBuffer& b) {
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnLayout& l = t.columns[i];
        const ColumnDesign& c = t.design.columns[i];
        b.u8(static_cast<std::uint8_t>(c.type));
        b.u32(kTableMagic);
        b.u16(l.number);
        b.u16(l.varIndex);
        b.u16(l.number);
        writeSortOrder(f, order, c, b);
        b.u8(l.flags);
        b.u8(l.extFlags);
        b.u32(0);
        b.u16(l.fixedOffset);
        b.u16(l.length);
    }
    for (const ColumnDesign& c : t.design.columns) b.name(c.name);
}

void writeIndexes(const TableParts& t, DefinitionBuffer& b) {
    for (const RealPlan& r : t.indexes.reals) {
        b.u32(kRealIndexMagic);
        for (std::size_t k = 0; k < kIndexColumnSlots; ++k) {
            bool used = k < r.columns.size();
            b.u16(used ? t.columns[r.columns[k].column].number : kUnusedSlot);
            b.u8(used && r.columns[k].ascending ? kIndexColumnAscending : 0);
        }
        b.u32(r.usageMap);
        b.u32(r.rootPage);
        b.u32(0);
        b.u8(r.flags);
        b.zeros(5);
    }
    for (const LogicalPlan& li : t.indexes.logicals) {
        b.u32(kTableMagic);
        b.u32(li.number);
        b.u32(li.realIndex);
        b.u8(0);           // no related table
        b.u32(0xFFFFFFFF);  // no related index
        b.u32(0);
        b.u8(kLogicalIndexTrailer);
        b.u8(kLogicalIndexTrailer);
        b.u8(li.type);
        b.u32(0);
    }
    for (const LogicalPlan& li : t.indexes.logicals) b.name(li.name);
}

void writeLongValueMaps(const TableParts& t, DefinitionBuffer& b) {
    for (const ColumnUsageMaps& m : t.longValueMaps) {
        b.u16(m.columnNumber);
        b.u32(m.ownedPages);
        b.u32(m.freePages);
    }
    b.u16(kUnusedSlot);
}

Bytes definitionBytes(const Format& f, SortOrder order, const TableParts& t) {
    DefinitionBuffer b;
    writeHeader(f, t, b);
    writeColumns(f, order, t, b);
    writeIndexes(t, b);
    writeLongValueMaps(t, b);
    put32(b.bytes(), f.tdefLengthOffset, static_cast<std::uint32_t>(b.size()));
    return std::move(b.bytes());
}

// Cuts the definition into pages: the first page whole, each later one
// behind a header of its own. The free-space field counts what is left
// after the content and 8 more bytes, 0 on a full page.
void writeDefinitionPages(Pager& pager, PageAllocator& allocator, const Bytes& def, std::uint32_t first) {
    const Format& f = pager.format();
    const std::size_t body = f.pageSize - kTdefPageHeader;
    std::vector<std::size_t> used{std::min(def.size(), f.pageSize)};
    for (std::size_t at = f.pageSize; at < def.size(); at += body)
        used.push_back(kTdefPageHeader + std::min(body, def.size() - at));
    std::vector<std::uint32_t> pages{first};
    for (std::size_t k = 1; k < used.size(); ++k) pages.push_back(allocator.allocate(pages.back()));
    for (std::size_t k = 0; k < pages.size(); ++k) {
        Bytes page(f.pageSize, 0);
        std::size_t from = k == 0 ? 0 : f.pageSize + (k - 1) * body;
        std::size_t to = k == 0 ? 0 : kTdefPageHeader;
        std::copy_n(def.begin() + static_cast<std::ptrdiff_t>(from), used[k] - to,
                    page.begin() + static_cast<std::ptrdiff_t>(to));
        page[0] = kPageTableDef;
        page[1] = 0x01;
        put16(page, 2,
              static_cast<std::uint16_t>(
                  used[k] + kTdefPageHeader >= f.pageSize ? 0 : f.pageSize - used[k] - kTdefPageHeader));
        put32(page, f.tdefNextPageOffset, k + 1 < pages.size() ? pages[k + 1] : 0);
        pager.write(pages[k], std::move(page));
    }
}

// Each index tree starts as one empty leaf page, which its usage map marks.
void writeIndexRoots(Pager& pager, PageAllocator& allocator, std::uint32_t tdefPage, IndexPlan& plan) {
    for (RealPlan& r : plan.reals) {
        r.rootPage = allocator.allocate();
        IndexPage root;
        root.leaf = true;
        root.tdefPage = tdefPage;
        pager.write(r.rootPage, encodeIndexPage(pager.format(), root));
        UsageMapEditor(pager, allocator, r.usageMap).add(r.rootPage);
    }
}

// The table's maps in the order Access lays them out: owned pages, free
// pages, two per long-value column (Jet 4 and ACE alike), then one per
// index tree.
void addUsageMaps(Pager& pager, PageAllocator& allocator, TableParts& t) {
    UsageMapPages maps(pager, allocator);
    t.ownedPages = maps.addEmptyMap();
    t.freePages = maps.addEmptyMap();
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        if (!isLongValue(t.design.columns[i].type)) continue;
        std::uint32_t owned = maps.addEmptyMap();
        t.longValueMaps.push_back({t.columns[i].number, owned, maps.addEmptyMap()});
    }
    for (RealPlan& r : t.indexes.reals) r.usageMap = maps.addEmptyMap();
    maps.flush();
}

}  // namespace

std::uint32_t writeTableStructure(Pager& pager, PageAllocator& allocator, const TableDesign& design,
                                  std::uint32_t definitionPage) {
    const Format& f = pager.format();
    checkTableDesign(f, design);
    TableParts t{design, layColumns(design), planIndexes(design), 0, 0, {}};
    std::uint32_t first = definitionPage != 0 ? definitionPage : allocator.allocate();
    addUsageMaps(pager, allocator, t);
    writeIndexRoots(pager, allocator, first, t.indexes);
    writeDefinitionPages(pager, allocator, definitionBytes(f, pager.header().sortOrder, t), first);
    return first;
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

DateTime now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    CivilDateTime c{
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
    return DateTime{oleDateFromCivil(c)};
}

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
    DateTime created = now();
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
        std::uint32_t page = writeTableStructure(pager, allocator, design);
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
