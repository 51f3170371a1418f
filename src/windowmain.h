#pragma once

#include <QtGlobal>

// The program with its windows: the splash, the single-instance lock and the main window,
// until the last window closes. On Linux it lives in a module of its own that the program
// loads only to show them, so that a run in a terminal starts without the window libraries.
extern "C" Q_DECL_EXPORT int quilletWindowMain(int argc, char *argv[]);

// Loads the windows where they live apart and runs them; a message on the standard error
// and 1 when they cannot be loaded.
int runWindow(int argc, char *argv[]);
