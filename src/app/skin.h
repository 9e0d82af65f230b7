// The optional skin of the database selection screen.
//
// A skin file is a Qt style sheet. The framework is driven through six
// operations, each known by a number; the framework keeps a record of the
// calls made on it.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <vector>

class QWidget;

namespace app {

constexpr char kSkinFile[] = "x/o.cjs";

class SkinFramework : public QObject {
public:
    enum class CallKind { Method, PropertyGet, PropertyPut };
    struct Call {
        int id;
        CallKind kind;
        QVariantList arguments;
        bool operator==(const Call&) const = default;
    };

    // Option bit of applyOptions(): the window handed to applyWindow() takes
    // the sheet.
    static constexpr qint32 kApplyToWindow = 1;

    // 2: reads the sheet; a file that cannot be read is an error.
    void loadSkin(const QString& path, const QString& iniFileName);
    // 1: the option bits.
    qint32 applyOptions();
    void setApplyOptions(qint32 options);
    // 5: screens opened later in the run take the sheet too.
    void setSkinNewWindows(bool on);
    // 10: message boxes and dialogs opened later take the sheet too.
    void setSkinDialogs(bool on);
    // 3: skins a window.
    void applyWindow(QWidget* window);

    const std::vector<Call>& calls() const { return calls_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void skin(QWidget* window) const;

    QString sheet_;
    qint32 options_ = 0;
    bool skinNewWindows_ = false;
    bool skinDialogs_ = false;
    bool watching_ = false;
    std::vector<Call> calls_;
};

// Skins `form` when the skin file is present in the application folder as
// an ordinary file: button-face colours, then the six framework calls.
void ApplySkin(QWidget* form, SkinFramework& skin, const QString& applicationFolder);

}  // namespace app
