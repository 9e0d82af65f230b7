/*
 * Builds the design of a copy of an existing table. It reads the table's definition and property
 * maps through the engine and refuses columns a design cannot describe. Each column becomes a
 * ColumnDesign with its size in the units a design uses, and the indexes other than foreign keys
 * come across by column name. The finished design is checked against the target format before it
 * is returned, so a refusal comes before anything is written. Foreign-key index names are returned
 * separately.
 */
#include "db/copied_design.h"

#include "db/connection.h"
#include "db/error.h"
#include "jet/catalog/catalog.h"
#include "jet/catalog/properties.h"
#include "jet/core/text_codec.h"
#include "jet/database.h"

namespace db {

namespace {

constexpr char kDefaultValueProperty[] = "DefaultValue";

Error refusal(const std::string& column, const std::string& why) {
    return Error("The column \"" + column + "\" cannot be copied: " + why + ".", error_number::kNotSupported);
}

// Complex and calculated columns draw on hidden tables and expressions that
// a design cannot describe. Which types the target's format holds is the
// engine's rule (checkTableDesign), applied to the whole design.
void requireDescribable(const jet::ColumnDef& c) {
    if (c.isComplex()) throw refusal(c.name, "it holds attachments or several values (a complex column)");
    if (c.isCalculated()) throw refusal(c.name, "its values are calculated from an expression");
    if (!c.isKnownType()) throw refusal(c.name, "its type (code " + std::to_string(c.rawType) + ") is unknown");
}

// Jet 3 measures text in bytes of its code page, one per character; the
// later formats keep every text as Unicode, two bytes a character. Binary
// columns count bytes in every format.
std::uint16_t sizeOf(const jet::ColumnDef& c, jet::Version source) {
    // An odd byte length rounds down. For example, Text stored as 100 bytes in a later format
    // gives 50 characters, while Jet 3 text of 50 bytes stays 50.
    const bool unicodeText = c.type() == jet::DataType::Text && source != jet::Version::Jet3;
    return unicodeText ? static_cast<std::uint16_t>(c.length / 2) : c.length;
}

// Jet 3 text becomes Unicode text, compressed as Access compresses the text
// of the fields it creates; later formats keep the source's choice.
bool compressedUnicode(const jet::ColumnDef& c, jet::Version source) {
    return source == jet::Version::Jet3 || c.isCompressedUnicode();
}

std::string propertyText(const jet::Property& p, jet::Version source, std::uint16_t codePage) {
    // For a Jet 3 source the default value is decoded in the file's code page.
    return jet::decodeColumnText(source == jet::Version::Jet3, p.data, codePage);
}

jet::ColumnDesign columnDesign(const jet::ColumnDef& c, const jet::PropertyMaps& properties, jet::Version source,
                               std::uint16_t codePage) {
    jet::ColumnDesign d;
    d.name = c.name;
    d.type = c.type();
    // Length is set only for Text and Binary, precision and scale only for Numeric, and
    // zero-length permission only for textual columns; other types keep the design's own values.
    if (d.type == jet::DataType::Text || d.type == jet::DataType::Binary) d.length = sizeOf(c, source);
    if (c.isTextual()) d.compressedUnicode = compressedUnicode(c, source);
    if (d.type == jet::DataType::Numeric) {
        d.precision = c.precision;
        d.scale = c.scale;
    }
    d.autoNumber = c.isAutoNumber();
    d.hyperlink = c.isHyperlink();
    d.required = c.required;
    d.allowZeroLength = c.isTextual() && c.allowZeroLength;
    // A column gets a default only when the property maps hold a DefaultValue for its name.
    if (const jet::Property* p = properties.find(c.name, kDefaultValueProperty))
        d.defaultValue = propertyText(*p, source, codePage);
    return d;
}

bool isForeignKey(const jet::LogicalIndex& index) { return index.type == jet::kIndexTypeForeign; }

std::vector<std::string> foreignKeys(const jet::TableDef& def) {
    std::vector<std::string> names;
    for (const jet::LogicalIndex& logical : def.indexes)
        if (isForeignKey(logical)) names.push_back(logical.name);
    return names;
}

std::vector<jet::IndexDesign> indexDesigns(const jet::TableDef& def) {
    std::vector<jet::IndexDesign> out;
    for (const jet::LogicalIndex& logical : def.indexes) {
        if (isForeignKey(logical)) continue;
        // at() throws std::out_of_range for a logical index or key column outside the definition's
        // lists.
        const jet::RealIndex& real = def.realIndexes.at(logical.realIndex);
        jet::IndexDesign d;
        d.name = logical.name;
        for (const jet::IndexColumn& k : real.columns) d.keys.push_back({def.columns.at(k.column).name, k.ascending});
        d.primary = logical.isPrimary();
        d.unique = real.unique();
        d.ignoreNulls = real.ignoreNulls();
        out.push_back(std::move(d));
    }
    return out;
}

jet::TableDesign copiedDesign(const jet::TableDef& def, const jet::PropertyMaps& properties, jet::Version source,
                              const std::string& newName, jet::Version target, std::uint16_t codePage) {
    // Every column is checked before any design is built, so the first offending column in table
    // order is the one named.
    for (const jet::ColumnDef& c : def.columns) requireDescribable(c);
    jet::TableDesign design;
    design.name = newName;
    for (const jet::ColumnDef& c : def.columns) design.columns.push_back(columnDesign(c, properties, source, codePage));
    design.indexes = indexDesigns(def);
    jet::checkTableDesign(jet::formatFor(target), design);
    return design;
}

}  // namespace

CopiedDesign copiedTableDesign(Connection& source, const std::string& table, const std::string& newName,
                               jet::Version target) {
    // A closed connection throws objectClosed here, before the engine is entered.
    jet::Database& database = engineDatabase(source);
    return throughEngine([&]() -> CopiedDesign {
        const jet::CatalogEntry* entry = database.catalog().findTable(table);
        if (!entry)
            throw Error("The table \"" + table + "\" does not exist in the database.", error_number::kNoSuchTable);
        const std::uint16_t codePage = database.pager().header().codePage;
        // A table with no stored properties gets an empty map, so none of its columns carries a
        // default.
        const jet::PropertyMaps properties = entry->properties.empty()
                                                 ? jet::PropertyMaps{}
                                                 : jet::parseProperties(database.format(), codePage, entry->properties);
        const jet::TableDef def = database.openTable(*entry)->def();
        return {copiedDesign(def, properties, database.format().version, newName, target, codePage), foreignKeys(def)};
    });
}

}  // namespace db
