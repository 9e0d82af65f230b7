#include "cli/schema_printer.h"

#include <algorithm>

#include "jet/table/row_codec.h"

namespace cli {

namespace {

std::string typeWithSize(const jet::Format& f, const jet::ColumnDef& c) {
    std::string name = jet::dataTypeName(c.rawType);
    switch (static_cast<jet::DataType>(c.rawType)) {
        case jet::DataType::Text: {
            // Jet 4 and ACE count the size of text in bytes of UTF-16; a
            // calculated column's size includes the header of its values.
            std::size_t bytes = c.length;
            if (c.isCalculated()) bytes -= std::min<std::size_t>(bytes, jet::CalculatedLayout::kExtraBytes);
            return name + "(" + std::to_string(f.jet3 ? bytes : bytes / 2) + ")";
        }
        case jet::DataType::Binary: return name + "(" + std::to_string(c.length) + ")";
        case jet::DataType::Numeric:
            // A calculated decimal takes its precision from each value.
            if (c.isCalculated()) return name;
            return name + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
        default: return name;
    }
}

std::string columnFlags(const jet::ColumnDef& c) {
    std::string out;
    auto add = [&](const char* flag) {
        if (!out.empty()) out += ',';
        out += flag;
    };
    if (c.isAutoLong()) add("auto-number");
    if (c.isAutoGuid()) add("auto-number-guid");
    if (c.required) add("required");
    if (c.isComplex()) add("complex");
    if (c.isCalculated()) add("calculated");
    if (c.isHyperlink()) add("hyperlink");
    if (!c.isKnownType()) add("unsupported-type");
    return out.empty() ? "-" : out;
}

std::string tableNameByPage(jet::Database& db, std::uint32_t page) {
    for (const auto* e : db.catalog().tableObjects())
        if (e->isLocalTable() && e->tdefPage() == page) return e->name;
    return "page " + std::to_string(page);
}

}  // namespace

std::string describeTable(jet::Database& db, const jet::Table& table) {
    const jet::TableDef& d = table.def();
    std::string out;
    for (const jet::ColumnDef& c : d.columns)
        out += "column\t" + c.name + "\t" + typeWithSize(db.format(), c) + "\t" + columnFlags(c) + "\n";
    for (const jet::LogicalIndex& li : d.indexes) {
        const jet::RealIndex& ri = d.realIndexes[li.realIndex];
        std::string cols;
        for (const jet::IndexColumn& ic : ri.columns) {
            if (!cols.empty()) cols += ", ";
            cols += d.columns[ic.column].name + (ic.ascending ? " ASC" : " DESC");
        }
        std::string flags;
        auto add = [&](const std::string& flag) {
            if (!flags.empty()) flags += ',';
            flags += flag;
        };
        if (li.isPrimary()) add("primary");
        if (ri.unique()) add("unique");
        if (ri.ignoreNulls()) add("ignore-nulls");
        if (ri.required()) add("required");
        if (li.isForeignKey()) add("foreign-key(" + tableNameByPage(db, li.relTablePage) + ")");
        out += "index\t" + li.name + "\t" + cols + "\t" + (flags.empty() ? "-" : flags) + "\n";
    }
    return out;
}

}  // namespace cli
