#include "cli/commandline.h"
#include "startup/launcharguments.h"
#include "windowmain.h"
#ifdef Q_OS_WIN
#include "platform/windows/console_windows.h"
#endif

#include <QByteArrayList>

int main(int argc, char *argv[])
{
    // The terminal needs no display, and neither the settings nor the single-instance lock
    // of the window. A folder to open and Qt's own options (from a file manager, a desktop
    // or a session manager) are the window's.
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    if (decideLaunch(arguments).mode == LaunchDecision::Mode::Terminal) {
#ifdef Q_OS_WIN
        platform::windows::useStartingConsole();
#endif
        return runCommandLine(argc, argv);
    }
    return runWindow(argc, argv);
}
