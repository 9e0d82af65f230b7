// The maker's home page, opened at about one start in a hundred.
#pragma once

#include <QString>
#include <functional>

namespace app {

class HomePageOpener {
public:
    virtual ~HomePageOpener() = default;
    // Hands the address to the desktop's default browser; does not wait.
    virtual void open(const QString& address) = 0;
};

class DesktopHomePageOpener : public HomePageOpener {
public:
    void open(const QString& address) override;
};

// `draw` is uniform in [0, 1): the draw that gives 7 of 1 to 100 opens the
// page. An empty address opens nothing.
void MaybeShowHomePage(HomePageOpener& opener, const QString& address, double draw);

// A uniform draw in [0, 1) from a generator seeded from the time of day on
// first use.
double drawFromClock();

}  // namespace app
