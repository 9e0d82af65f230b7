// The four buttons of the database selection screen, statement by statement.
#include "app/dialogs.h"
#include "app/numbered_statements.h"
#include "screens/append/form2.h"
#include "screens/append/table_lists.h"
#include "screens/select_db/form1.h"

namespace screens {

namespace {

// The error source that each button handler hands to NumberedStatements, one per handler.
constexpr char kBrowse1Source[] = "in Vellamond11/7/2013.Form1.PushButton1_Click ";
constexpr char kNextSource[] = "in Vellamond11/7/2013.Form1.PushButton2_Click ";
constexpr char kBrowse2Source[] = "in Vellamond11/7/2013.Form1.PushButton3_Click ";
constexpr char kSampleSource[] = "in Vellamond11/7/2013.Form1.PushButton4_Click ";

// OFN_READONLY | OFN_EXPLORER | OFN_LONGNAMES
constexpr int kOpenFlags = 0x280001;
// The filter is a series of description|pattern pairs; the first pattern, *.*db, matches any
// extension that ends in "db".
constexpr char kDialogTitle[] = "Select Access Database";
constexpr char kDatabaseFilter[] =
    "All Microsoft Databases (*.mdb,*.accdb)|*.*db|Microsoft Database (*.mdb)|*.mdb|"
    "Microsoft 2007 Database (*.accdb)|*.accdb|";

}  // namespace

void Form1::PushButton1_Click() { browse(kBrowse1Source, Text1); }

void Form1::PushButton3_Click() { browse(kBrowse2Source, Text3); }

// The start folder is taken from the box's current text before the numbered statements run, and
// each statement runs through `s` under its number.
void Form1::browse(const QString& errorSource, app::TextBox* target) {
    app::NumberedStatements s(services_.messages, errorSource);
    CommonDialog1.initialFolder = app::startFolder(target->text());
    s.step(100, [&] { CommonDialog1.fileName.clear(); });
    s.step(102, [&] { CommonDialog1.flags = kOpenFlags; });
    s.step(104, [&] { CommonDialog1.dialogTitle = kDialogTitle; });
    s.step(106, [&] { CommonDialog1.filter = kDatabaseFilter; });
    s.step(108, [&] { CommonDialog1.showOpen(); });
    // fileName was cleared in step 100, so it is still empty when the dialog closes without a
    // choice, and the box then keeps its file.
    if (s.test(110, [&] { return !CommonDialog1.fileName.isEmpty(); }))
        s.step(112, [&] { target->setText(CommonDialog1.fileName); });
}

// Setting both boxes to the same sample fires both Change handlers and makes the next "Next >"
// take the same-file branch.
void Form1::PushButton4_Click() {
    app::NumberedStatements s(services_.messages, kSampleSource);
    const QString sample = services_.sampleDatabase();
    s.step(100, [&] { Text1->setText(sample); });
    s.step(102, [&] { Text3->setText(sample); });
}

// entries() is read anew in each step, and the first form2() call here builds and loads the table
// screen.
void Form1::PushButton2_Click() {
    app::NumberedStatements s(services_.messages, kNextSource);
    const auto show = [this](const std::string& text) { showListingMessage(text); };
    s.step(100, [&] { FillTableList1(entries(), *form2().List1, services_.listTables, show); });
    s.step(102, [&] { FillTableList2(entries(), *form2().List2, services_.listTables, show); });
    s.step(104, [&] { form2().show(); });
    s.step(106, [&] {
        hide();
        replacedByTables_ = true;
    });
    // The names are compared as exact text, so one file written in two ways, such as in a
    // different case, counts as two files and keeps Option1 and Option2 enabled.
    if (s.test(108, [&] { return Text3->text() == Text1->text(); })) {
        s.step(110, [&] { form2().Option1->setEnabled(false); });
        s.step(112, [&] { form2().Option2->setEnabled(false); });
        s.step(114, [&] { form2().Frame1->setTitle(QStringLiteral("Access Database #1 (same file)")); });
        s.step(116, [&] { form2().Frame2->setTitle(QStringLiteral("Access Database #2 (same file)")); });
    } else {
        s.step(118, [&] { form2().Option1->setEnabled(true); });
        s.step(120, [&] { form2().Option2->setEnabled(true); });
        s.step(122, [&] { form2().Frame1->setTitle(QStringLiteral("Access Database #1")); });
        s.step(124, [&] { form2().Frame2->setTitle(QStringLiteral("Access Database #2")); });
    }
}

}  // namespace screens
