/*
 * Converts between twips and pixels at 15 to one, rounding to the nearest pixel: 1440 twips give
 * 96.
 */
#include "app/twips.h"

#include <cmath>

namespace app {

int pixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

int twips(int pixels) { return pixels * kTwipsPerPixel; }

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

}  // namespace app
