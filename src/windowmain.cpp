#include "windowmain.h"

#include "mainwindow/mainwindow.h"
#include "platform/filesystem.h"
#include "platform/registry.h"
#include "run/appinfo.h"
#include "run/runjournal.h"
#include "settings/settingsstore.h"
#include "startup/appicon.h"
#include "startup/splashscreen.h"
#include "startup/launcharguments.h"
#include "startup/singleinstance.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

// Settings are written in the background; one that never reached the disk is told once, as
// the program ends, rather than lost without a word.
int endWith(const SettingsStore &store, int code)
{
    const QString failure = store.writeFailure();
    if (!failure.isEmpty())
        std::fprintf(stderr, "quillet: could not save the settings: %s\n", failure.toLocal8Bit().constData());
    return code;
}

} // namespace

int quilletWindowMain(int argc, char *argv[])
{
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const LaunchDecision launch = decideLaunch(arguments);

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
    std::unique_ptr<MainWindow> mainWindow;

    // The splash destroys itself when it closes.
    auto *splash = new SplashScreen(
        store, [&instanceLock] { return instanceLock.claim(); },
        [&]() -> QWidget * {
            mainWindow = std::make_unique<MainWindow>(store, *fileSystem, ChooseFolderFn(), MessageBoxFn(),
                                                              &journal);
            // A folder the program was started with comes in as a drop on the From box does.
            if (!launch.fromPath.isEmpty())
                mainWindow->openFolder(MainWindow::Side::From, launch.fromPath);
            if (!launch.unopenedPath.isEmpty())
                mainWindow->tellFolderNotOpened(launch.unopenedPath, launch.unopenedReason);
            return mainWindow.get();
        });
    if (!splash->start()) {
        delete splash;
        return endWith(store, 0);
    }
    const int code = app.exec();
    mainWindow.reset();
    return endWith(store, code);
}
