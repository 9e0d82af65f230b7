// "Start Appending": every row of one table added to another, statement by
// statement.
#include <QCoreApplication>
#include <memory>

#include "app/dialogs.h"
#include "app/numbered_statements.h"
#include "db/connection.h"
#include "screens/connection_builder.h"
#include "db/error.h"
#include "db/recordset.h"
#include "screens/append/form2.h"
#include "screens/select_db/form1.h"

namespace screens {

namespace {

constexpr char kAppendSource[] = "in Vellamond11/7/2013.Form2.PushButton2_Click ";

constexpr char kNoSelection[] = "Please select a table and field from each database.";
constexpr char kFieldCountsDiffer[] = "Tables do not have same number of fields (columns).";
constexpr char kNoRecords[] = "No records in table.";
constexpr char kDone[] = "Done.";

// The selection test guards the steps that read the lists, but a statement
// must fail rather than read past the list.
std::string tableQuery(const app::ListBox* list) {
    const QListWidgetItem* entry = list->item(list->listIndex());
    if (!entry) throw db::Error("No table is selected in the list.", db::error_number::kArgument);
    return "SELECT * FROM `" + entry->text().toStdString() + "`";
}

// An object whose creation failed fails each statement that uses it, as an
// object variable that was never set does.
template <class T>
T& use(const std::unique_ptr<T>& object) {
    if (!object) throw db::Error("Object variable not set.", db::error_number::kObjectClosed);
    return *object;
}

}  // namespace

double AppendProgress(std::int32_t row, std::int32_t rowTotal) {
    if (rowTotal <= 0) return 100.0;
    return static_cast<double>(row) / static_cast<double>(rowTotal) * 100.0;
}

void Form2::say(const char* message) {
    services_.messages.show(QString::fromUtf8(message), app::kApplicationTitle, app::MessageIcon::None);
}

void Form2::PushButton2_Click() {
    app::NumberedStatements s(services_.messages, kAppendSource);

    // Every object belongs to this run alone: a click during the event
    // processing of the row loop runs a whole second run with its own.
    std::unique_ptr<db::Connection> connectionA;
    std::unique_ptr<db::Connection> connectionB;
    std::unique_ptr<db::Recordset> source;
    std::unique_ptr<db::Recordset> check1;
    std::unique_ptr<db::Recordset> check2;
    std::unique_ptr<db::Recordset> target;
    std::int32_t n = 0;
    std::int32_t i = 0;
    std::int32_t rowTotal = 0;

    s.step(100, [&] { connectionA = std::make_unique<db::Connection>(); });
    s.step(102, [&] { connectionB = std::make_unique<db::Connection>(); });
    s.step(104, [&] { source = std::make_unique<db::Recordset>(); });
    s.step(106, [&] { check1 = std::make_unique<db::Recordset>(); });
    s.step(108, [&] { check2 = std::make_unique<db::Recordset>(); });
    s.step(110, [&] { target = std::make_unique<db::Recordset>(); });

    if (!s.test(114, [&] { return List1->listIndex() != -1 && List2->listIndex() != -1; })) {
        s.step(202, [&] { say(kNoSelection); });
        return;
    }
    s.step(116, [&] { pointer_.set(app::kHourglass); });
    s.step(118, [&] { use(connectionA).Mode(db::kModeReadWrite); });
    s.step(120, [&] { use(connectionB).Mode(db::kModeReadWrite); });

    if (s.test(122, [&] { return Option1->isChecked(); })) {
        s.step(124, [&] { use(connectionA).Open(BuildConnectionString1(form1_.entries(), "", "")); });
        s.step(126, [&] { use(connectionB).Open(BuildConnectionString2(form1_.entries())); });
        s.step(128, [&] { check1 = use(connectionA).Execute(tableQuery(List1)); });
        s.step(130, [&] { check2 = use(connectionB).Execute(tableQuery(List2)); });
    } else {
        s.step(132, [&] { use(connectionA).Open(BuildConnectionString2(form1_.entries())); });
        s.step(134, [&] { use(connectionB).Open(BuildConnectionString1(form1_.entries(), "", "")); });
        s.step(136, [&] { check1 = use(connectionB).Execute(tableQuery(List1)); });
        s.step(138, [&] { check2 = use(connectionA).Execute(tableQuery(List2)); });
    }

    if (!s.test(140, [&] { return use(check1).Fields().Count() == use(check2).Fields().Count(); })) {
        s.step(198, [&] { say(kFieldCountsDiffer); });
    } else {
        if (s.test(142, [&] { return Option1->isChecked(); })) {
            s.step(144, [&] {
                use(source).Open(tableQuery(List2), use(connectionB), db::kOpenKeyset, db::kLockOptimistic);
            });
            s.step(146, [&] {
                use(target).Open(tableQuery(List1), use(connectionA), db::kOpenKeyset, db::kLockOptimistic);
            });
        } else {
            s.step(148, [&] {
                use(source).Open(tableQuery(List1), use(connectionB), db::kOpenKeyset, db::kLockOptimistic);
            });
            s.step(150, [&] {
                use(target).Open(tableQuery(List2), use(connectionA), db::kOpenKeyset, db::kLockOptimistic);
            });
        }

        if (!s.test(152, [&] { return !use(source).Eof(); })) {
            s.step(196, [&] { say(kNoRecords); });
        } else {
            s.step(160, [&] { n = use(source).Fields().Count(); });
            s.step(162, [&] { i = 1; });
            s.step(164, [&] { rowTotal = use(source).RecordCount(); });

            // A failed end test or advance would fail again on every pass, so
            // either ends the rows once it has been reported.
            for (;;) {
                bool more = false;
                if (!s.step(166, [&] { more = !use(source).Eof(); }) || !more) break;
                s.step(168, [&] { ProgressBar1->setValue(AppendProgress(i, rowTotal)); });
                s.step(170, [&] { QCoreApplication::processEvents(); });
                s.step(172, [&] { use(target).AddNew(); });
                // The loop's own start (174) and advance (178) cannot fail.
                for (std::int32_t j = 0; j < n; ++j)
                    s.step(176, [&] { use(target).Fields().Item(j).Value(use(source).Fields().Item(j).Value()); });
                s.step(180, [&] { use(target).Update(); });
                s.step(182, [&] { ++i; });
                if (!s.step(184, [&] { use(source).MoveNext(); })) break;
            }
            s.step(186, [&] { ProgressBar1->setValue(0); });
            s.step(194, [&] { say(kDone); });
        }
    }
    s.step(200, [&] { pointer_.set(app::kDefaultPointer); });
}

}  // namespace screens
