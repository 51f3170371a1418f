#pragma once

#include <QByteArrayList>
#include <QString>

// What a start was asked for. The window takes no options of its own, only paths to
// begin with (as a file manager hands them over: a path, or a file:// address), and Qt's
// options, which Qt takes (a desktop or a session manager passes them: -platform, -style,
// -session ID, ...). Anything else is the terminal's, which sees every argument as typed
// and names what it does not know: an option's value is then never mistaken for one of
// Qt's options.
struct LaunchDecision {
    enum class Mode { Window, Terminal };
    Mode mode = Mode::Window;
    // Window: the path the From box is to take as if it were dropped there (a file means
    // the folder it lies in), absolute and clean; the first of several, as a drop takes
    // the first item. Empty when none was given.
    QString fromPath;
    // Window: the first folder handed over that the window cannot open, as it can be shown,
    // and why, for the window to say; empty when there is none. A folder that a file manager
    // hands over is never refused on a terminal nobody sees.
    QString unopenedPath;
    QString unopenedReason;
};

// arguments: the program's argv, its name first. Relative paths are taken from the
// working folder.
LaunchDecision decideLaunch(const QByteArrayList &arguments);
