// Appends the 100,000-row "Source" table of a benchmark database to its
// empty "Target" table through the real screens on Qt's offscreen platform:
// the file named twice on the database selection screen, "Next >", the two
// tables picked on the table selection screen, then "Start Appending",
// timed from the click until the "Done." box, with the progress bar update
// and the event processing of every row. Prints rows per second and peak
// resident memory; bench/run.sh sets the time beside append_bench's on
// another copy of the same file.
//
//   gui_bench FILE.mdb|FILE.accdb [ROWS]
//
// ROWS stops after that many rows, for quick runs: the screen's row loop
// cannot be stopped from outside, so the benchmark closes the window mid-run,
// which ends the program, and prints the figures on the way out.
//
// The file is changed in place: run it on a fresh copy.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/appearance.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "app/settings_store.h"
#include "bench_support.h"
#include "db/table_catalog.h"
#include "jet/storage/memory_budget.h"
#include "screens/append/form2.h"
#include "screens/select_db/form1.h"

namespace {

constexpr char kDone[] = "Done.";

// Closes every box at once, as a user pressing OK would, keeping its text.
class AnsweredMessageBoxes : public app::MessageBoxes {
public:
    QStringList shown;

protected:
    void display(const QString& text, const QString&, app::MessageIcon) override { shown.append(text); }
};

// Ends the process as the program does when a window is closed, with the
// figures printed first.
class ReportingProgramEnd : public app::ProgramEnd {
public:
    using app::ProgramEnd::ProgramEnd;
    // Prints the figures and returns the exit status.
    std::function<int()> finish;

protected:
    [[noreturn]] void leave() override { std::_Exit(finish()); }
};

// Keeps the run away from the user's own settings: the settings store and
// Qt's runtime files go to a temporary folder.
void useOwnSettings(const QTemporaryDir& folder) {
    const QByteArray path = QFile::encodeName(folder.path());
    qputenv("XDG_CONFIG_HOME", path);
    qputenv("XDG_RUNTIME_DIR", path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

bool pick(app::ListBox* list, const QString& table) {
    const auto found = list->findItems(table, Qt::MatchExactly);
    if (found.size() != 1) return false;
    list->setListIndex(list->row(found.first()));
    return true;
}

std::string firstLine(const QStringList& shown) {
    return shown.isEmpty() ? std::string() : shown.first().section("\r\n", 0, 0).toStdString();
}

// Prints the figures and says whether the run went as it should: nothing
// shown but the closing "Done.", or nothing at all when stopped at the limit.
int report(const std::string& file, std::int64_t rows, double seconds, const QStringList& shown, bool stopped) {
    const QStringList expected = stopped ? QStringList{} : QStringList{kDone};
    if (shown != expected) {
        std::fprintf(stderr, "gui_bench: the run showed %lld boxes, the first: %s\n",
                     static_cast<long long>(shown.size()), shown.isEmpty() ? "(none)" : firstLine(shown).c_str());
        return 1;
    }
    const double peak = bench::peakResidentMiB();
    std::printf("%s: Start Appending copied %lld rows in %.2f s: %.0f rows/s, peak resident memory %.1f MiB\n",
                file.c_str(), static_cast<long long>(rows), seconds, rows / seconds, peak);
    bench::printResult("gui", bench::formatOf(file), rows, seconds, peak);
    return 0;
}

// The program's own services but for the boxes and the end, with an application folder
// without side files (no skin, no splash picture, no hand pointer), no home
// page and the developer's short splash.
struct Program {
    explicit Program(const QString& applicationFolder)
        : services{settings,
                   messages,
                   commonDialog,
                   homePage,
                   programEnd,
                   skin,
                   applicationFolder,
                   QString(),
                   true,
                   [] { return 0.5; },
                   app::BuiltInEngineAvailable,
                   db::ListTables,
                   db::FileExists,
                   [applicationFolder] {
                       return app::sampleDatabase({applicationFolder, false}, QString());
                   }} {}

    app::SettingsStore settings;
    AnsweredMessageBoxes messages;
    app::QtCommonDialog commonDialog;
    app::DesktopHomePageOpener homePage;
    ReportingProgramEnd programEnd{messages};
    app::SkinFramework skin;
    app::Services services;
};

// `file` named as both databases, "Next >", then Source and Target picked.
// With "Append to Table in Database #1", the default, List1 names the target.
bool pickTables(screens::Form1& form1, const std::string& file) {
    const QString name = QString::fromStdString(file);
    form1.Text1->setText(name);
    form1.Text3->setText(name);
    form1.PushButton2->click();
    screens::Form2& form2 = form1.form2();
    return form2.isVisible() && pick(form2.List1, "Target") && pick(form2.List2, "Source");
}

}  // namespace

int main(int argc, char** argv) {
    jet::keepFreedMemoryForReuse();
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_bench FILE [ROWS]\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::int64_t limit = bench::rowLimit(argc, argv, 2);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    useOwnSettings(home);
    QApplication application(argc, argv);

    Program program(home.path());
    const QStringList& shown = program.messages.shown;
    screens::Form1 form1(program.services);
    form1.Start();
    if (!pickTables(form1, file)) {
        std::fprintf(stderr, "gui_bench: %s does not list the tables Source and Target%s%s\n", file.c_str(),
                     shown.isEmpty() ? "" : ": ", firstLine(shown).c_str());
        return 1;
    }

    // The row loop processes events once per row, before adding it, and a
    // timer of no interval fires on every pass.
    std::int64_t passes = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    QTimer rowCounter;
    rowCounter.setInterval(0);
    program.programEnd.finish = [&] {
        const int status = report(file, limit, elapsed(), shown, true);
        home.remove();
        return status;
    };
    QObject::connect(&rowCounter, &QTimer::timeout, [&] {
        if (++passes > limit && limit != bench::kAllRows) form1.form2().close();
    });
    rowCounter.start();
    form1.form2().PushButton2->click();
    const double seconds = elapsed();
    return report(file, passes, seconds, shown, false);
}
