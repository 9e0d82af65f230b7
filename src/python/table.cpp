#include "table.h"

#include "db/column_wording.h"
#include "jet/database.h"
#include "values.h"

namespace py = pybind11;

namespace vellamond_python {

namespace {

// Rows read per entry into the engine: enough that taking and giving back
// the interpreter costs nothing next to them, few enough to keep little
// memory.
constexpr std::size_t kBatchRows = 512;

std::vector<Column> columnsOf(jet::Database& database, const std::string& table) {
    std::vector<Column> out;
    const std::unique_ptr<jet::Table> t = database.openTable(table);
    for (const jet::ColumnDef& c : t->def().columns)
        out.push_back({c.name, db::typeWithSize(database.format(), c), db::columnSize(database.format(), c),
                       c.required, c.isAutoNumber(), c.isCalculated()});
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
    std::lock_guard<std::mutex> one(session_->engine);
    rows_.reset();
}

void RowIterator::fill() {
    batch_.clear();
    next_ = 0;
    inEngine(*session_, [&] {
        while (batch_.size() < kBatchRows && !rows_->Eof()) {
            batch_.push_back(rows_->takeRow());
            rows_->MoveNext();
        }
    });
}

py::object RowIterator::next() {
    if (next_ == batch_.size()) fill();
    if (batch_.empty()) throw py::stop_iteration();
    std::vector<db::Variant>& row = batch_[next_++];
    if (asTuples_) {
        py::tuple out(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) out[i] = toPython(row[i]);
        return out;
    }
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
