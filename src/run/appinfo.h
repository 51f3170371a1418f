#pragma once

// The program's name and version, as the build's project gives them: one place for every
// title, text and option that shows them.

#include <QString>

namespace appinfo {

// The name in window and message box titles.
QString name();
// The name of the command, as a terminal user types it.
QString commandName();
QString version();

} // namespace appinfo
