/*
 * Joins a Pager and a Catalog into one open database. Tables are found by their catalogue entries.
 * Their definitions are read from their definition pages and completed with the column rules kept
 * in the entry's property blob. Writers are kept one per definition page and live as long as the
 * Database, so the rows staged through them share the pager's write group, which the destructor
 * commits.
 */
#include "jet/database.h"

#include "jet/catalog/properties.h"
#include "jet/core/text_codec.h"

namespace jet {

namespace {

constexpr char kRequiredProperty[] = "Required";
constexpr char kResultTypeProperty[] = "ResultType";
constexpr char kAllowZeroLengthProperty[] = "AllowZeroLength";
constexpr char kExpressionProperty[] = "Expression";
constexpr char kDefaultValueProperty[] = "DefaultValue";

}  // namespace

// catalog_ is built from pager_, and it is declared after pager_ so that the pager is already open
// when the catalogue reads it.
Database::Database(const std::string& path, const std::string& password, Pager::Mode mode, FileIo& io)
    : pager_(path, password, mode, io), catalog_(pager_) {}

Database::~Database() {
    try {
        // An Error from the commit is swallowed so that it does not leave the destructor, and the
        // staged rows are lost.
        pager_.commit();
    } catch (const Error&) {}
}

TableWriter& Database::writer(const Table& table) {
    // Writers are keyed by definition page, so two Table objects over the same table share one
    // writer, which keeps the name given on the first call.
    auto& w = writers_[table.def().page];
    if (!w) w = std::make_unique<TableWriter>(*this, table.def(), table.name());
    return *w;
}

TableWriter* Database::existingWriter(std::uint32_t tdefPage) {
    auto it = writers_.find(tdefPage);
    return it == writers_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Table> Database::openTable(const std::string& name) {
    const CatalogEntry* e = catalog_.findTable(name);
    if (!e) throw Error(ErrorCode::NotFound, "the table \"" + name + "\" does not exist in the database");
    return openTable(*e);
}

std::unique_ptr<Table> Database::openTableAt(std::uint32_t tdefPage) {
    // Only local tables match. When no such table is defined on that page, the result is null
    // rather than an error.
    for (const CatalogEntry* e : catalog_.tableObjects())
        if (e->isLocalTable() && e->tdefPage() == tdefPage) return openTable(*e);
    return nullptr;
}

std::unique_ptr<Table> Database::openTable(const CatalogEntry& e) {
    Pager::ReadView view(pager_);
    TableDef def = readTableDef(pager_, e.tdefPage());
    if (!e.properties.empty()) {
        PropertyMaps props = parseProperties(format(), pager_.header().codePage, e.properties);
        for (ColumnDef& c : def.columns) {
            const Property* p = props.find(c.name, kRequiredProperty);
            // The defaults differ when a property is missing: a column without Required is not
            // required, but a column without AllowZeroLength allows zero-length values.
            c.required = p && p->boolValue();
            const Property* zeroLength = props.find(c.name, kAllowZeroLengthProperty);
            c.allowZeroLength = !zeroLength || zeroLength->boolValue();
            // A calculated column is declared with a placeholder type; its
            // values are stored in the type of the expression's result.
            const Property* result = props.find(c.name, kResultTypeProperty);
            // The stored type is taken from the first byte of the ResultType property's data.
            if (c.isCalculated() && result && !result->data.empty()) c.rawType = result->data[0];
            const Property* expression = props.find(c.name, kExpressionProperty);
            if (c.isCalculated() && expression) c.expression = decodeStoredText(expression->data);
            if (const Property* d = props.find(c.name, kDefaultValueProperty))
                c.defaultValue = decodeStoredText(d->data);
        }
    }
    return std::make_unique<Table>(pager_, std::move(def), e.name);
}

}  // namespace jet
