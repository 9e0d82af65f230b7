// Shows each screen on the X display it is started on and saves a picture
// of it: the splash, the database selection screen and the table selection
// screen, the last one listing two sample databases. Run it through
// scripts/screenshots.sh, which gives it a virtual display of its own.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "screens/append/form2.h"
#include "screens/select_db/form1.h"
#include "screens/splash/splash.h"
#include "support/gui_fakes.h"

namespace {

bool save(QWidget* window, const QString& path) {
    if (!QTest::qWaitForWindowExposed(window)) return false;
    QTest::qWait(200);
    const QRect where = window->frameGeometry().adjusted(-8, -8, 8, 8);
    const QPixmap picture = window->screen()->grabWindow(0, where.x(), where.y(), where.width(), where.height());
    std::printf("%s\n", qPrintable(path));
    return picture.save(path);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);

    testsupport::World world;
    QDir().mkpath(world.folder() + "/Splash");
    QFile::copy(QStringLiteral(VELLAMOND_RESOURCES_DIR "/Splash/vellamond.png"),
                world.folder() + "/Splash/vellamond.png");
    QFile::copy(QStringLiteral(VELLAMOND_RESOURCES_DIR "/HAND-M.CUR"), world.folder() + "/HAND-M.CUR");
    world.services.developmentEnvironment = false;

    screens::Form1 form1(world.services);
    bool ok = true;
    QTimer::singleShot(500, [&] { ok = save(&form1.splash(), out + "/splash.png") && ok; });
    form1.Start();
    ok = save(&form1, out + "/database-selection.png") && ok;

    form1.Text1->setText(QString::fromStdString(testsupport::fixture("jet/V2003/testV2003.mdb")));
    form1.Text3->setText(QString::fromStdString(testsupport::fixture("jet/V2000/indexTestV2000.mdb")));
    form1.PushButton2_Click();
    ok = save(&form1.form2(), out + "/table-selection.png") && ok;
    return ok ? 0 : 1;
}
