/*
 * Checks a TableDesign against Access's limits before anything is written, throwing on the first
 * rule it breaks. checkTableDesign first refuses Jet 3 formats, then checks the table's name, then
 * each column (name, uniqueness, type limits) and then each index (name, uniqueness, primary key
 * count, key count, key columns). Columns are checked before indexes, so index keys are looked up
 * in a column list that has already passed. refuse raises Usage errors for what the designer
 * chose; unsupported raises Unsupported errors for what the format or engine cannot hold. Both put
 * the table's name in the message.
 */
#include "jet/schema/table_design.h"

#include "jet/core/error.h"
#include "jet/core/text_codec.h"
#include "jet/core/type_capabilities.h"

namespace jet {

namespace {

// The messages below repeat these limits as literal numbers (255 fields, 1 to 255 characters, 1 to
// 10 fields, 32 indexes, precision 28), so changing a constant means changing those texts too.
constexpr std::size_t kMaxColumns = 255;
constexpr std::size_t kMaxTextLength = 255;
constexpr std::size_t kMaxIndexKeys = 10;
constexpr std::size_t kMaxIndexes = 32;
constexpr std::uint8_t kMaxDecimalPrecision = 28;

[[noreturn]] void refuse(const TableDesign& d, const std::string& why) {
    throw Error(ErrorCode::Usage, "the table \"" + d.name + "\" cannot be created: " + why);
}

[[noreturn]] void unsupported(const TableDesign& d, const std::string& why) {
    throw Error(ErrorCode::Unsupported, "the table \"" + d.name + "\" cannot be created: " + why);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

constexpr std::size_t kMaxNameLength = 64;

// Access's rules for object names: at most 64 characters, no leading blank,
// no control characters and none of . ! ` [ ], which its SQL reserves.
std::string nameProblem(const std::string& name) {
    // The empty case is tested first so that name.front() below is never called on an empty
    // string.
    if (name.empty()) return "has no name";
    // Counts code points, not bytes: a name of 64 "é" characters is 128 bytes of UTF-8 and still
    // passes.
    if (codePointCount(name) > kMaxNameLength) return "has a name longer than 64 characters";
    if (name.front() == ' ') return "has a name that starts with a blank";
    // Walks bytes; every byte of a multi-byte UTF-8 sequence is 0x80 or above, so only ASCII
    // characters can match these tests.
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == '.' || ch == '!' || ch == '`' || ch == '[' || ch == ']')
            return "has a name with a character Access does not allow (. ! ` [ ] or a control character)";
    return {};
}

void checkColumnType(const Format& f, const TableDesign& d, const ColumnDesign& c) {
    const TypeCapabilities& can = capabilitiesOf(c.type);
    if (!can.designable)
        unsupported(d, c.type == DataType::Complex
                           ? "attachment and multi-value fields (" + quoted(c.name) + ") cannot be created"
                           : "the field " + quoted(c.name) + " has a type that cannot be created");
    if (can.aceOnly && !f.isAce())
        unsupported(d, "the field " + quoted(c.name) + " has a type that only .accdb files hold");
    // Binary takes the same 1 to 255 bound as Text. For example, a length of 0 or 300 is refused,
    // even though other types ignore length.
    if ((c.type == DataType::Text || c.type == DataType::Binary) && (c.length < 1 || c.length > kMaxTextLength))
        refuse(d, "the field " + quoted(c.name) + " must hold 1 to 255 characters, not " + std::to_string(c.length));
    // The default precision of 18 with scale 0 passes; precision 10 with scale 12 is refused.
    if (c.type == DataType::Numeric && (c.precision < 1 || c.precision > kMaxDecimalPrecision || c.scale > c.precision))
        refuse(d, "the Decimal field " + quoted(c.name) + " needs a precision of 1 to 28 and a scale no larger");
    bool autoNumberType = c.type == DataType::Long || c.type == DataType::Guid;
    if (c.autoNumber && !autoNumberType)
        refuse(d, "only Long and GUID fields can be auto-numbers, not " + quoted(c.name));
    if (c.hyperlink && c.type != DataType::Memo) refuse(d, "only Memo fields can be hyperlinks, not " + quoted(c.name));
}

void checkColumns(const Format& f, const TableDesign& d) {
    if (d.columns.empty()) refuse(d, "it has no fields");
    if (d.columns.size() > kMaxColumns) refuse(d, "it has more than 255 fields");
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const ColumnDesign& c = d.columns[i];
        // Field positions in messages count from 1.
        if (auto why = nameProblem(c.name); !why.empty()) refuse(d, "field " + std::to_string(i + 1) + " " + why);
        // Each column is compared with every earlier one, so a duplicate is reported at its second
        // occurrence.
        for (std::size_t k = 0; k < i; ++k)
            if (namesEqual(d.columns[k].name, c.name)) refuse(d, "two fields are named " + quoted(c.name));
        checkColumnType(f, d, c);
    }
}

// Returns the first column whose name matches under namesEqual, or null. The pointer stays valid
// as long as the design does.
const ColumnDesign* findColumn(const TableDesign& d, const std::string& name) {
    for (const ColumnDesign& c : d.columns)
        if (namesEqual(c.name, name)) return &c;
    return nullptr;
}

void checkIndexes(const TableDesign& d) {
    if (d.indexes.size() > kMaxIndexes) refuse(d, "it has more than 32 indexes");
    bool primarySeen = false;
    for (std::size_t i = 0; i < d.indexes.size(); ++i) {
        const IndexDesign& x = d.indexes[i];
        if (auto why = nameProblem(x.name); !why.empty()) refuse(d, "index " + std::to_string(i + 1) + " " + why);
        for (std::size_t k = 0; k < i; ++k)
            if (namesEqual(d.indexes[k].name, x.name)) refuse(d, "two indexes are named " + quoted(x.name));
        // The first primary index sets primarySeen, so any later primary index is refused.
        if (x.primary && primarySeen) refuse(d, "it has two primary keys");
        primarySeen = primarySeen || x.primary;
        if (x.keys.empty() || x.keys.size() > kMaxIndexKeys)
            refuse(d, "the index " + quoted(x.name) + " must have 1 to 10 fields");
        for (const IndexDesign::Key& key : x.keys) {
            const ColumnDesign* c = findColumn(d, key.column);
            if (!c)
                refuse(d, "the index " + quoted(x.name) + " names the field " + quoted(key.column) +
                              ", which the table lacks");
            if (!capabilitiesOf(c->type).inIndexDesign)
                refuse(d, "the index " + quoted(x.name) + " cannot hold the Memo or OLE field " + quoted(c->name));
        }
    }
}

}  // namespace

// Jet 3 is refused before any name is looked at, so those files always get the Unsupported error.
void checkTableDesign(const Format& f, const TableDesign& d) {
    if (f.jet3) unsupported(d, "tables cannot be created in Access 97 (Jet 3) files");
    // The table's own name is reported without refuse's prefix, which would repeat the name that
    // is at fault.
    if (auto why = nameProblem(d.name); !why.empty()) throw Error(ErrorCode::Usage, "the new table " + why);
    checkColumns(f, d);
    checkIndexes(d);
}

}  // namespace jet
