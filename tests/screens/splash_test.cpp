/*
 * Tests the splash screen in four ways. It checks the layout worked out in twips around a picture,
 * and that the splash stays up for a set time without keeping the processor busy. It checks that
 * the splash is skipped when the stored setting says so or when no ordinary picture file exists.
 * It checks that the check box writes its setting at once. `showAndLook` runs `SplashShow` with a
 * single-shot timer that looks at the window during the display, and records both wall-clock and
 * CPU time. Each test gets its own `World`, so the settings and the application folder start
 * empty.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "app/settings_store.h"
#include "app/window_helpers.h"
#include "screens/splash/splash.h"
#include "screens/splash/splash_layout.h"
#include "screens_test_support.h"

namespace {

// The CPU time the whole process has used, in milliseconds.
qint64 processCpuMs() {
    // `RUSAGE_SELF` covers every thread of the process. User plus system time is the whole CPU
    // use; for example, 1 s and 250000 µs make 1250 ms, with sub-millisecond parts dropped.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A 4500 by 3000 twip picture gives a window 300 twips taller, which holds the check box at y
// 2905. The right and bottom lines sit 10 twips inside the edge, and all lines run to 10000 to
// reach past the window.
TEST(SplashLayoutTest, A300By200PixelPictureGivesA4500By3300TwipWindow) {
    const screens::SplashLayout layout = screens::LayoutAroundPicture(4500, 3000);
    EXPECT_EQ(layout.window, QSize(4500, 3300));
    EXPECT_EQ(layout.image, QRect(0, 0, 4500, 3300));
    EXPECT_EQ(layout.check1, QRect(120, 2905, 4215, 375));
    EXPECT_EQ(layout.lines[0], QLine(0, 0, 0, 10000));
    EXPECT_EQ(layout.lines[1], QLine(0, 0, 10000, 0));
    EXPECT_EQ(layout.lines[2], QLine(4490, 0, 4490, 10000));
    EXPECT_EQ(layout.lines[3], QLine(0, 3290, 10000, 3290));
}

class SplashTest : public ::testing::Test {
protected:
    QString pictureFolder() const { return world.folder() + "/Splash"; }
    // Runs SplashShow and looks at the splash halfway through its display.
    void showAndLook(const std::function<void()>& look = [] {}) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, look);
        timer.start(150);
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = processCpuMs();
        splash.SplashShow();
        cpu = processCpuMs() - cpuBefore;
        elapsed = clock.elapsed();
    }
    testsupport::World world;
    screens::Splash splash{world.services};
    testsupport::ShowCounter counter{&splash};
    qint64 elapsed = 0;
    qint64 cpu = 0;
};

TEST_F(SplashTest, ShownAroundThePictureForItsTimeThenHidden) {
    testsupport::writePicture(pictureFolder() + "/picture.png", 300, 200);
    bool visible = false;
    QSize size;
    QRect check;
    QColor checkBackground;
    showAndLook([&] {
        visible = splash.isVisible();
        size = splash.size();
        check = splash.Check1->geometry();
        const QImage drawn = splash.Check1->grab().toImage();
        checkBackground = drawn.pixelColor(drawn.width() - 2, drawn.height() / 2);
    });
    EXPECT_TRUE(visible);
    // At 15 twips a pixel, 300 by 220 pixels is the 4500 by 3300 twip window of the layout test.
    EXPECT_EQ(size, QSize(300, 220));
    EXPECT_EQ(check, app::twipsRect(120, 2905, 4215, 375));
    EXPECT_EQ(checkBackground, app::designWhite());
    EXPECT_EQ(splash.Line3->twipsPoints(), QLine(4490, 0, 4490, 10000));
    EXPECT_EQ(splash.windowTitle(), "Vellamond");
    EXPECT_FALSE(splash.isVisible());
    EXPECT_GE(elapsed, 400);  // the developer's 0.4 seconds
    // CPU time below a quarter of wall-clock time shows that the wait sleeps instead of looping.
    EXPECT_LT(cpu, elapsed / 4) << "the wait keeps the processor busy";
}

TEST_F(SplashTest, SkippedWhenTheUserAskedNotToSeeIt) {
    testsupport::writePicture(pictureFolder() + "/picture.png", 30, 20);
    // Any stored value other than "0" skips the splash, without even looking for a picture; "0"
    // shows it exactly once.
    for (const char* value : {"1", "2", "-1"}) {
        world.settings.write(app::kShowAgain, value);
        showAndLook();
        EXPECT_EQ(counter.shows, 0) << value;
        EXPECT_LT(elapsed, 100) << value;
        EXPECT_TRUE(world.existenceTests.empty()) << "the picture folder is not even searched";
    }
    world.settings.write(app::kShowAgain, "0");
    showAndLook();
    EXPECT_EQ(counter.shows, 1);
}

// A missing folder, a subfolder, a hidden file and a text file each count as no picture; the show
// counter stays 0 and each call returns quickly.
TEST_F(SplashTest, NothingToShowWithoutAnOrdinaryPictureFile) {
    showAndLook();  // no folder

    QDir().mkpath(pictureFolder() + "/sub");
    testsupport::writePicture(pictureFolder() + "/.hidden.png", 30, 20);
    showAndLook();  // only a folder and a hidden file

    testsupport::writeFile(pictureFolder() + "/notes.txt", "not a picture");
    showAndLook();
    EXPECT_EQ(counter.shows, 0);
    EXPECT_LT(elapsed, 100);
}

// The INI file is read through `QSettings` directly, which shows that the tick reaches disk at
// once; a second click stores "0" again. Clicking at x = 8 lands on the box itself.
TEST_F(SplashTest, TickingTheBoxIsStoredAtOnce) {
    testsupport::writePicture(pictureFolder() + "/picture.png", 300, 200);
    QString afterTick;
    QString afterUntick;
    showAndLook([&] {
        QTest::mouseClick(splash.Check1, Qt::LeftButton, {}, QPoint(8, splash.Check1->height() / 2));
        afterTick =
            QSettings(app::SettingsStore::fileName(), QSettings::IniFormat).value("Vellamond/ShowAgain").toString();
        QTest::mouseClick(splash.Check1, Qt::LeftButton, {}, QPoint(8, splash.Check1->height() / 2));
        afterUntick = world.settings.read(app::kShowAgain);
    });
    EXPECT_EQ(afterTick, "1");
    EXPECT_EQ(afterUntick, "0");
}

}  // namespace
