#include "windowmain.h"

#include "mainwindow/frmrenamingutility.h"
#include "platform/filesystem.h"
#include "platform/registry.h"
#include "run/appinfo.h"
#include "run/runjournal.h"
#include "settings/settingsstore.h"
#include "startup/appicon.h"
#include "startup/frmsplash.h"
#include "startup/singleinstance.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

int quilletWindowMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(appinfo::name());
    QApplication::setApplicationVersion(appinfo::version());
    QApplication::setDesktopFileName(QStringLiteral("org.example.Quillet"));
    QApplication::setWindowIcon(applicationIcon());

    // Making these touches nothing on disk; the splash decides whether this copy runs
    // before the store is used.
    const std::unique_ptr<platform::Registry> registry =
        platform::makeUserRegistry(userRegistryFolder().toStdString());
    SettingsStore store(*registry, [](const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, appinfo::name(), text, QMessageBox::Ok);
        box.exec();
    });
    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    RunJournal journal(RunJournal::defaultFolder());
    SingleInstanceLock instanceLock;
    std::unique_ptr<frmRenamingUtility> mainWindow;

    // The splash destroys itself when it closes.
    auto *splash = new frmSplash(
        store, [&instanceLock] { return instanceLock.claim(); },
        [&]() -> QWidget * {
            mainWindow = std::make_unique<frmRenamingUtility>(store, *fileSystem, ChooseFolderFn(), MessageBoxFn(),
                                                              &journal);
            return mainWindow.get();
        });
    if (!splash->Form_Load()) {
        delete splash;
        return 0;
    }
    return app.exec();
}
