#include "platform/restore.h"

#include "platform/filenames.h"
#include "platform/linux/noreplace.h"
#include "platform/linux/posixfile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;

void setError(std::string *error, const std::string &what, const std::string &path, int code)
{
    if (error)
        *error = what + " " + path + ": " + std::strerror(code);
}

std::string joined(const std::string &folder, const std::string &name)
{
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// The folder as the run used it: a link on the way to it is followed, as it was then.
int openFolder(const std::string &folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

EntryStatus statusOf(const struct stat &status)
{
    EntryStatus entry;
    entry.identity = posix::identityOf(status);
    entry.changedNs = std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
    entry.links = std::uint64_t(status.st_nlink);
    entry.regular = S_ISREG(status.st_mode);
    entry.link = S_ISLNK(status.st_mode);
    return entry;
}

// Across file systems (an original the trash took by a copy): a whole copy appears at toName,
// flushed to the disk, and only then is fromName removed. A link is made anew.
// On a file system without files that have no name (FAT, exFAT, NTFS through FUSE): the copy
// is made under a hidden temporary name first, and given its name as a run's copy is. The
// trash's entry goes only once the copy has its name.
MoveBackResult copyBackNamed(int source, const struct stat &opened, int toFolder, const std::string &toName,
                             const std::string &to, int fromFolder, const std::string &fromName, std::string *error)
{
    std::string temporary;
    Descriptor copy;
    for (int attempt = 0; attempt < 100 && copy.get() < 0; ++attempt) {
        temporary = randomTemporaryName();
        copy.reset(::openat(toFolder, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
        if (copy.get() < 0 && errno != EEXIST)
            break;
    }
    int code = 0;
    if (copy.get() < 0) {
        setError(error, "cannot move back", to, errno);
        return MoveBackResult::Failed;
    }
    std::string step;
    bool copied = posix::copyWhole(source, copy.get(), opened, code, step);
    if (copy.close() != 0 && copied) {
        code = errno;
        copied = false;
    }
    if (!copied) {
        ::unlinkat(toFolder, temporary.c_str(), 0);
        setError(error, step.empty() ? "cannot move back" : "cannot move back with " + step, to, code);
        return MoveBackResult::Failed;
    }
    posix::NoReplaceWays ways;
    switch (posix::moveNoReplace(toFolder, temporary.c_str(), toFolder, toName.c_str(), ways, code)) {
    case posix::NoReplace::Named:
        break;
    case posix::NoReplace::Taken:
        ::unlinkat(toFolder, temporary.c_str(), 0);
        return MoveBackResult::Taken;
    case posix::NoReplace::Failed:
        ::unlinkat(toFolder, temporary.c_str(), 0);
        setError(error, "cannot move back", to, code);
        return MoveBackResult::Failed;
    }
    ::fsync(toFolder);
    ::unlinkat(fromFolder, fromName.c_str(), 0);
    return MoveBackResult::Moved;
}

MoveBackResult copyBack(int fromFolder, const std::string &fromName, int toFolder, const std::string &toName,
                        const std::string &to, std::string *error)
{
    struct stat status;
    if (::fstatat(fromFolder, fromName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        setError(error, "cannot read", fromName, errno);
        return MoveBackResult::Failed;
    }
    if (S_ISLNK(status.st_mode)) {
        std::string target(std::size_t(status.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(fromFolder, fromName.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) != std::size_t(status.st_size)) {
            setError(error, "cannot read", fromName, length < 0 ? errno : EIO);
            return MoveBackResult::Failed;
        }
        target.resize(std::size_t(length));
        if (::symlinkat(target.c_str(), toFolder, toName.c_str()) != 0) {
            if (errno == EEXIST)
                return MoveBackResult::Taken;
            setError(error, "cannot move back", to, errno);
            return MoveBackResult::Failed;
        }
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        ::utimensat(toFolder, toName.c_str(), times, AT_SYMLINK_NOFOLLOW);
    } else if (S_ISREG(status.st_mode)) {
        const Descriptor source(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened;
        if (source.get() < 0 || ::fstat(source.get(), &opened) != 0 || opened.st_ino != status.st_ino) {
            setError(error, "cannot read", fromName, source.get() < 0 ? errno : EAGAIN);
            return MoveBackResult::Failed;
        }
        // Unnamed until it is whole, then given its name only where none is taken.
        Descriptor copy(::openat(toFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (copy.get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            return copyBackNamed(source.get(), opened, toFolder, toName, to, fromFolder, fromName, error);
        int code = 0;
        std::string step;
        if (copy.get() < 0 || !posix::copyWhole(source.get(), copy.get(), opened, code, step)) {
            setError(error, step.empty() ? "cannot move back" : "cannot move back with " + step, to,
                     copy.get() < 0 ? errno : code);
            return MoveBackResult::Failed;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
        if (::linkat(copy.get(), "", toFolder, toName.c_str(), AT_EMPTY_PATH) != 0
            && (errno == EEXIST || ::linkat(AT_FDCWD, self.c_str(), toFolder, toName.c_str(), AT_SYMLINK_FOLLOW) != 0)) {
            if (errno == EEXIST)
                return MoveBackResult::Taken;
            setError(error, "cannot move back", to, errno);
            return MoveBackResult::Failed;
        }
    } else {
        setError(error, "cannot move back", fromName, EINVAL);
        return MoveBackResult::Failed;
    }
    ::fsync(toFolder);
    ::unlinkat(fromFolder, fromName.c_str(), 0);
    return MoveBackResult::Moved;
}

} // namespace

bool isPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool statusIn(const std::string &folder, const std::string &name, EntryStatus &status, bool followLink)
{
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    struct stat entry;
    if (dir.get() < 0 || ::fstatat(dir.get(), name.c_str(), &entry, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(entry.st_mode) && (followLink || !S_ISLNK(entry.st_mode)))
        return false;
    status = statusOf(entry);
    return true;
}

bool entryExists(const std::string &folder, const std::string &name)
{
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    struct stat entry;
    return dir.get() >= 0 && ::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameContent(const std::string &source, const std::string &folder, const std::string &name)
{
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    const Descriptor first(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const Descriptor second(
        dir.get() < 0 ? -1 : ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat a, b;
    if (first.get() < 0 || second.get() < 0 || ::fstat(first.get(), &a) != 0 || ::fstat(second.get(), &b) != 0
        || !S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size)
        return false;
    std::string one(1 << 16, '\0'), two(1 << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(first.get(), one.data(), one.size());
        if (got < 0)
            return false;
        ssize_t filled = 0;
        while (filled < got) {
            const ssize_t more = ::read(second.get(), two.data() + filled, std::size_t(got - filled));
            if (more <= 0)
                return false;
            filled += more;
        }
        if (got == 0) {
            char extra;
            return ::read(second.get(), &extra, 1) == 0;
        }
        if (std::memcmp(one.data(), two.data(), std::size_t(got)) != 0)
            return false;
    }
}

std::string userNumber() { return std::to_string(::geteuid()); }

RemoveResult removeIfUnchanged(const std::string &folder, const std::string &name, const EntryStatus &expected,
                               std::string *error)
{
    const std::string path = joined(folder, name);
    if (!isPlainName(name))
        return RemoveResult::Changed;
    const Descriptor dir(openFolder(folder));
    if (dir.get() < 0) {
        if (errno == ENOENT)
            return RemoveResult::Gone;
        setError(error, "cannot open", folder, errno);
        return RemoveResult::Failed;
    }
    struct stat entry;
    if (::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return RemoveResult::Gone;
        setError(error, "cannot read", path, errno);
        return RemoveResult::Failed;
    }
    const EntryStatus now = statusOf(entry);
    if (!now.regular || now.links != 1 || now.identity != expected.identity || expected.changedNs == 0
        || now.changedNs != expected.changedNs)
        return RemoveResult::Changed;
    if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
        if (errno == ENOENT)
            return RemoveResult::Gone;
        setError(error, "cannot remove", path, errno);
        return RemoveResult::Failed;
    }
    return RemoveResult::Removed;
}

MoveBackResult moveNoReplace(const std::string &fromFolder, const std::string &fromName, const std::string &toFolder,
                             const std::string &toName, std::string *error)
{
    const std::string to = joined(toFolder, toName);
    if (!isPlainName(fromName) || !isPlainName(toName)) {
        if (error)
            *error = "not a plain name";
        return MoveBackResult::Failed;
    }
    const Descriptor source(openFolder(fromFolder));
    const Descriptor target(openFolder(toFolder));
    if (source.get() < 0 || target.get() < 0) {
        setError(error, "cannot open the folder of", source.get() < 0 ? joined(fromFolder, fromName) : to, errno);
        return MoveBackResult::Failed;
    }
    if (posix::renameKeepingTimes(source.get(), fromName.c_str(), target.get(), toName.c_str(), RENAME_NOREPLACE) == 0)
        return MoveBackResult::Moved;
    if (errno == EEXIST)
        return MoveBackResult::Taken;
    if (errno == ENOENT)
        return MoveBackResult::Gone;
    if (errno == EXDEV)
        return copyBack(source.get(), fromName, target.get(), toName, to, error);
    if (!posix::refusesTheCall(errno)) {
        setError(error, "cannot move back", to, errno);
        return MoveBackResult::Failed;
    }
    // A file system without the no-replace rename: a link, or the name held first (FAT and
    // exFAT through FUSE), never onto a taken name.
    posix::NoReplaceWays ways;
    ways.renameRefused = true;
    int code = 0;
    switch (posix::moveNoReplace(source.get(), fromName.c_str(), target.get(), toName.c_str(), ways, code)) {
    case posix::NoReplace::Named:
        return MoveBackResult::Moved;
    case posix::NoReplace::Taken:
        return MoveBackResult::Taken;
    case posix::NoReplace::Failed:
        break;
    }
    setError(error, "cannot move back", to, code);
    return MoveBackResult::Failed;
}

bool removeEntry(const std::string &folder, const std::string &name)
{
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    return dir.get() >= 0 && ::unlinkat(dir.get(), name.c_str(), 0) == 0;
}

bool listNames(const std::string &folder, std::vector<std::string> &names)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool read = errno == 0;
    ::closedir(dir);
    return read;
}

bool readEntry(const std::string &folder, const std::string &name, std::string &content, std::size_t limit)
{
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    if (dir.get() < 0)
        return false;
    const Descriptor file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    content.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        content.append(buffer, std::size_t(got));
        if (content.size() > limit)
            return false;
    }
}

bool isTrashFolder(const std::string &folder)
{
    for (const std::string &path : {folder, joined(folder, "files"), joined(folder, "info")}) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            return false;
    }
    return true;
}

bool keepsJournal() { return true; }

bool folderIdentity(const std::string &path, FolderIdentity &identity)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    identity.device = std::uint64_t(status.st_dev);
    identity.inode = std::uint64_t(status.st_ino);
    return true;
}

namespace {

// File systems whose inode numbers are made up at each mount, not kept on the disk.
bool inodesMadeUpAtMount(unsigned long type)
{
    switch (type & 0xffffffffUL) {
    case 0x65735546UL: // FUSE
    case 0x4d44UL:     // FAT
    case 0x2011bab0UL: // exFAT
    case 0x5346544eUL: // NTFS (the old kernel driver)
    case 0x7366746eUL: // ntfs3
        return true;
    default:
        return false;
    }
}

} // namespace

std::string folderReachedAsItWas(const std::string &path, const FolderIdentity *expected, std::string *remounted)
{
    if (path.empty() || path.front() != '/')
        return "is no full path";
    // One step at a time from the root, none of them through a link.
    Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked;
    std::size_t start = 1;
    while (at.get() >= 0 && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        walked += '/' + part;
        if (part == "..")
            return "is named through ..";
        struct stat status;
        if (::fstatat(at.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::string("is gone") : std::string("cannot be reached: ") + std::strerror(errno);
        if (S_ISLNK(status.st_mode))
            return "is reached through the symbolic link " + walked;
        if (!S_ISDIR(status.st_mode))
            return walked == path || walked + '/' == path ? std::string("is no folder") : walked + " is no folder";
        at.reset(::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat status;
    if (at.get() < 0 || ::fstat(at.get(), &status) != 0)
        return std::string("cannot be reached: ") + std::strerror(errno);
    if (!expected || (std::uint64_t(status.st_dev) == expected->device && std::uint64_t(status.st_ino) == expected->inode))
        return std::string();
    // A disk mounted again can answer with other numbers for the very same folder: a new
    // device number (FUSE and btrfs take an anonymous one at each mount, an image can come
    // back on another loop device), and new inode numbers where the file system makes them
    // up at each mount (FAT, exFAT, and what a FUSE driver hands out). Then the folder cannot
    // be told by its numbers, and the undo goes on only through the checks of each file: a
    // copy is removed only while its bytes are still those of its original, and an original
    // is put back only where nothing stands. Whoever swaps the folder gains little by that: a
    // link on the way is refused above whatever the numbers, and another folder put at the
    // path on the same disk of stable numbers is refused below. What is left is a folder of
    // another disk at the path (a mount there, which takes mount rights or a disk of the
    // user's own, or the disk taken out and a folder of the disk beneath moved to its mount
    // point), or another folder on a disk whose numbers are made up anyway. In whatever
    // folder stands there the undo can at most remove a file that is byte for byte an
    // original standing in its own place again, or add an original beside the files there:
    // it replaces nothing, and no file's only bytes go.
    if (remounted) {
        if (std::uint64_t(status.st_dev) != expected->device) {
            *remounted = "is on a disk mounted again since the run, with another device number";
            return std::string();
        }
        struct statfs disk;
        if (::fstatfs(at.get(), &disk) == 0 && inodesMadeUpAtMount(static_cast<unsigned long>(disk.f_type))) {
            *remounted = "is on a disk whose file numbers change at each mount";
            return std::string();
        }
    }
    return "is another folder than the run's";
}

} // namespace platform
