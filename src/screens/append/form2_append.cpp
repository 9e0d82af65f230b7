// "Start Appending": every row of one table added to another, statement by
// statement.
#include <QCoreApplication>
#include <memory>

#include "app/dialogs.h"
#include "app/numbered_statements.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "screens/append/form2.h"
#include "screens/connection_builder.h"
#include "screens/select_db/form1.h"

namespace screens {

namespace {

// Passed with the message sink to NumberedStatements for every step of the append.
constexpr char kAppendSource[] = "in Vellamond11/7/2013.Form2.PushButton2_Click ";

constexpr char kNoSelection[] = "Please select a table and field from each database.";
constexpr char kFieldCountsDiffer[] = "Tables do not have same number of fields (columns).";
constexpr char kNoRecords[] = "No records in table.";
constexpr char kDone[] = "Done.";

// The selection test guards the steps that read the lists, but a statement
// must fail rather than read past the list.
std::string tableQuery(const app::ListBox* list) {
    // An index of -1 gives a null item, which throws instead of querying. The name is wrapped in
    // backticks, so "Orders Archive" becomes SELECT * FROM `Orders Archive`.
    const QListWidgetItem* entry = list->item(list->listIndex());
    if (!entry) throw db::Error("No table is selected in the list.", db::error_number::kArgument);
    return "SELECT * FROM `" + entry->text().toStdString() + "`";
}

// An object whose creation failed fails each statement that uses it, as an
// object variable that was never set does.
template <class T>
T& use(const std::unique_ptr<T>& object) {
    // A null pointer means the step that created the object failed; each later step using it fails
    // in turn.
    if (!object) throw db::Error("Object variable not set.", db::error_number::kObjectClosed);
    return *object;
}

}  // namespace

// Row 1 of 200 gives 0.5 and row 200 gives 100, since the count is taken before the row is copied.
double AppendProgress(std::int32_t row, std::int32_t rowTotal) {
    if (rowTotal <= 0) return 100.0;
    return static_cast<double>(row) / static_cast<double>(rowTotal) * 100.0;
}

void Form2::say(const char* message) {
    services_.messages.show(QString::fromUtf8(message), app::kApplicationTitle, app::MessageIcon::None);
}

// Every object belongs to one run alone: a click during the event
// processing of the row loop runs a whole second run with its own.
struct Form2::AppendRun {
    // connectionA always holds the target database and connectionB the source, whichever direction
    // is chosen.
    std::unique_ptr<db::Connection> connectionA;
    std::unique_ptr<db::Connection> connectionB;
    std::unique_ptr<db::Recordset> source;
    std::unique_ptr<db::Recordset> check1;
    std::unique_ptr<db::Recordset> check2;
    std::unique_ptr<db::Recordset> target;
    // n is the source's field count, i the one-based row being copied, and rowTotal the source's
    // RecordCount.
    std::int32_t n = 0;
    std::int32_t i = 0;
    std::int32_t rowTotal = 0;
};

// Creating each object in its own step means a failed creation leaves a null pointer that use
// reports later. The selection test returns before the hourglass is set; every path past step 116
// restores the default pointer at step 200.
void Form2::PushButton2_Click() {
    app::NumberedStatements s(services_.messages, kAppendSource);
    AppendRun run;

    s.step(100, [&] { run.connectionA = std::make_unique<db::Connection>(); });
    s.step(102, [&] { run.connectionB = std::make_unique<db::Connection>(); });
    s.step(104, [&] { run.source = std::make_unique<db::Recordset>(); });
    s.step(106, [&] { run.check1 = std::make_unique<db::Recordset>(); });
    s.step(108, [&] { run.check2 = std::make_unique<db::Recordset>(); });
    s.step(110, [&] { run.target = std::make_unique<db::Recordset>(); });

    if (!s.test(114, [&] { return List1->listIndex() != -1 && List2->listIndex() != -1; })) {
        s.step(202, [&] { say(kNoSelection); });
        return;
    }
    s.step(116, [&] { pointer_.set(app::kHourglass); });
    openConnections(s, run);

    // check1 and check2 serve only this comparison of field counts.
    if (!s.test(140, [&] { return use(run.check1).Fields().Count() == use(run.check2).Fields().Count(); })) {
        s.step(198, [&] { say(kFieldCountsDiffer); });
    } else {
        openRecordsets(s, run);
        if (!s.test(152, [&] { return !use(run.source).Eof(); })) {
            s.step(196, [&] { say(kNoRecords); });
        } else {
            appendRows(s, run);
            s.step(186, [&] { ProgressBar1->setValue(0); });
            s.step(194, [&] { say(kDone); });
        }
    }
    s.step(200, [&] { pointer_.set(app::kDefaultPointer); });
}

// In both branches check1 reads List1's table from database #1 and check2 reads List2's table from
// database #2; only which connection holds which database swaps.
void Form2::openConnections(app::NumberedStatements& s, AppendRun& run) {
    s.step(118, [&] { use(run.connectionA).Mode(db::kModeReadWrite); });
    s.step(120, [&] { use(run.connectionB).Mode(db::kModeReadWrite); });
    if (s.test(122, [&] { return Option1->isChecked(); })) {
        s.step(124, [&] { use(run.connectionA).Open(BuildConnectionString1(form1_.entries(), "", "")); });
        s.step(126, [&] { use(run.connectionB).Open(BuildConnectionString2(form1_.entries())); });
        s.step(128, [&] { run.check1 = use(run.connectionA).Execute(tableQuery(List1)); });
        s.step(130, [&] { run.check2 = use(run.connectionB).Execute(tableQuery(List2)); });
    } else {
        s.step(132, [&] { use(run.connectionA).Open(BuildConnectionString2(form1_.entries())); });
        s.step(134, [&] { use(run.connectionB).Open(BuildConnectionString1(form1_.entries(), "", "")); });
        s.step(136, [&] { run.check1 = use(run.connectionB).Execute(tableQuery(List1)); });
        s.step(138, [&] { run.check2 = use(run.connectionA).Execute(tableQuery(List2)); });
    }
}

// The source is always read through connectionB and the target written through connectionA. With
// Option1, List2's table is appended to List1's; with Option2, List1's to List2's. Both open
// keyset with optimistic locking so rows can be added.
void Form2::openRecordsets(app::NumberedStatements& s, AppendRun& run) {
    auto open = [&](std::unique_ptr<db::Recordset>& recordset, const app::ListBox* list,
                    std::unique_ptr<db::Connection>& connection) {
        use(recordset).Open(tableQuery(list), use(connection), db::kOpenKeyset, db::kLockOptimistic);
    };
    if (s.test(142, [&] { return Option1->isChecked(); })) {
        s.step(144, [&] { open(run.source, List2, run.connectionB); });
        s.step(146, [&] { open(run.target, List1, run.connectionA); });
    } else {
        s.step(148, [&] { open(run.source, List1, run.connectionB); });
        s.step(150, [&] { open(run.target, List2, run.connectionA); });
    }
}

void Form2::appendRows(app::NumberedStatements& s, AppendRun& run) {
    // Fields are copied by position 0 to n - 1, so the target's columns must line up with the
    // source's; only the counts were compared.
    s.step(160, [&] { run.n = use(run.source).Fields().Count(); });
    s.step(162, [&] { run.i = 1; });
    // A count of 0 or less makes AppendProgress show the bar full.
    s.step(164, [&] { run.rowTotal = use(run.source).RecordCount(); });

    // A failed end test or advance would fail again on every pass, so
    // either ends the rows once it has been reported.
    for (;;) {
        bool more = false;
        // A failed Eof test has already been reported, and ends the rows.
        if (!s.step(166, [&] { more = !use(run.source).Eof(); }) || !more) break;
        s.step(168, [&] { ProgressBar1->setValue(AppendProgress(run.i, run.rowTotal)); });
        // Lets the bar repaint, and may also run another click as a separate run with its own
        // objects.
        s.step(170, [&] { QCoreApplication::processEvents(); });
        s.step(172, [&] { use(run.target).AddNew(); });
        // The loop's own start (174) and advance (178) cannot fail.
        for (std::int32_t j = 0; j < run.n; ++j)
            s.step(176, [&] { use(run.target).Fields().Item(j).Value(use(run.source).Fields().Item(j).Value()); });
        s.step(180, [&] { use(run.target).Update(); });
        s.step(182, [&] { ++run.i; });
        // A failed MoveNext would leave the same row current on every pass, so it ends the loop.
        if (!s.step(184, [&] { use(run.source).MoveNext(); })) break;
    }
}

}  // namespace screens
