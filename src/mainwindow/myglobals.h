#pragma once

#include <QString>

// Program-wide values shared by the main window and the help window.
namespace MyGlobals {
inline QString MyDocsFolder;
inline bool HelpWindowOpened = false;
} // namespace MyGlobals
