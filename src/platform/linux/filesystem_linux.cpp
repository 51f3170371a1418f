#include "platform/linux/filesystem_linux.h"

#include "platform/filenames.h"
#include "platform/wildcard.h"

#include <gio/gio.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// Between two chunks the caller gets the chance to stop: at 2 MiB that is every few tens of
// milliseconds even on a slow disk, while a small file goes over in one call.
constexpr std::size_t kChunkSize = 2 * 1024 * 1024;
constexpr std::size_t kBufferSize = 256 * 1024;

bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

struct PathParts {
    std::string folder; // never empty: "." or "/" where the path gives none
    std::string name;
};

PathParts splitPath(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string errorText(const char *what, const std::string &path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the close's own failure, which can carry a late write error.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

FileIdentity identityOf(const struct stat &status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

bool sameEntry(const struct stat &status, const FileIdentity &identity)
{
    return static_cast<std::uint64_t>(status.st_dev) == identity.device
        && static_cast<std::uint64_t>(status.st_ino) == identity.inode;
}

// True when the entry is a regular file, looked at without following a link. Costs a
// system call only where the file system leaves the type out of the directory entry.
bool isRegularEntry(DIR *dir, const dirent *entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode);
}

enum class EntryKind { Other, File, LinkToFile };

// A regular file, or a symbolic link that leads to one: to a user both are files.
EntryKind fileEntryKind(DIR *dir, const dirent *entry)
{
    if (isRegularEntry(dir, entry))
        return EntryKind::File;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return EntryKind::Other;
    struct stat status;
    const bool linkToFile = ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(status.st_mode) && ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0
        && S_ISREG(status.st_mode);
    return linkToFile ? EntryKind::LinkToFile : EntryKind::Other;
}

// Calls visit(dir, entry) for each entry of the folder until it answers false. False when
// the folder cannot be opened or read to the end.
template <typename Visit>
bool forEachEntry(const std::string &folder, Visit visit)
{
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry)
            return errno == 0;
        if (!visit(dir.get(), entry))
            return true;
    }
}

// Calls visit(name, isLink) for each ordinary file (a regular file or a link to one, not
// hidden) until it answers false.
template <typename Visit>
bool forEachOrdinaryFile(const std::string &folder, Visit visit)
{
    return forEachEntry(folder, [&](DIR *dir, const dirent *entry) {
        if (isHiddenName(entry->d_name) || isTemporaryName(entry->d_name))
            return true;
        const EntryKind kind = fileEntryKind(dir, entry);
        if (kind == EntryKind::Other)
            return true;
        return bool(visit(entry->d_name, kind == EntryKind::LinkToFile));
    });
}

enum class CopyDataResult { Ok, Stopped, Failed };

// copied counts every byte written, so that the caller can tell a source that ended early.
CopyDataResult copyWithReadWrite(int from, int to, const KeepGoing &keepGoing, off_t &copied, int &error)
{
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    std::size_t sinceAsked = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), kBufferSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return CopyDataResult::Failed;
        }
        if (got == 0)
            return CopyDataResult::Ok;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.get() + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return CopyDataResult::Failed;
            }
            written += put;
        }
        copied += got;
        sinceAsked += static_cast<std::size_t>(got);
        if (sinceAsked >= kChunkSize) {
            sinceAsked = 0;
            if (keepGoing && !keepGoing())
                return CopyDataResult::Stopped;
        }
    }
}

