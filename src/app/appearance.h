// What a screen looks like beyond its layout: the pointer over it and the
// optional skin of the database selection screen.
#pragma once

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class QWidget;

namespace app {

// The pointer values: the default, the hourglass, the screen's own picture
// (the hand).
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

// A skin file is a Qt style sheet.
constexpr char kSkinFile[] = "x/o.cjs";

class SkinFramework : public QObject {
public:
    // Option bit of applyOptions(): the window handed to applyWindow() takes
    // the sheet.
    static constexpr qint32 kApplyToWindow = 1;

    // Reads the sheet; a file that cannot be read is an error.
    void loadSkin(const QString& path);
    // The option bits.
    qint32 applyOptions() const;
    void setApplyOptions(qint32 options);
    // Screens opened later in the run take the sheet too.
    void setSkinNewWindows(bool on);
    // Message boxes and dialogs opened later take the sheet too.
    void setSkinDialogs(bool on);
    // Skins a window.
    void applyWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void skin(QWidget* window) const;

    QString sheet_;
    qint32 options_ = 0;
    bool skinNewWindows_ = false;
    bool skinDialogs_ = false;
    bool watching_ = false;
};

// Skins `form` when the skin file is present in the application folder as
// an ordinary file: button-face colours, then the sheet, on this window and
// on every window and dialog opened after it.
void ApplySkin(QWidget* form, SkinFramework& skin, const QString& applicationFolder);

}  // namespace app
