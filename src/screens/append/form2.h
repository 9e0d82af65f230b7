// The table selection screen: one table of each database and the direction
// of the append.
#pragma once

#include <QRadioButton>
#include <cstdint>

#include "app/controls/frame.h"
#include "app/controls/list_box.h"
#include "app/controls/progress_bar.h"
#include "app/controls/push_button.h"
#include "app/services.h"
#include "screens/main_screen.h"

namespace app {
class NumberedStatements;
}

namespace screens {

class Form1;

// The bar's value while row `row` of `rowTotal` is copied: the share of the
// rows begun so far, in percent, unrounded. A total of 0 or less (a count
// that failed) gives no meaningful share, so the bar shows full.
double AppendProgress(std::int32_t row, std::int32_t rowTotal);

class Form2 : public MainScreen {
    Q_OBJECT
public:
    // `form1` is the database selection screen: "Switch Access Database"
    // goes back to it, and "Start Appending" opens the databases it names.
    Form2(app::Services& services, Form1& form1);

    // Prepares the window before it is first shown.
    void Form_Load();

    app::Frame* Frame1;
    app::ListBox* List1;
    app::Frame* Frame2;
    app::ListBox* List2;
    app::Frame* Frame3;
    QRadioButton* Option1;
    QRadioButton* Option2;
    app::ProgressBar* ProgressBar1;
    app::PushButton* PushButton2;
    app::PushButton* PushButton5;

public slots:
    void PushButton2_Click();
    void PushButton5_Click();
    void PushButton2_MouseMove();
    void PushButton5_MouseMove();
    void Frame1_MouseMove();
    void Frame2_MouseMove();
    void Frame3_MouseMove();
    void List1_MouseMove();

private:
    struct AppendRun;
    void say(const char* message);
    // The steps of PushButton2_Click: the two tables' recordsets opened by
    // the direction chosen, then every row copied.
    void openConnections(app::NumberedStatements& s, AppendRun& run);
    void openRecordsets(app::NumberedStatements& s, AppendRun& run);
    void appendRows(app::NumberedStatements& s, AppendRun& run);

    Form1& form1_;
};

}  // namespace screens
