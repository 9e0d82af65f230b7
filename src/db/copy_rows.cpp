#include "db/copy_rows.h"

#include <vector>

#include "db/recordset.h"

namespace db {

namespace {

void requireSameWidth(Recordset& from, Recordset& to) {
    const std::int32_t fields = from.Fields().Count();
    if (fields != to.Fields().Count())
        throw Error("the tables do not have the same number of fields (" + std::to_string(fields) + " and " +
                        std::to_string(to.Fields().Count()) + ")",
                    error_number::kArgument);
}

// The target positions that take the source's values: a computed field
// takes none, and with `newIds` the target numbers its rows itself.
std::vector<std::int32_t> copiedFields(Recordset& target, bool newIds) {
    std::vector<std::int32_t> out;
    for (std::int32_t j = 0; j < target.Fields().Count(); ++j) {
        Field f = target.Fields().Item(j);
        if (!f.IsCalculated() && !(newIds && f.IsAutoIncrement())) out.push_back(j);
    }
    return out;
}

}  // namespace

// Each field of the source row is read once: its value moves to the target
// rather than being copied.
class RowCopy {
public:
    static void field(Recordset& from, Recordset& to, std::int32_t j) {
        const auto position = static_cast<std::size_t>(j);
        to.assign(position, from.takeValue(position));
    }
    // The current source row once more, decoded afresh: the copy moved its
    // values out.
    static std::vector<Variant> sourceRow(Recordset& from) {
        from.current_.reset();
        std::vector<Variant> values;
        for (std::size_t i = 0; i < from.fieldCount(); ++i) values.push_back(from.value(i));
        return values;
    }
};

namespace {

// Copies the current row of `from`; a field the target refuses is reported
// and left empty.
void copyRow(Recordset& from, Recordset& to, const std::vector<std::int32_t>& fields, const CopyListener& listener,
             CopyOutcome& outcome) {
    to.AddNew();
    for (std::int32_t j : fields) {
        try {
            RowCopy::field(from, to, j);
        } catch (const Error& e) {
            ++outcome.refusedFields;
            if (listener.fieldRefused) listener.fieldRefused(outcome.rows, j, e);
        }
    }
    to.Update();
}

}  // namespace

CopyOutcome copyRows(Recordset& from, Recordset& to, const CopyOptions& options, const CopyListener& listener) {
    requireSameWidth(from, to);
    const std::vector<std::int32_t> fields = copiedFields(to, options.newIds);
    CopyOutcome outcome;
    while (!from.Eof() && !outcome.stopped && outcome.rows != options.rowLimit) {
        ++outcome.rows;
        if (listener.rowStarted) listener.rowStarted(outcome.rows);
        try {
            copyRow(from, to, fields, listener, outcome);
        } catch (const Error& e) {
            if (e.rowRefusal()) ++outcome.refusedRows;
            else outcome.stopped = e;
            if (listener.rowRefused) listener.rowRefused(outcome.rows, e);
            if (e.rowRefusal() && listener.refusedRowValues)
                listener.refusedRowValues(outcome.rows, e, RowCopy::sourceRow(from));
        }
        from.MoveNext();
    }
    return outcome;
}

}  // namespace db
