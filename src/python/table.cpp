#include "table.h"

#include "db/column_wording.h"
#include "jet/database.h"
#include "values.h"

namespace py = pybind11;

namespace vellamond_python {

namespace {

// Rows read per entry into the engine: enough that taking and giving back
// the interpreter and handing a batch between threads cost nothing next to
// them, few enough to keep little memory.
constexpr std::size_t kBatchRows = 512;

std::vector<Column> columnsOf(jet::Database& database, const std::string& table) {
    std::vector<Column> out;
    const std::unique_ptr<jet::Table> t = database.openTable(table);
    for (const jet::ColumnDef& c : t->def().columns)
        out.push_back({c.name, db::typeWithSize(database.format(), c), db::columnSize(database.format(), c),
                       c.required, c.isAutoNumber(), c.isCalculated()});
    return out;
}

// A tuple none of whose values can refer back to it is left out of the
// cycle collector's walks, as the interpreter itself would do at its next
// collection; until then a program that keeps many rows pays for walking
// each of them at every collection.
py::object tupleOf(const std::vector<db::Variant>& row) {
    py::tuple out(row.size());
    bool mayRefer = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        PyObject* value = toPython(row[i]).release().ptr();
        mayRefer = mayRefer || PyObject_GC_IsTracked(value);
        PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), value);
    }
    if (!mayRefer) PyObject_GC_UnTrack(out.ptr());
    return out;
}

}  // namespace

RowIterator::RowIterator(std::shared_ptr<Session> session, const std::string& table, bool asTuples)
    : session_(std::move(session)), rows_(std::make_unique<db::Recordset>()), asTuples_(asTuples) {
    std::int32_t count = 0;
    std::vector<std::string> names;
    inEngine(*session_, [&] {
        rows_->openTable(table, session_->connection);
        count = rows_->Fields().Count();
        for (std::int32_t i = 0; i < count; ++i) names.push_back(rows_->Fields().Item(i).Name());
    });
    for (const std::string& n : names) names_.push_back(py::str(n));
}

RowIterator::~RowIterator() {
    if (!session_) return;
    if (ahead_.valid()) {
        py::gil_scoped_release free;
        ahead_.wait();
    }
    std::lock_guard<std::mutex> one(session_->engine);
    rows_.reset();
}

// Runs on a thread of its own, which holds the engine but never the
// interpreter; it reaches the walk only through the pointers it is given,
// so that the iterator may be moved meanwhile. The rows of the batch before
// are let go of here too: memory goes back to the thread that took it, which
// costs the allocator far less than a free from another thread.
RowIterator::Batch RowIterator::read(Session& session, db::Recordset& rows, Batch spent) {
    spent.clear();
    std::lock_guard<std::mutex> one(session.engine);
    return db::throughEngine([&] {
        Batch batch = std::move(spent);
        while (batch.size() < kBatchRows && !rows.Eof()) {
            batch.push_back(rows.takeRow());
            rows.MoveNext();
        }
        return batch;
    });
}

void RowIterator::fill() {
    Batch spent = std::move(batch_);
    batch_.clear();
    next_ = 0;
    if (!ahead_.valid()) ahead_ = std::async(std::launch::deferred, read, std::ref(*session_), std::ref(*rows_), Batch());
    {
        py::gil_scoped_release free;
        batch_ = ahead_.get();
    }
    if (batch_.size() == kBatchRows)
        ahead_ = std::async(std::launch::async, read, std::ref(*session_), std::ref(*rows_), std::move(spent));
}

py::object RowIterator::next() {
    if (next_ == batch_.size()) fill();
    if (batch_.empty()) throw py::stop_iteration();
    std::vector<db::Variant>& row = batch_[next_++];
    if (asTuples_) return tupleOf(row);
    py::dict out;
    for (std::size_t i = 0; i < row.size(); ++i) out[names_[i]] = toPython(row[i]);
    return out;
}

Table::Table(std::shared_ptr<Session> session, std::string name) : session_(std::move(session)), name_(std::move(name)) {
    inEngine(*session_, [&] {
        // Opened through the data layer first, so that a missing table is
        // worded as everywhere else.
        db::Recordset probe;
        probe.openTable(name_, session_->connection);
        columns_ = columnsOf(db::engineDatabase(session_->connection), name_);
    });
}

std::int64_t Table::size() const {
    return inEngine(*session_, [&] {
        db::Recordset rs;
        rs.openTable(name_, session_->connection);
        return static_cast<std::int64_t>(rs.RecordCount());
    });
}

}  // namespace vellamond_python
