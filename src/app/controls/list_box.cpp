/*
 * A single-selection list that inserts each entry at its sorted place by binary search. It also
 * reports mouse moves that arrive over its items.
 */
#include "app/controls/list_box.h"

#include <QEvent>

#include "app/window_helpers.h"

namespace app {

namespace {

bool comesBefore(const QString& a, const QString& b) {
    // Compares without case first and uses case only to break ties. So "Apple" comes before
    // "apple", because 'A' sorts below 'a', and both come before "banana".
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.compare(b, Qt::CaseSensitive) < 0;
}

}  // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, designWhite());
    setPalette(palette);
}

void ListBox::addItem(const QString& text) {
    int low = 0;
    int high = count();
    // Searches for the first entry that the new text comes before. With [a, b, d] and "c", the
    // first middle is b (low becomes 2) and the next is d (high becomes 2), so "c" goes in at 2.
    // Duplicates go after their equals.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (comesBefore(text, item(middle)->text())) high = middle;
        else low = middle + 1;
    }
    insertItem(low, text);
}

int ListBox::listCount() const { return count(); }

int ListBox::listIndex() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // Reads the selection rather than the current row, so a row that has focus but no selection
    // counts as -1.
    return selected.isEmpty() ? -1 : row(selected.first());
}

void ListBox::setListIndex(int index) {
    // Any negative index clears the selection. A valid index becomes the current row, which single
    // selection also selects.
    if (index < 0) {
        clearSelection();
        return;
    }
    setCurrentRow(index);
}

bool ListBox::viewportEvent(QEvent* event) {
    // Moves over the items arrive at the viewport rather than at the list itself, which is why the
    // viewport tracks the mouse too.
    if (event->type() == QEvent::MouseMove) emit mouseMoved();
    return QListWidget::viewportEvent(event);
}

}  // namespace app
