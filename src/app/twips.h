// The screens are laid out in twips, the unit they were designed in.
#pragma once

#include <QRect>

namespace app {

// 1440 twips to the inch, 15 to a pixel at 96 dots per inch. Qt's
// device-independent pixels are such 96 DPI pixels, and Qt scales them for
// the screen it draws on.
constexpr int kTwipsPerPixel = 15;

int pixels(double twips);
int twips(int pixels);
QRect twipsRect(int left, int top, int width, int height);

}  // namespace app
