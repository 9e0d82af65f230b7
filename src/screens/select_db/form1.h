// The database selection screen, the program's start-up screen: the files
// and passwords of database #1 and #2.
#pragma once

#include <QLabel>
#include <memory>

#include "app/appearance.h"
#include "app/controls/frame.h"
#include "app/controls/push_button.h"
#include "app/controls/text_box.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "screens/connection_builder.h"
#include "screens/main_screen.h"

namespace screens {

class Form2;
class Splash;

class Form1 : public MainScreen {
    Q_OBJECT
public:
    explicit Form1(app::Services& services);
    ~Form1() override;

    // The start-up: runs Form_Load, then shows the screen unless the
    // automatic "Next >" has put the table selection screen in its place.
    void Start();
    void Form_Load();

    // The other screens, each loaded on its first use.
    Form2& form2();
    Splash& splash();

    // The four entry boxes as they stand.
    DatabaseEntries entries() const;

    app::Frame* Frame1;
    QLabel* Label5;
    app::TextBox* Text1;
    app::PushButton* PushButton1;
    QLabel* lblPassword;
    app::TextBox* Text2;
    app::Frame* Frame2;
    QLabel* Label1;
    app::TextBox* Text3;
    app::PushButton* PushButton3;
    QLabel* Label2;
    app::TextBox* Text4;
    app::PushButton* PushButton2;
    app::PushButton* PushButton4;
    app::CommonDialog& CommonDialog1;
    app::SkinFramework& SkinFramework1;

public slots:
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();

    void Text1_Change();
    void Text2_Change();
    void Text3_Change();
    void Text4_Change();
    void Text1_GotFocus();
    void Text2_GotFocus();
    void Text3_GotFocus();
    void Text4_GotFocus();

    void PushButton1_MouseMove();
    void PushButton2_MouseMove();
    void PushButton3_MouseMove();
    void PushButton4_MouseMove();
    void Frame1_MouseMove();
    void Frame2_MouseMove();
    void Text1_MouseMove();
    void Text2_MouseMove();
    void Text3_MouseMove();
    void Text4_MouseMove();

private:
    void layOut();
    void connectHandlers();
    // The browse statements of PushButton1_Click and PushButton3_Click.
    void browse(const QString& errorSource, app::TextBox* target);
    bool fileExists(const QString& path) const;
    void showListingMessage(const std::string& text);

    std::unique_ptr<Form2> form2_;
    std::unique_ptr<Splash> splash_;
    bool replacedByTables_ = false;
};

}  // namespace screens
