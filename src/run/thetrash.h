#pragma once

#include <string>

namespace platform {
class FileSystem;
struct FileIdentity;
}

// Moves one file to the desktop trash, from where the desktop can restore it; with expected
// given, only while it is still that file. True when it went there. trashedAs, when given,
// receives where it went if the trash tells.
bool SendToTrash(platform::FileSystem &fileSystem, const std::string &path,
                 const platform::FileIdentity *expected = nullptr, std::string *trashedAs = nullptr);
