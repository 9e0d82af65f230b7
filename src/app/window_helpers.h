// Helpers that every screen shares: layout in twips, colours, placement and
// the side files of the application folder.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;

namespace app {

// The screens are laid out in twips, the unit they were designed in: 1440
// twips to the inch, 15 to a pixel at 96 dots per inch. Qt's
// device-independent pixels are such 96 DPI pixels, and Qt scales them for
// the screen it draws on.
constexpr int kTwipsPerPixel = 15;

int pixels(double twips);
int twips(int pixels);
QRect twipsRect(int left, int top, int width, int height);

// The screens' design background.
QColor designWhite();
// The system's button-face colour, which the classic colours put in place
// of the design white.
QColor buttonFaceColor();

// A widget's background, as the screens' "BackColor".
QColor backColor(const QWidget* widget);
void setBackColor(QWidget* widget, const QColor& colour);

// Centres a window on the primary screen, by its outer size. Windows larger
// than the screen get negative positions: nothing is clamped.
void CenterForm(QWidget* form);

// The form, its frames, labels, option buttons and check boxes take the
// button-face colour; text boxes, lists and push buttons keep theirs.
void ApplyClassicColors(QWidget* form);

// A top-level window with a fixed client size given in twips, a title bar
// with minimize and close buttons but no maximize button, and the design
// white background.
void MakeFixedWindow(QWidget* form, int widthTwips, int heightTwips);

// A side file of the application folder, e.g. sideFile(folder, "HAND-M.CUR").
QString sideFile(const QString& folder, const QString& relativePath);

// Widens each check box, option button and label whose caption its designed
// width cuts, as far as the next control beside it or its container's edge,
// and makes its font smaller where even that is not enough: the designed
// widths were measured with another platform's fonts. Captions are never cut.
void FitCaptions(QWidget* form);

// Each control raises its own mouse moves, the way the screens' pointer
// handlers expect: a move over a control never reaches the control's
// container as well.
void KeepMouseMovesToEachControl(QWidget* form);

}  // namespace app
