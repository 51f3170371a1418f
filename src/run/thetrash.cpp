#include "thetrash.h"

#include "platform/filesystem.h"

bool SendToTrash(platform::FileSystem &fileSystem, const std::string &path, const platform::FileIdentity *expected,
                 std::string *trashedAs)
{
    return fileSystem.moveToTrash(path, expected, trashedAs);
}
