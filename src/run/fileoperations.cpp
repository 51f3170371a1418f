#include "fileoperations.h"

#include "trimspaces.h"

bool FileExists(platform::FileSystem &fileSystem, const QString &sFileName)
{
    return FileExists(fileSystem, sFileName.toStdString());
}

bool FileExists(platform::FileSystem &fileSystem, const std::string &sFileName)
{
    const std::string name = TrimSpaces(sFileName);
    if (name.empty())
        return false; // names no file; an empty path must not stand for the current folder
    return fileSystem.anyFileMatches(name);
}

platform::CopyOutcome CopyAFile(platform::FileSystem &fileSystem, const std::string &StartName,
                                const std::string &EndName, platform::CopyMode mode,
                                const platform::KeepGoing &keepGoing, const platform::FileIdentity *listed)
{
    const platform::KeepGoing always = [] { return true; };
    return fileSystem.copyFile(StartName, EndName, mode, keepGoing ? keepGoing : always, listed);
}

bool SendToTrash(platform::FileSystem &fileSystem, const std::string &path, const platform::FileIdentity *expected,
                 std::string *trashedAs, std::string *failure)
{
    return fileSystem.moveToTrash(path, expected, trashedAs, failure);
}

bool KillAFile(platform::FileSystem &fileSystem, const std::string &StartName, const platform::FileIdentity *expected,
               bool *moved, std::string *trashedAs, std::string *failure)
{
    const bool wentToTrash = SendToTrash(fileSystem, StartName, expected, trashedAs, failure);
    if (moved)
        *moved = wentToTrash;
    if (wentToTrash || !expected)
        return true;
    // A file that cannot go to the trash, or that is gone, stays where it is and the run goes
    // on; one that was put in the copied file's place is another matter.
    std::uint32_t attributes = 0;
    platform::FileIdentity now;
    return !fileSystem.readAttributes(StartName, attributes, &now) || now == *expected;
}
