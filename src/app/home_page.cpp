/*
 * Opens the home page on one draw in a hundred, the draw coming from a single clock-seeded
 * generator.
 */
#include "app/home_page.h"

#include <QDesktopServices>
#include <QTime>
#include <QUrl>
#include <cmath>
#include <random>

namespace app {

void DesktopHomePageOpener::open(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void MaybeShowHomePage(HomePageOpener& opener, const QString& address, double draw) {
    // Draw 0.06 gives floor(6) + 1 = 7 and opens the page; 0.07 gives 8, and 0.999 gives 100.
    const int n = static_cast<int>(std::floor(draw * 100)) + 1;
    if (n == 7 && !address.isEmpty()) opener.open(address);
}

double drawFromClock() {
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()));
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace app