// Both descriptors start at offset 0. The kernel copies (sharing extents where the file
// system can); where it cannot between these two files, a plain loop takes over from
// wherever the kernel stopped.
CopyDataResult copyData(int from, int to, off_t sourceSize, const KeepGoing &keepGoing, off_t &copied, int &error)
{
    copied = 0;
    for (;;) {
        const ssize_t got = ::copy_file_range(from, nullptr, to, nullptr, kChunkSize, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP
                || errno == EBADF || errno == EPERM || errno == ETXTBSY)
                return copyWithReadWrite(from, to, keepGoing, copied, error);
            error = errno;
            return CopyDataResult::Failed;
        }
        if (got == 0) {
            // Some file systems answer "nothing to copy" for files they cannot copy in the
            // kernel; an early end is checked with a plain read.
            if (copied < sourceSize)
                return copyWithReadWrite(from, to, keepGoing, copied, error);
            return CopyDataResult::Ok;
        }
        copied += got;
        if (static_cast<std::size_t>(got) == kChunkSize && keepGoing && !keepGoing())
            return CopyDataResult::Stopped;
    }
}

// Permission bits (not set-id bits: the copy belongs to whoever runs the program) and the
// modification time; the access time is left as the copy's own.
bool copyMetadata(int to, const struct stat &source, int &error)
{
    if (::fchmod(to, source.st_mode & 0777) != 0) {
        error = errno;
        return false;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    if (::futimens(to, times) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The program's own meaning of read-only: the owner may not write. Root could, but a run
// must not replace what its own listing would skip as read-only.
bool isReadOnlyFile(const struct stat &status)
{
    return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// Checked once more right before a replacing rename: a read-only file may have appeared
// at the target while the data was being copied.
bool targetRefusesReplacement(const std::string &to)
{
    struct stat status;
    return ::lstat(to.c_str(), &status) == 0 && isReadOnlyFile(status);
}

// Marks a temporary as the copy's own while it carries a temporary name. Where the file
// system keeps no extended attributes the temporary goes unmarked, and a leftover of it is
// left alone.
void markTemporary(int fd)
{
    ::fsetxattr(fd, TemporaryMarkName.data(), TemporaryMarkValue.data(), TemporaryMarkValue.size(), 0);
}

void unmarkTemporary(int fd) { ::fremovexattr(fd, TemporaryMarkName.data()); }

bool carriesTemporaryMark(const std::string &path)
{
    char value[64];
    const ssize_t length = ::lgetxattr(path.c_str(), TemporaryMarkName.data(), value, sizeof value);
    return length == static_cast<ssize_t>(TemporaryMarkValue.size())
        && std::string_view(value, static_cast<std::size_t>(length)) == TemporaryMarkValue;
}

std::string folderOfLink(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Opens the source for reading without following a link at its name, unless listed is
// that very link: then its destination, as the link read now says, is opened. With listed
// given, anything but the listed entry at from is refused.
int openSource(const std::string &from, const FileIdentity *listed, std::string *error)
{
    // Non-blocking so that a fifo put in a source's place cannot hang the run; it has no
    // effect on reading a regular file.
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat status;
        if (listed && (::fstat(fd, &status) != 0 || !sameEntry(status, *listed))) {
            ::close(fd);
            setError(error, from + ": is no longer the file that was listed");
            return -1;
        }
        return fd;
    }
    if (errno != ELOOP || !listed) {
        setError(error, errno == ELOOP ? from + ": is a symbolic link that was not listed"
                                       : errorText("cannot open", from, errno));
        return -1;
    }

    // The link itself is held, so the destination read is the one of the link that was
    // listed, not of one put in its place since.
    Descriptor link(::open(from.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    // The whole identity, not only the inode: a link made since may have been given the
    // number of the one that was listed.
    if (link.get() < 0 || ::fstat(link.get(), &status) != 0 || !S_ISLNK(status.st_mode)
        || identityOf(status) != *listed) {
        setError(error, from + ": is no longer the link that was listed");
        return -1;
    }
    std::string destination(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link.get(), "", destination.data(), destination.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= destination.size()) {
        setError(error, errorText("cannot read the link", from, length < 0 ? errno : ENAMETOOLONG));
        return -1;
    }
    destination.resize(static_cast<std::size_t>(length));
    if (destination.front() != '/')
        destination = folderOfLink(from) + destination;
    const int target = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (target < 0)
        setError(error, errorText("cannot open", destination, errno));
    return target;
}

class LinuxFileSystem final : public FileSystem {
public:
    explicit LinuxFileSystem(TemporaryKind temporaries) : m_temporaries(temporaries) {}

    bool listFiles(const std::string &folder, std::vector<std::string> &names,
                   std::vector<std::string> *links) override
    {
        names.clear();
        if (links)
            links->clear();
        return forEachOrdinaryFile(folder, [&](const char *name, bool isLink) {
            names.emplace_back(name);
            if (isLink && links)
                links->emplace_back(name);
            return true;
        });
    }

    bool readAttributes(const std::string &path, std::uint32_t &attributes, FileIdentity *identity) override
    {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return false;
        if (identity)
            *identity = identityOf(status);
        // A link to a file stands for that file; a link to anything else, or to nothing,
        // is no ordinary file.
        struct stat destination;
        const bool linkToFile =
            S_ISLNK(status.st_mode) && ::stat(path.c_str(), &destination) == 0 && S_ISREG(destination.st_mode);
        if (linkToFile)
            status = destination;

        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/')
            name.remove_suffix(1);
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);

        attributes = 0;
        if ((status.st_mode & S_IWUSR) == 0)
            attributes |= AttributeReadOnly;
        if (isHiddenName(name))
            attributes |= AttributeHidden;
        if (!S_ISREG(status.st_mode))
            attributes |= AttributeSystem;
        if (S_ISDIR(status.st_mode))
            attributes |= AttributeDirectory;
        if (S_ISLNK(status.st_mode) || linkToFile)
            attributes |= AttributeLink;
        return true;
    }

    bool anyFileMatches(const std::string &path) override
    {
        const PathParts parts = splitPath(path);
        const bool anyFile = parts.name.empty();
        if (anyFile || parts.name.find_first_of("*?") != std::string::npos) {
            bool found = false;
            forEachOrdinaryFile(parts.folder, [&](const char *name, bool) {
                found = anyFile || wildcardMatch(parts.name, name);
                return !found;
            });
            return found;
        }
        // The run asks this once per new name with overwrite prevention on, so a plain
        // name costs one system call whatever the folder holds (two for a link).
        if (isHiddenName(parts.name) || isTemporaryName(parts.name))
            return false;
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return false;
        if (S_ISLNK(status.st_mode) && ::stat(path.c_str(), &status) != 0)
            return false;
        return S_ISREG(status.st_mode);
    }

    CopyResult copyFile(const std::string &from, const std::string &to, CopyMode mode,
                        const KeepGoing &keepGoing, std::string *error, CopyRecord *record,
                        const FileIdentity *listed) override
    {
        Descriptor source(openSource(from, listed, error));
        if (source.get() < 0)
            return CopyResult::Failed;
        struct stat sourceStatus;
        if (::fstat(source.get(), &sourceStatus) != 0) {
            setError(error, errorText("cannot read", from, errno));
            return CopyResult::Failed;
        }
        if (!S_ISREG(sourceStatus.st_mode)) {
            setError(error, from + (S_ISDIR(sourceStatus.st_mode) ? ": is a folder" : ": is not a regular file"));
            return CopyResult::Failed;
        }

        // Refused by identity rather than by text, before anything is written: a copy onto the
        // source itself (or onto another name of it) is no copy, and the run would go on to
        // send the only data to the trash.
        struct stat targetStatus;
        const bool targetTaken = ::lstat(to.c_str(), &targetStatus) == 0;
        if (targetTaken) {
            if (targetStatus.st_dev == sourceStatus.st_dev && targetStatus.st_ino == sourceStatus.st_ino) {
                setError(error, to + ": is the source file itself");
                return CopyResult::SameFile;
            }
            if (mode == CopyMode::NoClobber) {
                setError(error, to + ": exists");
                return CopyResult::TargetExists;
            }
            if (isReadOnlyFile(targetStatus)) {
                setError(error, to + ": is read-only");
                return CopyResult::Failed;
            }
        }

        const Copying copying{source.get(), sourceStatus, from, to, splitPath(to), mode, keepGoing, error};
        CopyResult result = CopyResult::Failed;
        FileIdentity copy;
        if (m_temporaries == TemporaryKind::Unnamed) {
            Descriptor unnamed(::open(copying.target.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
            if (unnamed.get() >= 0) {
                result = copyThroughUnnamed(copying, unnamed.get(), targetTaken, copy);
            } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                setError(error, errorText("cannot create a file in", copying.target.folder, errno));
                return CopyResult::Failed;
            } else {
                result = copyThroughNamed(copying, copy);
            }
        } else {
            result = copyThroughNamed(copying, copy);
        }
        if (result == CopyResult::Ok && record)
            *record = {identityOf(sourceStatus), copy};
        return result;
    }

    bool moveToTrash(const std::string &path, const FileIdentity *expected, std::string *) override
    {
        if (expected) {
            struct stat status;
            if (::lstat(path.c_str(), &status) != 0 || identityOf(status) != *expected)
                return false;
        }
        GFile *file = g_file_new_for_path(path.c_str());
        GError *failure = nullptr;
        const gboolean moved = g_file_trash(file, nullptr, &failure);
        g_clear_error(&failure);
        g_object_unref(file);
        return moved != FALSE;
    }

    bool removeLeftoverTemporaries(const std::string &folder) override
    {
        std::vector<std::string> leftovers;
        const bool read = forEachEntry(folder, [&](DIR *dir, const dirent *entry) {
            if (isTemporaryName(entry->d_name) && isRegularEntry(dir, entry))
                leftovers.push_back(folder + (folder.ends_with('/') ? "" : "/") + entry->d_name);
            return true;
        });
        for (const std::string &path : leftovers) {
            struct stat status;
            if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && carriesTemporaryMark(path))
                moveToTrash(path, nullptr, nullptr);
        }
        return read;
    }

private:
    struct Copying {
        int source;
        const struct stat &sourceStatus;
        const std::string &from;
        const std::string &to;
        PathParts target;
        CopyMode mode;
        const KeepGoing &keepGoing;
        std::string *error;
    };

    // The data, the attributes, and the check that the source was read whole and
    // unchanged: a copy of a file that shrank or changed meanwhile is no copy of it.
    static CopyResult fill(const Copying &copying, int to)
    {
        int failure = 0;
        off_t copied = 0;
        switch (copyData(copying.source, to, copying.sourceStatus.st_size, copying.keepGoing, copied, failure)) {
        case CopyDataResult::Stopped:
            setError(copying.error, "copy to " + copying.to + " stopped");
            return CopyResult::Stopped;
        case CopyDataResult::Failed:
            setError(copying.error, errorText("cannot write", copying.to, failure));
            return CopyResult::Failed;
        case CopyDataResult::Ok:
            break;
        }
        struct stat after;
        if (copied != copying.sourceStatus.st_size || ::fstat(copying.source, &after) != 0
            || identityOf(after) != identityOf(copying.sourceStatus)) {
            setError(copying.error, copying.from + ": changed while it was copied");
            return CopyResult::Failed;
        }
        if (!copyMetadata(to, copying.sourceStatus, failure)) {
            setError(copying.error, errorText("cannot set the attributes of", copying.to, failure));
            return CopyResult::Failed;
        }
        return CopyResult::Ok;
    }

    static CopyResult copyThroughUnnamed(const Copying &copying, int unnamed, bool targetTaken, FileIdentity &copy)
    {
        if (const CopyResult filled = fill(copying, unnamed); filled != CopyResult::Ok)
            return filled;
        struct stat status;
        if (::fstat(unnamed, &status) == 0)
            copy = identityOf(status);
        const std::string &to = copying.to;
        std::string *error = copying.error;

        // The file has no name until it is complete: closing it unpublished discards it.
        // Linking fails on a taken name, so "never overwrite" holds even against a file that
        // appeared while the data was being copied.
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        if (!targetTaken) {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return CopyResult::Ok;
            if (errno != EEXIST) {
                setError(error, errorText("cannot create", to, errno));
                return CopyResult::Failed;
            }
            if (copying.mode == CopyMode::NoClobber) {
                setError(error, to + ": exists");
                return CopyResult::TargetExists;
            }
        }

        // A name cannot be replaced by a link, so the complete file gets a hidden name
        // first and is renamed over the old one, which stays whole until that moment (a
        // symbolic link there is replaced itself, its destination is not written).
        markTemporary(unnamed);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary = copying.target.folder + "/" + randomTemporaryName();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST)
                    continue;
                setError(error, errorText("cannot create", temporary, errno));
                return CopyResult::Failed;
            }
            if (targetRefusesReplacement(to)) {
                ::unlink(temporary.c_str());
                setError(error, to + ": is read-only");
                return CopyResult::Failed;
            }
            if (::rename(temporary.c_str(), to.c_str()) != 0) {
                const int renameError = errno;
                ::unlink(temporary.c_str());
                setError(error, errorText("cannot replace", to, renameError));
                return CopyResult::Failed;
            }
            unmarkTemporary(unnamed);
            return CopyResult::Ok;
        }
        setError(error, "no free temporary name in " + copying.target.folder);
        return CopyResult::Failed;
    }

    static CopyResult copyThroughNamed(const Copying &copying, FileIdentity &copy)
    {
        const std::string &to = copying.to;
        std::string temporary = copying.target.folder + "/" + std::string(TemporaryPrefix) + "XXXXXX";
        Descriptor named(::mkostemp(temporary.data(), O_CLOEXEC));
        if (named.get() < 0) {
            setError(copying.error, errorText("cannot create a file in", copying.target.folder, errno));
            return CopyResult::Failed;
        }
        markTemporary(named.get());
        const auto discard = [&](CopyResult result, std::string text) {
            named.reset();
            ::unlink(temporary.c_str());
            setError(copying.error, std::move(text));
            return result;
        };

        if (const CopyResult filled = fill(copying, named.get()); filled != CopyResult::Ok) {
            named.reset();
            ::unlink(temporary.c_str());
            return filled;
        }
        struct stat status;
        if (::fstat(named.get(), &status) == 0)
            copy = identityOf(status);
        // The published file carries no mark; a kill in the moment between here and the
        // rename leaves an unmarked leftover, which is left alone.
        unmarkTemporary(named.get());
        if (named.close() != 0)
            return discard(CopyResult::Failed, errorText("cannot write", to, errno));

        if (copying.mode == CopyMode::Replace) {
            if (targetRefusesReplacement(to))
                return discard(CopyResult::Failed, to + ": is read-only");
            if (::rename(temporary.c_str(), to.c_str()) != 0)
                return discard(CopyResult::Failed, errorText("cannot replace", to, errno));
            return CopyResult::Ok;
        }
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return CopyResult::Ok;
        if (errno == EEXIST)
            return discard(CopyResult::TargetExists, to + ": exists");
        if (errno != EINVAL && errno != ENOSYS)
            return discard(CopyResult::Failed, errorText("cannot create", to, errno));
        // A file system without the no-replace rename still refuses a link onto a taken name.
        if (::link(temporary.c_str(), to.c_str()) != 0) {
            const int linkError = errno;
            return discard(linkError == EEXIST ? CopyResult::TargetExists : CopyResult::Failed,
                           linkError == EEXIST ? to + ": exists" : errorText("cannot create", to, linkError));
        }
        ::unlink(temporary.c_str());
        return CopyResult::Ok;
    }

    TemporaryKind m_temporaries;
};

} // namespace

std::unique_ptr<FileSystem> makeLinuxFileSystem(TemporaryKind temporaries)
{
    return std::make_unique<LinuxFileSystem>(temporaries);
}

std::unique_ptr<FileSystem> makeNativeFileSystem() { return makeLinuxFileSystem(TemporaryKind::Unnamed); }

} // namespace platform
