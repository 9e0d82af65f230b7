/*
 * Builds the database selection screen and keeps its four entry boxes in step with the settings
 * store: Form_Load restores them and each edit writes its box back at once. The table selection
 * screen and the splash are created on first use and kept for the screen's lifetime. When both
 * restored files exist, Form_Load presses "Next >" itself; that hides this screen and sets
 * replacedByTables_, so Start then leaves it hidden. The mouse-move handlers set the custom
 * pointer over the buttons and the default pointer over frames and text boxes.
 */
#include "screens/select_db/form1.h"

#include "app/controls/fonts.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "app/settings_store.h"
#include "app/window_helpers.h"
#include "screens/append/form2.h"
#include "screens/splash/splash.h"

namespace screens {

namespace {

// A caption placed at `where` inside `parent` on the design white background; the Qt parent owns
// it.
QLabel* label(const QString& caption, QWidget* parent, const QRect& where) {
    auto* result = new QLabel(caption, parent);
    result->setGeometry(where);
    app::setBackColor(result, app::designWhite());
    return result;
}

// Like label, but without a background colour of its own.
app::TextBox* textBox(QWidget* parent, const QRect& where) {
    auto* result = new app::TextBox(parent);
    result->setGeometry(where);
    return result;
}

}  // namespace

// layOut has to run before connectHandlers: the connections use the widget pointers that layOut
// fills in, and those are uninitialized until then.
Form1::Form1(app::Services& services)
    : MainScreen(services), CommonDialog1(services.commonDialog), SkinFramework1(services.skin) {
    layOut();
    connectHandlers();
}

Form1::~Form1() = default;

void Form1::layOut() {
    // Every rectangle below is given in twips through app::twipsRect, and each control's position
    // is relative to its parent frame or to the form.
    app::MakeFixedWindow(this, 8040, 3525);
    setFont(app::arial(9, false));
    const QFont bold = app::arial(9, true);

    Frame1 = new app::Frame(QStringLiteral("Access Database #1"), this);
    Frame1->setGeometry(app::twipsRect(120, 120, 7800, 1335));
    Label5 = label(QStringLiteral("MDB or ACCDB File:"), Frame1, app::twipsRect(240, 345, 1935, 255));
    Text1 = textBox(Frame1, app::twipsRect(2280, 300, 4575, 345));
    PushButton1 = new app::PushButton(QStringLiteral("..."), Frame1);
    PushButton1->setGeometry(app::twipsRect(6960, 300, 570, 345));
    lblPassword = label(QStringLiteral("Password (if required):"), Frame1, app::twipsRect(240, 840, 1950, 225));
    Text2 = textBox(Frame1, app::twipsRect(2280, 800, 5265, 345));

    Frame2 = new app::Frame(QStringLiteral("Access Database #2 (Can be the same file as Database #1)"), this);
    Frame2->setGeometry(app::twipsRect(120, 1560, 7800, 1335));
    Label1 = label(QStringLiteral("MDB or ACCDB File:"), Frame2, app::twipsRect(240, 345, 1935, 255));
    Text3 = textBox(Frame2, app::twipsRect(2280, 300, 4575, 345));
    PushButton3 = new app::PushButton(QStringLiteral("..."), Frame2);
    PushButton3->setGeometry(app::twipsRect(6960, 300, 570, 345));
    Label2 = label(QStringLiteral("Password (if required):"), Frame2, app::twipsRect(240, 840, 1950, 225));
    Text4 = textBox(Frame2, app::twipsRect(2280, 800, 5265, 345));

    PushButton2 = new app::PushButton(QStringLiteral("Next >"), this);
    PushButton2->setGeometry(app::twipsRect(4080, 3020, 3840, 405));
    PushButton4 = new app::PushButton(QStringLiteral("Load Sample/Example Database"), this);
    PushButton4->setGeometry(app::twipsRect(120, 3020, 3840, 405));

    // Only the frames, labels and text boxes are bold; the buttons keep the form's regular Arial
    // 9.
    for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Frame2, Label5, lblPassword, Label1, Label2, Text1, Text2,
                                                      Text3, Text4})
        w->setFont(bold);
    for (app::Frame* frame : {Frame1, Frame2}) app::setBackColor(frame, app::designWhite());
    // Password boxes echo stars and take no input method, as the controls test checks.
    Text2->makePasswordBox();
    Text4->makePasswordBox();

    // The tab order runs down database #1, then database #2, then "Next >" and the sample button.
    setTabOrder(Text1, PushButton1);
    setTabOrder(PushButton1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, PushButton3);
    setTabOrder(PushButton3, Text4);
    setTabOrder(Text4, PushButton2);
    setTabOrder(PushButton2, PushButton4);
    Text1->setFocus();
    app::FitCaptions(this);
    app::KeepMouseMovesToEachControl(this);
}

