#include "append.h"

#include <set>

#include "db/copy_rows.h"
#include "db/table_rows.h"
#include "errors.h"
#include "values.h"

namespace py = pybind11;

namespace vellamond_python {

namespace {

// Rows converted per entry into the engine.
constexpr std::size_t kBatchRows = 1000;

// Rows of one shape, the same keys in the same order or the same length,
// that go into the engine together: a copy plans its fields once.
struct Batch {
    std::int64_t first = 0;  // index of its first row in the rows given
    std::vector<std::string> names;  // none when the rows go by position
    std::size_t width = 0;
    std::vector<std::vector<db::Variant>> rows;
};

std::vector<std::string> keysOf(const py::dict& row) {
    std::vector<std::string> keys;
    for (auto item : row) keys.push_back(py::str(item.first).cast<std::string>());
    return keys;
}

// Names for a row matched by position, which no one reads.
std::vector<std::string> positions(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= count; ++i) names.push_back(std::to_string(i));
    return names;
}

// A row as it goes into the engine: its values, and the names they are
// matched by; none when they go by position.
struct Row {
    std::vector<std::string> names;
    std::vector<db::Variant> values;
};

// A row that is neither a dict nor a sequence is a TypeError.
Row rowOf(py::handle row, bool byName) {
    Row out;
    if (py::isinstance<py::dict>(row)) {
        py::dict d = py::reinterpret_borrow<py::dict>(row);
        for (auto item : d) out.values.push_back(fromPython(item.second));
        if (byName) out.names = keysOf(d);
        return out;
    }
    if (!PySequence_Check(row.ptr()) || py::isinstance<py::str>(row) || py::isinstance<py::bytes>(row))
        throw py::type_error("a row is a dict or a sequence of values");
    for (py::handle v : py::reinterpret_borrow<py::sequence>(row)) out.values.push_back(fromPython(v));
    return out;
}

class Appender {
public:
    Appender(Table& table, const AppendOptions& options) : session_(*table.session()), byName_(options.byName) {
        copy_.newIds = options.newIds;
        inEngine(session_, [&] { target_.emplace().openTable(table.name(), session_.connection); });
    }

    // A copy cut short by an exception still has rows to commit, which the
    // target does as it goes, inside the engine's lock.
    ~Appender() {
        std::lock_guard<std::mutex> one(session_.engine);
        target_.reset();
    }

    void add(std::int64_t index, py::handle row) {
        Row r = rowOf(row, byName_);
        const bool sameShape = r.names == batch_.names && r.values.size() == batch_.width;
        if (!batch_.rows.empty() && (!sameShape || batch_.rows.size() == kBatchRows)) flush();
        if (batch_.rows.empty()) {
            batch_.first = index;
            batch_.names = std::move(r.names);
            batch_.width = r.values.size();
        }
        batch_.rows.push_back(std::move(r.values));
    }

    void addTable(Session& source, const std::string& sourceTable) {
        db::Recordset from;
        db::CopyOutcome outcome;
        copy_.byName = byName_;
        inEngines(source, session_, [&] {
            from.openTable(sourceTable, source.connection);
            outcome = db::copyRows(from, *target_, copy_, listener(0));
        });
        count(outcome);
    }

    // Rows outside a transaction go into the file here; a transaction's
    // wait for its end.
    AppendResult finish() {
        flush();
        inEngine(session_, [&] { target_->Close(); });
        if (session_.transaction && result_.refused > 0) session_.refusedInTransaction = true;
        warnUnmatched();
        return std::move(result_);
    }

private:
    void flush() {
        if (batch_.rows.empty()) return;
        db::CopyOutcome outcome;
        copy_.byName = !batch_.names.empty();
        if (!copy_.byName) batch_.names = positions(batch_.width);
        inEngine(session_, [&] {
            db::Recordset source;
            source.openRows(std::make_unique<db::MemoryRows>(std::move(batch_.names), std::move(batch_.rows)),
                            session_.connection);
            outcome = db::copyRows(source, *target_, copy_, listener(batch_.first));
        });
        batch_ = Batch();
        count(outcome);
    }

    void count(const db::CopyOutcome& outcome) {
        result_.stored += outcome.rows - outcome.refusedRows;
        result_.refused += outcome.refusedRows;
        result_.fieldsLeftEmpty += outcome.refusedFields;
        if (outcome.stopped) throw *outcome.stopped;
    }

    // Keys that name no field are worth a word: a misspelt key would
    // otherwise leave its field empty without one.
    void warnUnmatched() const {
        if (unmatched_.empty()) return;
        std::string names;
        for (const std::string& n : unmatched_) names += (names.empty() ? "" : ", ") + n;
        warn("keys no field of the table is named as, not stored: " + names);
    }

    db::CopyListener listener(std::int64_t first) {
        db::CopyListener l;
        l.fieldsUnmatched = [this](const std::vector<std::string>& sourceOnly, const std::vector<std::string>&) {
            unmatched_.insert(sourceOnly.begin(), sourceOnly.end());
        };
        l.fieldRefused = [this, first](std::int64_t row, std::int32_t field, const db::Error& why) {
            result_.refusals.emplace_back(first + row - 1, target_->Fields().Item(field).Name(),
                                          "left empty: " + why.description());
        };
        l.rowRefused = [this, first](std::int64_t row, const db::Error& why) {
            if (!why.rowRefusal()) return;
            std::optional<std::string> field;
            if (!why.field().empty()) field = why.field();
            result_.refusals.emplace_back(first + row - 1, field, why.description());
        };
        return l;
    }

    Session& session_;
    const bool byName_;
    db::CopyOptions copy_;
    std::optional<db::Recordset> target_;
    Batch batch_;
    AppendResult result_;
    std::set<std::string> unmatched_;
};

}  // namespace

AppendResult appendRows(Table& table, py::iterable rows, const AppendOptions& options) {
    Appender appender(table, options);
    std::int64_t index = 0;
    for (py::handle row : rows) appender.add(index++, row);
    return appender.finish();
}

AppendResult appendTable(Session& source, const std::string& sourceTable, Table& target,
                         const AppendOptions& options) {
    Appender appender(target, options);
    appender.addTable(source, sourceTable);
    return appender.finish();
}

}  // namespace vellamond_python
