#pragma once

#include <string>

namespace platform { class FileSystem; }

// Moves one file to the desktop trash, from where the desktop can restore it. True when
// it went there.
bool SendToTrash(platform::FileSystem &fileSystem, const std::string &path);