void Form1::connectHandlers() {
    connect(PushButton1, &app::PushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &app::PushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &app::PushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &app::PushButton::clicked, this, &Form1::PushButton4_Click);

    connect(Text1, &app::TextBox::textChanged, this, &Form1::Text1_Change);
    connect(Text2, &app::TextBox::textChanged, this, &Form1::Text2_Change);
    connect(Text3, &app::TextBox::textChanged, this, &Form1::Text3_Change);
    connect(Text4, &app::TextBox::textChanged, this, &Form1::Text4_Change);
    connect(Text1, &app::TextBox::gotFocus, this, &Form1::Text1_GotFocus);
    connect(Text2, &app::TextBox::gotFocus, this, &Form1::Text2_GotFocus);
    connect(Text3, &app::TextBox::gotFocus, this, &Form1::Text3_GotFocus);
    connect(Text4, &app::TextBox::gotFocus, this, &Form1::Text4_GotFocus);

    connect(PushButton1, &app::PushButton::mouseMoved, this, &Form1::PushButton1_MouseMove);
    connect(PushButton2, &app::PushButton::mouseMoved, this, &Form1::PushButton2_MouseMove);
    connect(PushButton3, &app::PushButton::mouseMoved, this, &Form1::PushButton3_MouseMove);
    connect(PushButton4, &app::PushButton::mouseMoved, this, &Form1::PushButton4_MouseMove);
    connect(Frame1, &app::Frame::mouseMoved, this, &Form1::Frame1_MouseMove);
    connect(Frame2, &app::Frame::mouseMoved, this, &Form1::Frame2_MouseMove);
    connect(Text1, &app::TextBox::mouseMoved, this, &Form1::Text1_MouseMove);
    connect(Text2, &app::TextBox::mouseMoved, this, &Form1::Text2_MouseMove);
    connect(Text3, &app::TextBox::mouseMoved, this, &Form1::Text3_MouseMove);
    connect(Text4, &app::TextBox::mouseMoved, this, &Form1::Text4_MouseMove);
}

// Form_Load may call PushButton2_Click, which hides this screen and shows the table screen;
// showing the form unconditionally here would put the selection screen back over it.
void Form1::Start() {
    Form_Load();
    if (!replacedByTables_) show();
}

void Form1::Form_Load() {
    // SplashShow near the end blocks while the splash is up, so the entries are restored only
    // after the splash has gone.
    app::ApplySkin(this, SkinFramework1, services_.applicationFolder);
    app::CenterForm(this);
    app::MaybeShowHomePage(services_.homePage, services_.homePageAddress, services_.draw());
    setWindowTitle(app::kApplicationTitle);
    setWindowIcon(app::ApplicationIcon());
    splash().SplashShow();

    // The hand pointer is loaded only when its file exists; without it the custom pointer stays
    // the arrow.
    const QString hand = app::sideFile(services_.applicationFolder, app::kHandPointerFile);
    if (fileExists(hand)) pointer_.setIcon(app::LoadCursorFile(hand));

    app::SettingsStore& settings = services_.settings;
    // connectHandlers has already run, so each setText here also fires the matching Text*_Change,
    // which writes the value just read back to the settings.
    Text1->setText(settings.read(app::kAccessMDBFile));
    Text2->setText(settings.read(app::kAccessPassword));
    Text3->setText(settings.read(app::kAccessMDBFile2));
    Text4->setText(settings.read(app::kAccessPassword2));

    // The automatic "Next >" runs only when both files exist; a missing or empty name leaves the
    // screen for the user to correct.
    if (fileExists(Text1->text()) && fileExists(Text3->text())) PushButton2_Click();

    // This check runs after the possible automatic "Next >", so its message can appear over the
    // table screen.
    app::CheckAccessInstalled(services_.messages, services_.accessEngineAvailable);
}

// The table screen is built and loaded once, with a reference back to this screen; every later
// call returns the same object.
Form2& Form1::form2() {
    if (!form2_) {
        form2_ = std::make_unique<Form2>(services_, *this);
        form2_->Form_Load();
    }
    return *form2_;
}

Splash& Form1::splash() {
    if (!splash_) splash_ = std::make_unique<Splash>(services_);
    return *splash_;
}

// A snapshot converted with toStdString, so each box is passed on as UTF-8 bytes.
DatabaseEntries Form1::entries() const {
    return {Text1->text().toStdString(), Text2->text().toStdString(), Text3->text().toStdString(),
            Text4->text().toStdString()};
}

// The existence check goes through services_.fileExists with the path as UTF-8.
bool Form1::fileExists(const QString& path) const { return services_.fileExists(path.toStdString()); }

// The message box used by the table listing: the application title and no icon.
void Form1::showListingMessage(const std::string& text) {
    services_.messages.show(QString::fromStdString(text), app::kApplicationTitle, app::MessageIcon::None);
}

// Each edit is saved at once, so the next start shows what was last typed; the keyring test shows
// Text2 ending up in the keyring and not in the settings file.
void Form1::Text1_Change() { services_.settings.write(app::kAccessMDBFile, Text1->text()); }
void Form1::Text2_Change() { services_.settings.write(app::kAccessPassword, Text2->text()); }
void Form1::Text3_Change() { services_.settings.write(app::kAccessMDBFile2, Text3->text()); }
void Form1::Text4_Change() { services_.settings.write(app::kAccessPassword2, Text4->text()); }

// Selecting the whole text on focus lets a new entry replace the old one in a single typing.
void Form1::Text1_GotFocus() { Text1->selectAll(); }
void Form1::Text2_GotFocus() { Text2->selectAll(); }
void Form1::Text3_GotFocus() { Text3->selectAll(); }
void Form1::Text4_GotFocus() { Text4->selectAll(); }

// The custom pointer is the hand when its file was loaded and the arrow otherwise; an hourglass
// that is set stays through these moves.
void Form1::PushButton1_MouseMove() { pointer_.moveOver(app::kCustomPointer); }
void Form1::PushButton2_MouseMove() { pointer_.moveOver(app::kCustomPointer); }
void Form1::PushButton3_MouseMove() { pointer_.moveOver(app::kCustomPointer); }
void Form1::PushButton4_MouseMove() { pointer_.moveOver(app::kCustomPointer); }
// The default pointer gives each control its own pointer again, for example the I-beam over a text
// box.
void Form1::Frame1_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form1::Frame2_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form1::Text1_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form1::Text2_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form1::Text3_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }
void Form1::Text4_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }

}  // namespace screens
