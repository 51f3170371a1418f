#include "platform/restore.h"

#include "platform/linux/posixfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void setError(std::string *error, const std::string &what, const std::string &path, int code)
{
    if (error)
        *error = what + " " + path + ": " + std::strerror(code);
}

} // namespace

bool identify(const std::string &path, FileIdentity &identity, bool followLink)
{
    struct stat status;
    if ((followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0)
        return false;
    if (!S_ISREG(status.st_mode) && (followLink || !S_ISLNK(status.st_mode)))
        return false;
    identity = posix::identityOf(status);
    return true;
}

RemoveResult removeIfUnchanged(const std::string &path, const FileIdentity &expected, std::string *error)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return RemoveResult::Gone;
        setError(error, "cannot read", path, errno);
        return RemoveResult::Failed;
    }
    FileIdentity actual;
    if (!S_ISREG(status.st_mode) || !identify(path, actual) || !(actual == expected))
        return RemoveResult::Changed;
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            return RemoveResult::Gone;
        setError(error, "cannot remove", path, errno);
        return RemoveResult::Failed;
    }
    return RemoveResult::Removed;
}

MoveBackResult moveNoReplace(const std::string &from, const std::string &to, std::string *error)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveBackResult::Moved;
    if (errno == EEXIST)
        return MoveBackResult::Taken;
    if (errno != EINVAL && errno != ENOSYS) {
        setError(error, "cannot move back", to, errno);
        return MoveBackResult::Failed;
    }
    // A file system without the no-replace rename still refuses a link onto a taken name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        const int code = errno;
        if (code == EEXIST)
            return MoveBackResult::Taken;
        setError(error, "cannot move back", to, code);
        return MoveBackResult::Failed;
    }
    ::unlink(from.c_str());
    return MoveBackResult::Moved;
}

bool syncFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace platform
