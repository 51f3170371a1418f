#include "fileoperations.h"

#include "trimspaces.h"

bool fileExists(platform::FileSystem &fileSystem, const QString &fileName)
{
    return fileExists(fileSystem, fileName.toStdString());
}

bool fileExists(platform::FileSystem &fileSystem, const std::string &fileName)
{
    const std::string name = trimSpaces(fileName);
    if (name.empty())
        return false; // names no file; an empty path must not stand for the current folder
    return fileSystem.anyFileMatches(name);
}

platform::CopyOutcome copyOneFile(platform::FileSystem &fileSystem, const std::string &from,
                                  const std::string &to, platform::CopyMode mode,
                                  const platform::KeepGoing &keepGoing, const platform::FileIdentity *listed)
{
    const platform::KeepGoing always = [] { return true; };
    return fileSystem.copyFile(from, to, mode, keepGoing ? keepGoing : always, listed);
}

bool sendToTrash(platform::FileSystem &fileSystem, const std::string &path, const platform::FileIdentity *expected,
                 std::string *trashedAs, std::string *failure)
{
    return fileSystem.moveToTrash(path, expected, trashedAs, failure);
}

bool trashOriginal(platform::FileSystem &fileSystem, const std::string &path, const platform::FileIdentity *expected,
                   bool *moved, std::string *trashedAs, std::string *failure)
{
    const bool wentToTrash = sendToTrash(fileSystem, path, expected, trashedAs, failure);
    if (moved)
        *moved = wentToTrash;
    if (wentToTrash || !expected)
        return true;
    // A file that cannot go to the trash, or that is gone, stays where it is and the run goes
    // on; one that was put in the copied file's place is another matter.
    std::uint32_t attributes = 0;
    platform::FileIdentity now;
    return !fileSystem.readAttributes(path, attributes, &now) || now == *expected;
}
