// Modal message boxes with a single OK button.
#pragma once

#include <QString>

namespace app {

// The caption of every box that does not set one of its own.
constexpr char kApplicationTitle[] = "Vellamond";

enum class MessageIcon { None, Exclamation };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns when the user has closed the box.
    virtual void show(const QString& text, const QString& caption, MessageIcon icon) = 0;
};

class QtMessageBoxes : public MessageBoxes {
public:
    void show(const QString& text, const QString& caption, MessageIcon icon) override;
};

// The texts carry Windows line ends, a lone carriage return among them;
// each of them breaks the line, as the reader of the text expects.
QString displayText(const QString& text);

}  // namespace app
