/*
 * Resolves a complex column to its hidden type and flat tables, reads a parent row's child records
 * through the flat table's foreign-key index, and lays out complex values from another column as a
 * target column stores them. resolveComplexColumn finds the column's row in MSysComplexColumns by
 * ComplexID, opens both tables by object id, decides the kind from the type table's column shape,
 * and sorts the flat columns into record fields, the child auto-number and the foreign key. The
 * ComplexColumn it returns is the input of readComplexValue and complexForColumn. readComplexValue
 * re-reads the flat definition from its page before each lookup. complexForColumn matches source
 * fields to target fields, first by name and then by type.
 */
#include "jet/table/complex_column.h"

#include <algorithm>

#include "jet/index/index_key.h"
#include "jet/index/index_reader.h"
#include "jet/schema/value_convert.h"
#include "jet/table/table.h"
#include "jet/table/tables.h"

namespace jet {

namespace {

constexpr char kComplexColumnsTable[] = "MSysComplexColumns";

struct ComplexColumnsRow {
    std::int32_t typeObject = 0;
    std::int32_t flatTable = 0;
};

// Reads a named Long field from a row of the system table. A missing column, or a value that is
// not a 32-bit integer (null included), is reported as Error(Corrupt) rather than given a default.
std::int32_t longField(const TableDef& def, const std::vector<Value>& row, const char* name) {
    auto c = def.findColumn(name);
    if (!c || !row[*c].is<std::int32_t>())
        throw Error(ErrorCode::Corrupt, std::string(kComplexColumnsTable) + " lacks " + name);
    return row[*c].as<std::int32_t>();
}

// Walks every row of MSysComplexColumns in turn, with no index, and returns the first whose
// ComplexID matches. The column's complexId is cast to int32_t to compare it with the stored Long.
ComplexColumnsRow complexColumnsRow(Tables& tables, const ColumnDef& column) {
    auto table = tables.openTable(kComplexColumnsTable);
    for (RowId id : table->rowIds()) {
        std::vector<Value> row = table->readRow(id);
        if (longField(table->def(), row, "ComplexID") != static_cast<std::int32_t>(column.complexId)) continue;
        return {longField(table->def(), row, "ComplexTypeObjectID"), longField(table->def(), row, "FlatTableID")};
    }
    throw Error(ErrorCode::Corrupt,
                "the complex column \"" + column.name + "\" has no entry in " + kComplexColumnsTable);
}

// The object id from the system table is turned into a definition page by tdefPageOfObject. An
// empty result from openTableAt becomes Error(Corrupt), naming what was looked for.
std::unique_ptr<Table> openById(Tables& tables, std::int32_t objectId, const std::string& what) {
    if (auto table = tables.openTableAt(tdefPageOfObject(objectId))) return table;
    throw Error(ErrorCode::Corrupt, what + " (object " + std::to_string(objectId) + ") does not exist");
}

std::size_t countOf(const TableDef& def, DataType type) {
    return static_cast<std::size_t>(
        std::count_if(def.columns.begin(), def.columns.end(), [&](const ColumnDef& c) { return c.type() == type; }));
}

// The type table's columns say what a record is: one plain value for a
// multi-value field; name, type, data, date stamp, flags and URL for an
// attachment; a memo and its date for a version-history entry. Later
// versions may add fields, so the tests ask for at least these.
ComplexKind kindOf(const TableDef& type) {
    const DataType plain[] = {DataType::Byte,   DataType::Integer, DataType::Long,    DataType::Single,
                              DataType::Double, DataType::Guid,    DataType::Numeric, DataType::Text};
    // Only a single column of one of the listed plain types makes a multi-value field. A
    // one-column table holding, say, a Memo falls through to the tests below.
    if (type.columns.size() == 1 &&
        std::find(std::begin(plain), std::end(plain), type.columns[0].type()) != std::end(plain))
        return ComplexKind::MultiValue;
    const std::size_t memos = countOf(type, DataType::Memo), dates = countOf(type, DataType::DateTime);
    // The attachment test must come first, because any table that passes it also has at least one
    // memo and one date, and so passes the version-history test below. Swapping the two tests
    // would classify every attachment as a version history.
    if (memos >= 1 && dates >= 1 && countOf(type, DataType::Text) >= 2 && countOf(type, DataType::OLE) >= 1 &&
        countOf(type, DataType::Long) >= 1)
        return ComplexKind::Attachment;
    if (memos >= 1 && dates >= 1) return ComplexKind::VersionHistory;
    return ComplexKind::Unknown;
}

// Returns the first real index whose only column is the foreign key. An index that covers the
// foreign key together with other columns does not count.
const RealIndex& foreignKeyIndex(const TableDef& flat, std::size_t foreignKey, const std::string& name) {
    for (const RealIndex& ri : flat.realIndexes)
        if (ri.columns.size() == 1 && ri.columns[0].column == foreignKey) return ri;
    throw Error(ErrorCode::Corrupt, "the hidden table \"" + name + "\" has no index on its foreign key");
}

// Which source field fills each target field: the one of the same name,
// else the one left over of the same type (a version history names its
// memo field after the column it keeps).
std::vector<std::size_t> fieldSources(const ColumnDef& parent, const std::vector<ComplexField>& from,
                                      const std::vector<ComplexField>& to) {
    // Every slot starts at from.size(), a value no real source index can have, and that value
    // marks a target still without a source.
    std::vector<std::size_t> sources(to.size(), from.size());
    std::vector<bool> used(from.size(), false);
    // First pass: each target takes the first unused source whose name matches under namesEqual.
    // Marking the source as used keeps one source from filling two targets.
    for (std::size_t t = 0; t < to.size(); ++t)
        for (std::size_t s = 0; s < from.size(); ++s)
            if (!used[s] && namesEqual(from[s].name, to[t].name)) {
                sources[t] = s;
                used[s] = true;
                break;
            }
    // Second pass, only for targets left unmatched: the first unused source with exactly the same
    // raw type is taken. Example: the source fields "Notes" (memo) and "Date" and the target
    // fields "Comments" (memo) and "Date" give Date from Date in the first pass, and Comments from
    // Notes here.
    for (std::size_t t = 0; t < to.size(); ++t) {
        if (sources[t] != from.size()) continue;
        for (std::size_t s = 0; s < from.size(); ++s)
            if (!used[s] && from[s].rawType == to[t].rawType) {
                sources[t] = s;
                used[s] = true;
                break;
            }
        if (sources[t] == from.size())
            throw Error(ErrorCode::Conversion, "the field \"" + parent.name +
                                                   "\" cannot hold these records: none of them has a \"" + to[t].name +
                                                   "\"");
    }
    return sources;
}

}  // namespace

ComplexColumn resolveComplexColumn(Tables& tables, const ColumnDef& column) {
    ComplexColumnsRow link = complexColumnsRow(tables, column);
    auto type = openById(tables, link.typeObject, "the type table of \"" + column.name + "\"");
    auto flat = openById(tables, link.flatTable, "the hidden table of \"" + column.name + "\"");
    ComplexColumn out;
    out.kind = kindOf(type->def());
    out.flatTableName = flat->name();
    out.flatDef = flat->def();
    bool foundKey = false, foundId = false;
    // Each flat column is tested in this order: a name also found in the type table makes a record
    // field, else an auto-number makes the child id, else a plain Long makes the foreign key. A
    // Long named like a type column is therefore never taken as a key. When several columns fit a
    // key role, the later one overwrites the earlier.
    for (std::size_t i = 0; i < out.flatDef.columns.size(); ++i) {
        const ColumnDef& c = out.flatDef.columns[i];
        if (type->def().findColumn(c.name)) {
            out.fields.push_back(i);
            out.fieldInfo.push_back({c.name, c.rawType});
        } else if (c.isAutoLong()) {
            out.childId = i;
            foundId = true;
        } else if (c.type() == DataType::Long) {
            out.foreignKey = i;
            foundKey = true;
        }
    }
    // Both key columns are required. foreignKeyIndex is called only for its throw, so a flat table
    // without a single-column index on its foreign key is refused here rather than at the first
    // read.
    if (!foundKey || !foundId)
        throw Error(ErrorCode::Corrupt, "the hidden table \"" + out.flatTableName + "\" lacks its key columns");
    (void)foreignKeyIndex(out.flatDef, out.foreignKey, out.flatTableName);
    return out;
}

ComplexValue readComplexValue(Pager& pager, const ComplexColumn& column, std::int32_t id) {
    // The records a write group of this connection added go into the index
    // first; then the definition is read again for its current root page.
    pager.settle();
    // The cached flatDef may hold index root pages that are out of date, so the definition is read
    // again. The column count is compared so that the positions saved in column still point at the
    // same fields.
    TableDef flat = readTableDef(pager, column.flatDef.page);
    if (flat.columns.size() != column.flatDef.columns.size())
        throw Error(ErrorCode::Corrupt, "the hidden table \"" + column.flatTableName + "\" changed its columns");
    const RealIndex& index = foreignKeyIndex(flat, column.foreignKey, column.flatTableName);
    // The probe is an all-null row except for the foreign key, which holds the parent's id.
    // encodeKey then builds the same key that the index stores for that parent's children.
    std::vector<Value> probe(flat.columns.size());
    probe[column.foreignKey] = Value(id);
    Bytes key = encodeKey(pager.format(), flat, index, probe);

    auto records = std::make_shared<ComplexRecords>();
    records->kind = column.kind;
    records->id = id;
    records->fields = column.fieldInfo;
    Table table(pager, std::move(flat), column.flatTableName);
    // Each matching row becomes one record holding only the field columns, in the order of
    // column.fields, which is the order of fieldInfo. An id with no children gives a ComplexValue
    // with an empty record list, not a null.
    for (RowId row : findRows(pager, index.rootPage, key)) {
        std::vector<Value> values = table.readRow(row);
        std::vector<Value>& record = records->records.emplace_back();
        for (std::size_t f : column.fields) record.push_back(std::move(values[f]));
    }
    return ComplexValue{std::move(records)};
}

Value complexForColumn(const Format& format, const ColumnDef& parent, const ComplexColumn& target, const Value& input) {
    // Any non-null result of the parent's own conversion is treated below as a ComplexValue.
    Value v = convertForColumn(format, parent, input);
    // A value without records says as little as null.
    if (v.isNull() || !v.as<ComplexValue>().records) return Value();
    const ComplexRecords& from = *v.as<ComplexValue>().records;
    // An Unknown target refuses every non-empty input, even one whose source kind is also Unknown.
    if (target.kind == ComplexKind::Unknown)
        throw Error(ErrorCode::Conversion,
                    "the field \"" + parent.name + "\" keeps records of a kind this program cannot copy");
    if (from.kind != target.kind)
        throw Error(ErrorCode::Conversion, "the field \"" + parent.name + "\" cannot hold " +
                                               complexKindName(from.kind) + " records: it keeps " +
                                               complexKindName(target.kind) + " records");
    // The sources are worked out from the field lists alone, before any record is read. A field
    // that cannot be matched therefore fails the conversion even when the input holds no records.
    std::vector<std::size_t> sources = fieldSources(parent, from.fields, target.fieldInfo);
    auto records = std::make_shared<ComplexRecords>();
    records->kind = target.kind;
    // The source's id is kept, while the names and types are the target's, so the copy reads back
    // in the target's field order.
    records->id = from.id;
    records->fields = target.fieldInfo;
    for (const std::vector<Value>& record : from.records) {
        std::vector<Value>& out = records->records.emplace_back();
        for (std::size_t t = 0; t < sources.size(); ++t) {
            try {
                // Each field is converted by the rules of its own flat column. A failure is
                // rethrown as Error(Conversion) naming the parent field, with the inner message
                // appended.
                out.push_back(convertForColumn(format, target.flatDef.columns[target.fields[t]], record[sources[t]]));
            } catch (const Error& e) {
                throw Error(ErrorCode::Conversion,
                            "the field \"" + parent.name + "\" cannot take one of its records: " + e.what());
            }
        }
    }
    return ComplexValue{std::move(records)};
}

}  // namespace jet
