// The modal dialogs the handlers wait on: message boxes with a single OK
// button and the file-open dialog; both save the stored rows before they open.
#pragma once

#include <QString>
#include <QStringList>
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

// The file-open dialog, used through the properties the handlers set before
// they open it.
class CommonDialog {
public:
    virtual ~CommonDialog() = default;

    QString fileName;
    int flags = 0;
    QString dialogTitle;
    // Pairs of description and pattern, each part ended by a bar:
    // "Databases|*.mdb|All|*.*|".
    QString filter;
    // Where the dialog starts; see startFolder.
    QString initialFolder;

    // Modal. A chosen file's full name lands in `fileName`; cancelling leaves
    // `fileName` as it was and is no failure. When the stored rows cannot be
    // saved, that is thrown as the failure, and no dialog is shown.
    void showOpen();

protected:
    virtual void open() = 0;
};

// Qt's file dialog. The flags ask for a read-only box ticked at the start,
// long names and the modern dialog: Qt's dialog has no read-only box (its
// state was never read back anyway) and always behaves the other two ways.
class QtCommonDialog : public CommonDialog {
protected:
    void open() override;
};

// Where a dialog for the file named `named` starts: the file's folder when
// the file exists, else the user's documents folder, else the home folder.
// Never the program's own folder, which is no place for the user's files.
QString startFolder(const QString& named);

// The filter text as Qt name filters, "description (pattern)", in order.
QStringList nameFilters(const QString& filter);

}  // namespace app
