/*
 * Walks a whole database and formats every value, so that fuzz targets reach the catalogue,
 * property, table, row and formatting code. render passes each value kind that has a formatter to
 * it and discards the text. readEverything parses each entry's properties with the header's code
 * page, opens each local table and reads every row.
 */
#include "fuzz/exercise.h"

#include "jet/catalog/properties.h"

namespace fuzzing {

namespace {

// Kinds without a formatter are accepted and ignored, so the visit covers every alternative of the
// value storage.
struct Renderer {
    void operator()(std::monostate) const {}
    void operator()(bool) const {}
    void operator()(std::uint8_t) const {}
    void operator()(std::int16_t) const {}
    void operator()(std::int32_t) const {}
    void operator()(std::int64_t) const {}
    void operator()(const jet::Currency& c) const { (void)jet::formatCurrency(c); }
    void operator()(float f) const { (void)jet::formatSingle(f); }
    void operator()(double d) const { (void)jet::formatDouble(d); }
    void operator()(const jet::DateTime& d) const { (void)jet::formatDateTime(d); }
    void operator()(const jet::ExtDateTime& d) const { (void)jet::formatExtDateTime(d); }
    void operator()(const std::string&) const {}
    void operator()(const jet::Bytes&) const {}
    void operator()(const jet::Guid& g) const { (void)jet::formatGuid(g); }
    void operator()(const jet::Decimal& d) const { (void)jet::formatDecimal(d); }
    void operator()(const jet::ComplexValue&) const {}
};

}  // namespace

void render(const jet::Value& value) { std::visit(Renderer{}, value.storage()); }

void readEverything(jet::Database& database) {
    const jet::Catalog& catalog = database.catalog();
    (void)catalog.tableObjects();
    for (const jet::CatalogEntry& entry : catalog.entries()) {
        try {
            if (!entry.properties.empty())
                (void)jet::parseProperties(database.format(), database.pager().header().codePage, entry.properties);
            if (!entry.isLocalTable()) continue;
            std::unique_ptr<jet::Table> table = database.openTable(entry);
            // Each row and each entry has its own catch, so a bad row or table stops only itself
            // and the walk continues.
            for (jet::RowId id : table->rowIds()) {
                try {
                    for (const jet::Value& v : table->readRow(id)) render(v);
                } catch (const jet::Error&) {}
            }
        } catch (const jet::Error&) {}
    }
}

}  // namespace fuzzing
