#pragma once

// Giving a file a name without ever replacing what stands there, by the first way the file
// system takes. Shared by the copy of a run, the move into a trash and the undo's copy back.

#include <cerrno>
#include <cstdint>
#include <functional>

#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform::posix {

// What the file system itself holds of the entry at name (a link's own), past what the
// kernel keeps of earlier calls: a FUSE driver may answer a time it was given and store
// another.
inline bool heldStatus(int folder, const char *name, struct statx &status)
{
    return ::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &status) == 0;
}

inline std::int64_t nanoseconds(const struct statx_timestamp &time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Some file systems give a file they rename the time of the rename (FAT through fusefat).
// before is what the file system held of the file right before it was renamed to name in
// folder: where the file there is still that regular file (its device, inode and size) and
// its modification time is no longer before's, it gets before's times again, through a
// descriptor of that very file. True when the file at name holds before's modification time
// then; now receives what the file system holds of it. A time given back moves the file's
// status change time: whoever records the file reads it from now.
inline bool keepTimesOfRenamed(int folder, const char *name, const struct statx &before, struct statx &now)
{
    const auto same = [&before](const struct statx &status) {
        return S_ISREG(status.stx_mode) && status.stx_dev_major == before.stx_dev_major
            && status.stx_dev_minor == before.stx_dev_minor && status.stx_ino == before.stx_ino
            && status.stx_size == before.stx_size;
    };
    const auto timeKept = [&before](const struct statx &status) {
        return nanoseconds(status.stx_mtime) == nanoseconds(before.stx_mtime);
    };
    if (!heldStatus(folder, name, now) || !same(now))
        return false;
    if (timeKept(now))
        return true;
    int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct statx opened;
    // Given with the access time: some FUSE drivers of FAT and exFAT drop a modification time
    // set alone.
    const struct timespec times[2] = {{before.stx_atime.tv_sec, before.stx_atime.tv_nsec},
                                      {before.stx_mtime.tv_sec, before.stx_mtime.tv_nsec}};
    const bool given = ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &opened) == 0
        && same(opened) && ::futimens(fd, times) == 0;
    ::close(fd);
    return given && heldStatus(folder, name, now) && same(now) && timeKept(now);
}

// Whether the folder is on a file system known to keep a file's times when it renames it: the
// kernel's own disk and memory file systems. FUSE drivers, network file systems and any other
// are not known to, and a rename there looks at the times (see renameKeepingTimes).
inline bool renameKeepsTimes(int folder)
{
    struct statfs status;
    if (::fstatfs(folder, &status) != 0)
        return false;
    switch (static_cast<unsigned long>(status.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// renameat2 with flags, after which a regular file keeps the times it had even where the file
// system would give it the time of the rename (see keepTimesOfRenamed). keepsTimes: the
// caller knows that toFolder's file system keeps them (renameKeepsTimes), and nothing is
// looked at.
inline int renameKeepingTimes(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags,
                              bool keepsTimes = false)
{
    if (keepsTimes)
        return ::renameat2(fromFolder, from, toFolder, to, flags);
    struct statx before;
    const bool regular = heldStatus(fromFolder, from, before) && S_ISREG(before.stx_mode);
    if (::renameat2(fromFolder, from, toFolder, to, flags) != 0)
        return -1;
    struct statx now;
    if (regular)
        keepTimesOfRenamed(toFolder, to, before, now);
    return 0;
}

// What a file system answered when asked to give a name without replacing: it has no such
// call, or lets no one use it. Anything else (a full disk, no permission) is an answer about
// this file, not about the file system.
inline bool refusesTheCall(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// The ways one file system (by device) has refused, so that each is asked once, and whether
// its plain rename keeps whatever stands at the new name (answers EEXIST, as FAT through
// fusefatfs does), which then alone never replaces.
struct NoReplaceWays {
    bool renameRefused = false;
    bool linkRefused = false;
    bool renameKeepsTaken = false;
};

enum class NoReplace { Named, Taken, Failed };

// A plain rename on a file system whose rename keeps what stands at the new name: nothing
// there is replaced, and a name someone else holds answers Taken.
inline NoReplace renameOntoFreeName(int fromFolder, const char *from, int toFolder, const char *to, int &error)
{
    if (renameKeepingTimes(fromFolder, from, toFolder, to, 0) == 0)
        return NoReplace::Named;
    if (errno == EEXIST)
        return NoReplace::Taken;
    error = errno;
    return NoReplace::Failed;
}

// Whether the entry at to is still the empty file made (made) to hold that name: the same
// regular file, still empty, as a descriptor of it shows. The descriptor is closed again at
// once, so that a FUSE driver removes the file when asked rather than hiding it while open.
inline bool stillOwnEmpty(int toFolder, const char *to, const struct stat &made)
{
    int fd = ::openat(toFolder, to, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(toFolder, to, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat there;
    const bool own = ::fstat(fd, &there) == 0 && S_ISREG(there.st_mode) && there.st_dev == made.st_dev
        && there.st_ino == made.st_ino && there.st_size == 0;
    ::close(fd);
    return own;
}

// Moves the entry from (a name in fromFolder) to the name to in toFolder, on one file system,
// never onto anything that stands there: a no-replace rename, else a link (from then goes),
// else, where the file system has neither (FAT and exFAT through FUSE), to made first as an
// empty file, exclusively, that from then replaces while it is still that very file. A
// file system whose rename will not replace that file (answers EEXIST) keeps any name by
// itself: the empty file goes, from takes the name by a plain rename, and from then on this
// file system is given names that way alone. A regular file keeps its times through the
// rename (see renameKeepingTimes).
// reserved, where given, hears of that empty file once it is made. Failed leaves from where
// it is and error set; the empty file goes again.
inline NoReplace moveNoReplace(int fromFolder, const char *from, int toFolder, const char *to, NoReplaceWays &ways,
                               int &error, const std::function<void(const struct stat &)> &reserved = {})
{
    if (!ways.renameRefused) {
        if (renameKeepingTimes(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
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
    if (ways.renameKeepsTaken)
        return renameOntoFreeName(fromFolder, from, toFolder, to, error);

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
    if (renameKeepingTimes(fromFolder, from, toFolder, to, 0) != 0) {
        error = errno;
        if (error == EEXIST) {
            // A kill from here on leaves from alone, under the name its caller gave it.
            ways.renameKeepsTaken = true;
            if (!stillOwnEmpty(toFolder, to, made))
                return NoReplace::Taken;
            if (::unlinkat(toFolder, to, 0) != 0) {
                error = errno;
                return NoReplace::Failed;
            }
            return renameOntoFreeName(fromFolder, from, toFolder, to, error);
        }
        if (::fstatat(toFolder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_ino == made.st_ino
            && there.st_size == 0)
            ::unlinkat(toFolder, to, 0);
        return NoReplace::Failed;
    }
    return NoReplace::Named;
}

} // namespace platform::posix
