#pragma once

// Giving a file a name without ever replacing what stands there, by the first way the file
// system takes. Shared by the copy of a run, the move into a trash and the undo's copy back.

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

// What a file system answered when asked to give a name without replacing: it has no such
// call, or lets no one use it. Anything else (a full disk, no permission) is an answer about
// this file, not about the file system.
inline bool refusesTheCall(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// The ways one file system (by device) has refused, so that each is asked once.
struct NoReplaceWays {
    bool renameRefused = false;
    bool linkRefused = false;
};

enum class NoReplace { Named, Taken, Failed };

// Moves the entry from (a name in fromFolder) to the name to in toFolder, on one file system,
// never onto anything that stands there: a no-replace rename, else a link (from then goes),
// else, where the file system has neither (FAT and exFAT through FUSE), to made first as an
// empty file, exclusively, that from then replaces while it is still that very file.
// reserved, where given, hears of that empty file once it is made. Failed leaves from where
// it is and error set; the empty file goes again.
inline NoReplace moveNoReplace(int fromFolder, const char *from, int toFolder, const char *to, NoReplaceWays &ways,
                               int &error, const std::function<void(const struct stat &)> &reserved = {})
{
    if (!ways.renameRefused) {
        if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
            return NoReplace::Named;
        if (errno == EEXIST)
            return NoReplace::Taken;
        if (!refusesTheCall(errno)) {
            error = errno;
            return NoReplace::Failed;
        }
        ways.renameRefused = true;
    }
    if (!ways.linkRefused) {
        if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
            ::unlinkat(fromFolder, from, 0);
            return NoReplace::Named;
        }
        if (errno == EEXIST)
            return NoReplace::Taken;
        if (!refusesTheCall(errno)) {
            error = errno;
            return NoReplace::Failed;
        }
        ways.linkRefused = true;
    }

    const int fd = ::openat(toFolder, to, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return NoReplace::Taken;
        error = errno;
        return NoReplace::Failed;
    }
    struct stat made;
    const bool known = ::fstat(fd, &made) == 0;
    error = errno;
    ::close(fd);
    if (!known) {
        ::unlinkat(toFolder, to, 0);
        return NoReplace::Failed;
    }
    if (reserved)
        reserved(made);
    // Only the empty file made a moment ago is replaced: anything put in its place since is
    // someone else's, and stays.
    struct stat there;
    if (::fstatat(toFolder, to, &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(there.st_mode)
        || there.st_dev != made.st_dev || there.st_ino != made.st_ino || there.st_size != 0)
        return NoReplace::Taken;
    if (::renameat(fromFolder, from, toFolder, to) != 0) {
        error = errno;
        if (::fstatat(toFolder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_ino == made.st_ino
            && there.st_size == 0)
            ::unlinkat(toFolder, to, 0);
        return NoReplace::Failed;
    }
    return NoReplace::Named;
}

} // namespace platform::posix
