/*
 * A white line edit that reports focus and mouse moves. It can be turned into a password box that
 * echoes stars and takes no input-method composition.
 */
#include "app/controls/text_box.h"

#include <QProxyStyle>

#include "app/window_helpers.h"

namespace app {

namespace {

class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only the password-character hint is replaced; every other hint goes to the underlying
        // style.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, designWhite());
    setPalette(palette);
}

void TextBox::makePasswordBox() {
    auto* style = new StarPasswordStyle;
    // The widget does not own a style given to setStyle, so parenting it to the box deletes it
    // along with the box.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
    // Turning off input methods keeps typed characters out of composition, where they would
    // otherwise show before echoing as stars.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void TextBox::focusInEvent(QFocusEvent* event) {
    // The base handler runs first, so the box already has focus when the gotFocus handlers run.
    QLineEdit::focusInEvent(event);
    emit gotFocus();
}

void TextBox::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved();
    QLineEdit::mouseMoveEvent(event);
}

}  // namespace app
