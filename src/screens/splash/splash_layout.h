// Where the splash screen puts its parts around a picture, in twips.
#pragma once

#include <QLine>
#include <QRect>
#include <array>

namespace screens {

struct SplashLayout {
    QRect image;                 // Image1: the picture plus a 300 twip strip below it
    QSize window;                // the window: exactly Image1
    QRect check1;                // the check box, 20 twips above the bottom edge
    std::array<QLine, 4> lines;  // Line1 to Line4: left, top, right, bottom border
};

SplashLayout LayoutAroundPicture(int pictureWidth, int pictureHeight);

}  // namespace screens
