// The splash screen: the first picture of the application folder's "Splash"
// folder, shown for a few seconds at start-up unless the user asked not to.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include "app/controls/line.h"
#include "app/services.h"

namespace screens {

class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(app::Services& services);

    // Returns once the splash has been shown and hidden again, or at once
    // when there is nothing to show.
    void SplashShow();

    QLabel* Image1;
    QCheckBox* Check1;
    app::Line* Line1;
    app::Line* Line2;
    app::Line* Line3;
    app::Line* Line4;

public slots:
    void Check1_Click();

private:
    // Waits while the program's windows go on handling their events.
    void WaitSeconds(double seconds);

    app::Services& services_;
};

}  // namespace screens
