#include "thetrash.h"

#include "platform/filesystem.h"

bool SendToTrash(platform::FileSystem &fileSystem, const std::string &path)
{
    return fileSystem.moveToTrash(path);
}
