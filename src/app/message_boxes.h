// Modal message boxes with a single OK button.
#pragma once

#include <QString>
#include <optional>

namespace app {

// The caption of every box that does not set one of its own.
constexpr char kApplicationTitle[] = "Vellamond";

enum class MessageIcon { None, Exclamation };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns when the user has closed the box. Rows stored before it are
    // put into their files first, so that what the box says is on disk
    // while it is up; rows that could not be saved are reported in a box
    // of their own before it.
    void show(const QString& text, const QString& caption, MessageIcon icon);

protected:
    virtual void display(const QString& text, const QString& caption, MessageIcon icon) = 0;
};

class QtMessageBoxes : public MessageBoxes {
protected:
    void display(const QString& text, const QString& caption, MessageIcon icon) override;
};

// Puts every row stored through the data layer into its file before the
// program waits for the user or ends; the reason, when some could not be.
std::optional<QString> SavePendingRows();

// The texts carry Windows line ends, a lone carriage return among them;
// each of them breaks the line, as the reader of the text expects.
QString displayText(const QString& text);

}  // namespace app
