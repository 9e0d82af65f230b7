// The file-open dialog of the browse buttons, used through the properties
// the handlers set before they open it.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

class CommonDialog {
public:
    virtual ~CommonDialog() = default;

    QString fileName;
    int flags = 0;
    QString dialogTitle;
    // Pairs of description and pattern, each part ended by a bar:
    // "Databases|*.mdb|All|*.*|".
    QString filter;

    // Modal. A chosen file's full name lands in `fileName`; cancelling leaves
    // `fileName` as it was and is no failure. Rows stored before it are put
    // into their files first; when some cannot be, that is thrown as the
    // failure, and no dialog is shown.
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

// The filter text as Qt name filters, "description (pattern)", in order.
QStringList nameFilters(const QString& filter);

}  // namespace app
