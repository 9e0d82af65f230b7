/*
 * Places the splash parts around a picture: the window is the picture plus a 300 twip strip, the
 * check box sits in that strip, and four lines trace the border.
 */
#include "screens/splash/splash_layout.h"

namespace screens {

namespace {

constexpr int kStrip = 300;
constexpr int kCheckLeft = 120;
constexpr int kCheckWidth = 4215;
constexpr int kCheckHeight = 375;
constexpr int kCheckGap = 20;
// Far beyond any window side; the window clips the lines.
constexpr int kFar = 10000;
constexpr int kInset = 10;

}  // namespace

SplashLayout LayoutAroundPicture(int pictureWidth, int pictureHeight) {
    SplashLayout layout;
    layout.image = QRect(0, 0, pictureWidth, pictureHeight + kStrip);
    const int w = layout.image.width();
    const int h = layout.image.height();
    layout.window = QSize(w, h);
    // For a 1215 by 855 picture, h is 1155, so the check box top is 1155 - 375 - 20 = 760.
    layout.check1 = QRect(kCheckLeft, h - kCheckHeight - kCheckGap, kCheckWidth, kCheckHeight);
    layout.lines = {QLine(0, 0, 0, kFar), QLine(0, 0, kFar, 0), QLine(w - kInset, 0, w - kInset, kFar),
                    QLine(0, h - kInset, kFar, h - kInset)};
    return layout;
}

}  // namespace screens
