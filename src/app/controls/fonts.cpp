/*
 * Builds an Arial font at a possibly fractional point size, bold or not.
 */
#include "app/controls/fonts.h"

namespace app {

QFont arial(double pointSize, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace app
