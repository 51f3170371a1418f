#include "platform/restore.h"

#include "platform/linux/posixfile.h"

#include <cerrno>
#include <cstring>
#include <string>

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

// Across file systems (an original the trash took by a copy): a whole copy appears at to,
// flushed to the disk, and only then is from removed. A link is made anew.
MoveBackResult copyBack(const std::string &from, const std::string &to, std::string *error)
{
    struct stat status;
    if (::lstat(from.c_str(), &status) != 0) {
        setError(error, "cannot read", from, errno);
        return MoveBackResult::Failed;
    }
    const auto slash = to.rfind('/');
    const std::string folderText = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const posix::Descriptor folder(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        setError(error, "cannot move back", to, errno);
        return MoveBackResult::Failed;
    }
    const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
    if (S_ISLNK(status.st_mode)) {
        std::string target(std::size_t(status.st_size) + 1, '\0');
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) != std::size_t(status.st_size)) {
            setError(error, "cannot read", from, length < 0 ? errno : EIO);
            return MoveBackResult::Failed;
        }
        target.resize(std::size_t(length));
        if (::symlinkat(target.c_str(), folder.get(), name.c_str()) != 0) {
            if (errno == EEXIST)
                return MoveBackResult::Taken;
            setError(error, "cannot move back", to, errno);
            return MoveBackResult::Failed;
        }
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        ::utimensat(folder.get(), name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    } else if (S_ISREG(status.st_mode)) {
        const posix::Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened;
        if (source.get() < 0 || ::fstat(source.get(), &opened) != 0 || opened.st_ino != status.st_ino) {
            setError(error, "cannot read", from, source.get() < 0 ? errno : EAGAIN);
            return MoveBackResult::Failed;
        }
        // Unnamed until it is whole, then given its name only where none is taken.
        posix::Descriptor copy(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        int code = 0;
        if (copy.get() < 0 || !posix::copyWhole(source.get(), copy.get(), opened, code)) {
            setError(error, "cannot move back", to, copy.get() < 0 ? errno : code);
            return MoveBackResult::Failed;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
        if (::linkat(copy.get(), "", folder.get(), name.c_str(), AT_EMPTY_PATH) != 0
            && (errno == EEXIST
                || ::linkat(AT_FDCWD, self.c_str(), folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) != 0)) {
            if (errno == EEXIST)
                return MoveBackResult::Taken;
            setError(error, "cannot move back", to, errno);
            return MoveBackResult::Failed;
        }
    } else {
        setError(error, "cannot move back", from, EINVAL);
        return MoveBackResult::Failed;
    }
    ::fsync(folder.get());
    ::unlink(from.c_str());
    return MoveBackResult::Moved;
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
    if (errno == EXDEV)
        return copyBack(from, to, error);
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
