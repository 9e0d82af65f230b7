#include "db/copy_rows.h"

#include <utility>
#include <vector>

#include "db/recordset.h"
#include "jet/schema/table_def.h"

namespace db {

// Each field of the source row is read once: its value moves to the target
// rather than being copied.
class RowCopy {
public:
    static void field(Recordset& from, std::int32_t source, Recordset& to, std::int32_t target) {
        to.assign(static_cast<std::size_t>(target), from.takeValue(static_cast<std::size_t>(source)));
    }
    static Variant defaultOf(Recordset& to, std::int32_t target) {
        return to.defaultValue(static_cast<std::size_t>(target));
    }
    static void defaultField(Recordset& to, std::int32_t target) {
        to.assign(static_cast<std::size_t>(target), defaultOf(to, target));
    }
    static const jet::ColumnDef& column(Recordset& rs, std::int32_t position) {
        return *rs.column(static_cast<std::size_t>(position));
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

// How the fields of a row go across: each target field that takes a
// source field's value, and the target fields that take their defaults.
struct FieldPlan {
    std::vector<std::pair<std::int32_t, std::int32_t>> copied;  // target, source
    std::vector<std::int32_t> defaulted;
};

// A field that takes no value from the source: the table computes it, or,
// with `newIds`, numbers it.
bool leftToTable(const Field& f, bool newIds) { return f.IsCalculated() || (newIds && f.IsAutoIncrement()); }

FieldPlan byPosition(Recordset& from, Recordset& to, bool newIds) {
    const std::int32_t fields = from.Fields().Count();
    if (fields != to.Fields().Count())
        throw Error("the tables do not have the same number of fields (" + std::to_string(fields) + " and " +
                        std::to_string(to.Fields().Count()) + ")",
                    error_number::kArgument);
    FieldPlan plan;
    for (std::int32_t j = 0; j < fields; ++j)
        if (!leftToTable(to.Fields().Item(j), newIds)) plan.copied.emplace_back(j, j);
    return plan;
}

std::int32_t sourceNamed(Recordset& from, const std::string& name) {
    for (std::int32_t s = 0; s < from.Fields().Count(); ++s)
        if (jet::namesEqual(from.Fields().Item(s).Name(), name)) return s;
    return -1;
}

// A target field no source field matches: an auto-number numbers itself;
// any other field takes its default, which must be one this program can
// compute, and a required field must have one.
void planUnmatched(Recordset& to, std::int32_t t, FieldPlan& plan) {
    const jet::ColumnDef& c = RowCopy::column(to, t);
    if (c.isAutoNumber()) return;
    if (!c.defaultValue.empty()) {
        // Worked out once here, so that a default this program cannot
        // compute refuses the run rather than every row.
        RowCopy::defaultOf(to, t);
        plan.defaulted.push_back(t);
    } else if (c.required) {
        throw Error("the required field \"" + c.name + "\" has no field of that name in the source and no default",
                    error_number::kArgument);
    }
}

FieldPlan byName(Recordset& from, Recordset& to, bool newIds, const CopyListener& listener) {
    FieldPlan plan;
    std::vector<bool> taken(static_cast<std::size_t>(from.Fields().Count()), false);
    std::vector<std::string> sourceOnly, targetOnly;
    bool anyMatch = false;
    for (std::int32_t t = 0; t < to.Fields().Count(); ++t) {
        const Field f = to.Fields().Item(t);
        const std::int32_t s = sourceNamed(from, f.Name());
        if (s >= 0) {
            anyMatch = true;
            taken[static_cast<std::size_t>(s)] = true;
            if (!leftToTable(f, newIds)) plan.copied.emplace_back(t, s);
        } else if (!f.IsCalculated()) {
            targetOnly.push_back(f.Name());
            planUnmatched(to, t, plan);
        }
    }
    if (!anyMatch) throw Error("no field of the source has the name of a field of the target", error_number::kArgument);
    for (std::size_t s = 0; s < taken.size(); ++s)
        if (!taken[s]) sourceOnly.push_back(from.Fields().Item(static_cast<std::int32_t>(s)).Name());
    if (listener.fieldsUnmatched && (!sourceOnly.empty() || !targetOnly.empty()))
        listener.fieldsUnmatched(sourceOnly, targetOnly);
    return plan;
}

// Copies the current row of `from`; a field the target refuses is reported
// and left empty.
void copyRow(Recordset& from, Recordset& to, const FieldPlan& plan, const CopyListener& listener,
             CopyOutcome& outcome) {
    to.AddNew();
    auto refused = [&](std::int32_t target, const Error& e) {
        ++outcome.refusedFields;
        if (listener.fieldRefused) listener.fieldRefused(outcome.rows, target, e);
    };
    for (const auto& [target, source] : plan.copied) {
        try {
            RowCopy::field(from, source, to, target);
        } catch (const Error& e) {
            refused(target, e);
        }
    }
    for (std::int32_t target : plan.defaulted) {
        try {
            RowCopy::defaultField(to, target);
        } catch (const Error& e) {
            refused(target, e);
        }
    }
    to.Update();
}

}  // namespace

CopyOutcome copyRows(Recordset& from, Recordset& to, const CopyOptions& options, const CopyListener& listener) {
    const FieldPlan plan =
        options.byName ? byName(from, to, options.newIds, listener) : byPosition(from, to, options.newIds);
    CopyOutcome outcome;
    while (!from.Eof() && !outcome.stopped && outcome.rows != options.rowLimit) {
        ++outcome.rows;
        if (listener.rowStarted) listener.rowStarted(outcome.rows);
        try {
            copyRow(from, to, plan, listener, outcome);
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
