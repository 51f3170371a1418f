#pragma once

#include <QString>

namespace platform { class FileSystem; }

// True when an ordinary file matches the trimmed name (wildcards honoured). Never fails.
bool FileExists(platform::FileSystem &fileSystem, const QString &sFileName);
