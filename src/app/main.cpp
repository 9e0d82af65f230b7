// Vellamond: appends every row of one Access table to another.
#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <exception>
#include <memory>
#include <optional>

#include "app/appearance.h"
#include "app/application.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "app/settings_store.h"
#include "db/table_catalog.h"
#include "jet/storage/memory_budget.h"
#include "screens/select_db/form1.h"

int main(int argc, char* argv[]) {
    jet::keepFreedMemoryForReuse();
    const std::unique_ptr<QApplication> application = app::OpenApplication(argc, argv);
    // The program ends when either main screen is closed, not when the last
    // window happens to be hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::unique_ptr<app::SecretStore> keyring = app::desktopKeyring();
    app::SettingsStore settings(keyring.get());
    settings.moveSecretsToKeyring();
    app::QtMessageBoxes messages;
    app::QtCommonDialog commonDialog;
    app::DesktopHomePageOpener homePage;
    app::ImmediateProgramEnd programEnd(messages);
    app::SkinFramework skin;
    const app::ApplicationFolder folder = app::applicationFolder();
    app::Services services{settings,
                           messages,
                           commonDialog,
                           homePage,
                           programEnd,
                           skin,
                           folder.path,
                           app::HomePageAddress(),
                           app::InDevelopmentEnvironment(folder),
                           app::drawFromClock,
                           app::BuiltInEngineAvailable,
                           db::ListTables,
                           db::FileExists,
                           [folder] {
                               return app::sampleDatabase(
                                   folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
                           }};

    screens::Form1 form1(services);
    try {
        form1.Start();
    } catch (const std::exception& e) {
        // The start-up has no handling of its own: say what stopped it
        // rather than leave a half-prepared window.
        if (std::optional<QString> failure = app::SavePendingRows())
            QMessageBox::critical(nullptr, app::kApplicationTitle, *failure);
        QMessageBox::critical(nullptr, app::kApplicationTitle, QString::fromUtf8(e.what()));
        return 1;
    }
    return QApplication::exec();
}
