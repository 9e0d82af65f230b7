#include "screens/splash/splash.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include "app/controls/fonts.h"
#include "app/dialogs.h"
#include "app/settings_store.h"
#include "app/window_helpers.h"
#include "screens/splash/splash_layout.h"

namespace screens {

namespace {

constexpr char kSplashFolder[] = "Splash";

// "ShowAgain" as a number; a text that is no number counts as 0, so the
// splash, and with it the box that sets the value anew, still shows.
bool splashWanted(const QString& showAgain) {
    bool isNumber = false;
    const double value = showAgain.trimmed().toDouble(&isNumber);
    return !isNumber || value == 0;
}

}  // namespace

Splash::Splash(app::Services& services) : services_(services) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(app::pixels(4560), app::pixels(3030));
    app::setBackColor(this, app::designWhite());

    Image1 = new QLabel(this);
    Image1->setGeometry(app::twipsRect(120, 240, 1215, 855));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Line1 = new app::Line(this);
    Line1->setPoints(240, 1800, 3480, 1800);
    Line2 = new app::Line(this);
    Line2->setPoints(240, 2040, 3480, 2040);
    Line3 = new app::Line(this);
    Line3->setPoints(240, 2280, 3480, 2280);
    Line4 = new app::Line(this);
    Line4->setPoints(240, 2520, 3480, 2520);
    Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    Check1->setGeometry(app::twipsRect(120, 1200, 4215, 375));
    Check1->setFont(app::arial(9, true));
    app::setBackColor(Check1, app::designWhite());
    app::FitCaptions(this);

    connect(Check1, &QCheckBox::clicked, this, &Splash::Check1_Click);
}

void Splash::SplashShow() {
    if (!splashWanted(services_.settings.read(app::kShowAgain, QStringLiteral("0")))) return;

    QDir folder(app::sideFile(services_.applicationFolder, kSplashFolder));
    folder.setFilter(QDir::Files);
    folder.setSorting(QDir::Unsorted);
    const QStringList names = folder.entryList();
    if (names.isEmpty()) return;
    const QString picture = app::sideFile(services_.applicationFolder, QString(kSplashFolder) + '/' + names.first());
    if (!services_.fileExists(picture.toStdString())) return;

    setWindowTitle(app::kApplicationTitle);
    // A file that is no picture gives no splash: the start-up goes on.
    const QPixmap pixmap(picture);
    if (pixmap.isNull()) return;
    Image1->setPixmap(pixmap);

    const SplashLayout layout = LayoutAroundPicture(app::twips(pixmap.width()), app::twips(pixmap.height()));
    Image1->setGeometry(
        app::twipsRect(layout.image.x(), layout.image.y(), layout.image.width(), layout.image.height()));
    setFixedSize(app::pixels(layout.window.width()), app::pixels(layout.window.height()));
    Check1->setGeometry(
        app::twipsRect(layout.check1.x(), layout.check1.y(), layout.check1.width(), layout.check1.height()));
    app::FitCaptions(this);
    app::Line* lines[] = {Line1, Line2, Line3, Line4};
    for (int i = 0; i < 4; ++i) {
        const QLine& l = layout.lines[i];
        lines[i]->setPoints(l.x1(), l.y1(), l.x2(), l.y2());
    }

    show();
    app::CenterForm(this);
    WaitSeconds(services_.developmentEnvironment ? 0.4 : 4);
    hide();
}

void Splash::WaitSeconds(double seconds) {
    // A monotonic clock: a display that starts just before midnight, or
    // while the system clock is set, still lasts its time.
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000), Qt::PreciseTimer);
    // The events are handled as they come, and in between the thread sleeps
    // until the next one; the timer is the event that ends the wait. It is
    // started again should it fire a moment before the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (qint64 left = deadline.remainingTime(); left > 0; left = deadline.remainingTime()) {
        if (!wake.isActive()) wake.start(static_cast<int>(left));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void Splash::Check1_Click() {
    services_.settings.write(app::kShowAgain, Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace screens
