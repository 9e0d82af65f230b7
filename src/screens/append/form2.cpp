/*
 * Builds the table selection window and connects its buttons and mouse moves to the slots.
 * Controls are placed in twips; each list sits inside its frame and the radio buttons inside
 * Frame3, so their positions are relative to that parent. Form_Load sets the colours, icon,
 * position, pointer and title before the window is first shown. PushButton5_Click goes back to
 * Form1 through numbered statements, and the mouse move slots switch the pointer between the
 * custom and default shapes.
 */
#include "screens/append/form2.h"

#include "app/controls/fonts.h"
#include "app/dialogs.h"
#include "app/numbered_statements.h"
#include "app/services.h"
#include "app/window_helpers.h"
#include "screens/select_db/form1.h"

namespace screens {

namespace {

// Passed with the message sink to NumberedStatements for the steps of the switch handler.
constexpr char kSwitchSource[] = "in Vellamond11/7/2013.Form2.PushButton5_Click ";

// The parent widget takes ownership of the button; the white back colour matches the frames.
QRadioButton* option(const QString& caption, QWidget* parent) {
    auto* button = new QRadioButton(caption, parent);
    app::setBackColor(button, app::designWhite());
    return button;
}

}  // namespace

Form2::Form2(app::Services& services, Form1& form1) : MainScreen(services), form1_(form1) {
    // A fixed window of 9240 by 4020 twips.
    app::MakeFixedWindow(this, 9240, 4020);
    setFont(app::arial(9, true));

    Frame1 = new app::Frame(QStringLiteral("Access Database #1 - Select Table"), this);
    Frame1->setGeometry(app::twipsRect(120, 120, 4440, 1935));
    List1 = new app::ListBox(Frame1);
    List1->setGeometry(app::twipsRect(240, 300, 3930, 1410));
    Frame2 = new app::Frame(QStringLiteral("Access Database #2 - Select Table"), this);
    Frame2->setGeometry(app::twipsRect(4680, 120, 4440, 1935));
    List2 = new app::ListBox(Frame2);
    List2->setGeometry(app::twipsRect(240, 300, 3930, 1410));
    Frame3 = new app::Frame(QStringLiteral("If Separate Access Files.."), this);
    Frame3->setGeometry(app::twipsRect(120, 2140, 9000, 735));
    Option1 = option(QStringLiteral("Append to Table in Database #1"), Frame3);
    Option1->setGeometry(app::twipsRect(240, 300, 3015, 255));
    // Checked at start, so the default direction appends into the table of database #1.
    Option1->setChecked(true);
    Option2 = option(QStringLiteral("Append to Table in Database #2"), Frame3);
    Option2->setGeometry(app::twipsRect(3960, 300, 2965, 255));
    ProgressBar1 = new app::ProgressBar(this);
    ProgressBar1->setGeometry(app::twipsRect(120, 3550, 9000, 405));
    PushButton2 = new app::PushButton(QStringLiteral("Start Appending"), this);
    PushButton2->setGeometry(app::twipsRect(120, 3020, 5640, 405));
    PushButton5 = new app::PushButton(QStringLiteral("Switch Access Database"), this);
    PushButton5->setGeometry(app::twipsRect(5880, 3020, 3240, 405));
    for (app::Frame* frame : {Frame1, Frame2, Frame3}) app::setBackColor(frame, app::designWhite());

    // Tab runs through the two lists, the two options and then the two buttons.
    setTabOrder(List1, List2);
    setTabOrder(List2, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, PushButton2);
    setTabOrder(PushButton2, PushButton5);
    // Run after every caption has been set, so each control is sized to its final text.
    app::FitCaptions(this);
    app::KeepMouseMovesToEachControl(this);

    connect(PushButton2, &app::PushButton::clicked, this, &Form2::PushButton2_Click);
    connect(PushButton5, &app::PushButton::clicked, this, &Form2::PushButton5_Click);
    connect(PushButton2, &app::PushButton::mouseMoved, this, &Form2::PushButton2_MouseMove);
    connect(PushButton5, &app::PushButton::mouseMoved, this, &Form2::PushButton5_MouseMove);
    connect(Frame1, &app::Frame::mouseMoved, this, &Form2::Frame1_MouseMove);
    connect(Frame2, &app::Frame::mouseMoved, this, &Form2::Frame2_MouseMove);
    connect(Frame3, &app::Frame::mouseMoved, this, &Form2::Frame3_MouseMove);
    connect(List1, &app::ListBox::mouseMoved, this, &Form2::List1_MouseMove);
}

void Form2::Form_Load() {
    app::ApplyClassicColors(this);
    setWindowIcon(app::ApplicationIcon());
    app::CenterForm(this);
    const QString hand = app::sideFile(services_.applicationFolder, app::kHandPointerFile);
    // The hand pointer is loaded only when its file exists beside the application; otherwise
    // pointer_ keeps its icon.
    if (services_.fileExists(hand.toStdString())) pointer_.setIcon(app::LoadCursorFile(hand));
    setWindowTitle(app::kApplicationTitle);
}

// Form1 is shown (step 100) before this window is hidden (step 102).
void Form2::PushButton5_Click() {
    app::NumberedStatements statements(services_.messages, kSwitchSource);
    statements.step(100, [&] { form1_.show(); });
    statements.step(102, [&] { hide(); });
}

// The two buttons get the custom pointer; the frames and List1 restore the default.
void Form2::PushButton2_MouseMove() { pointer_.moveOver(app::kCustomPointer); }
void Form2::PushButton5_MouseMove() { pointer_.moveOver(app::kCustomPointer); }
void Form2::Frame1_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form2::Frame2_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form2::Frame3_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form2::List1_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }

}  // namespace screens
