// The screens' list box: single selection, kept in alphabetical order,
// raising mouse-move events.
#pragma once

#include <QListWidget>

namespace app {

class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);

    // Puts the text at its alphabetical place: letter case aside, then by
    // case, so "apple" and "Apple" stand together.
    void addItem(const QString& text);
    int listCount() const;
    // The selected entry's index, or -1 when none is selected.
    int listIndex() const;
    void setListIndex(int index);

signals:
    void mouseMoved();

protected:
    bool viewportEvent(QEvent* event) override;
};

}  // namespace app
