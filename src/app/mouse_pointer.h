// The pointer of a screen: 0 the default, 11 the hourglass, 99 the screen's
// own pointer picture (the hand).
#pragma once

#include <QCursor>
#include <QHash>
#include <QString>
#include <optional>

class QWidget;

namespace app {

constexpr int kDefaultPointer = 0;
constexpr int kHourglass = 11;
constexpr int kCustomPointer = 99;

constexpr char kHandPointerFile[] = "HAND-M.CUR";

// One setting for the whole window and its controls: while the hourglass or
// the hand is set it shows over every control; the default gives each
// control back its own pointer (the text cursor over text boxes).
class ScreenPointer {
public:
    explicit ScreenPointer(QWidget* screen);

    int value() const { return value_; }
    void set(int value);

    // The picture of the custom pointer; without one it shows as the arrow.
    void setIcon(std::optional<QCursor> icon);

    // The rule of the pointer handlers: the hourglass stays until whoever
    // set it takes it away.
    void moveOver(int value);

private:
    void apply();

    QWidget* screen_;
    int value_ = kDefaultPointer;
    std::optional<QCursor> icon_;
    QHash<QWidget*, QCursor> ownCursors_;
    bool ownCursorsKnown_ = false;
};

// A cursor file (.cur) with its hot spot; nothing when it cannot be read as
// a picture.
std::optional<QCursor> LoadCursorFile(const QString& path);

}  // namespace app
