#include "platform/linux/filesystem_linux.h"

#include "platform/cleanup.h"
#include "platform/wildcard.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kTemporaryPrefix = ".quillet-tmp-";
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr char kTemporaryAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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

// Calls visit(name) for each ordinary file (regular, not hidden) until it answers false.
template <typename Visit>
bool forEachOrdinaryFile(const std::string &folder, Visit visit)
{
    return forEachEntry(folder, [&](DIR *dir, const dirent *entry) {
        if (isHiddenName(entry->d_name) || !isRegularEntry(dir, entry))
            return true;
        return bool(visit(entry->d_name));
    });
}

std::string randomTemporaryName()
{
    thread_local std::minstd_rand generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kTemporaryAlphabet) - 2);
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i)
        name += kTemporaryAlphabet[pick(generator)];
    return name;
}

bool isTemporaryName(std::string_view name)
{
    if (name.size() != kTemporaryPrefix.size() + kTemporarySuffixLength
        || name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
        return false;
    for (const char c : name.substr(kTemporaryPrefix.size()))
        if (std::memchr(kTemporaryAlphabet, c, sizeof(kTemporaryAlphabet) - 1) == nullptr)
            return false;
    return true;
}

enum class CopyDataResult { Ok, Stopped, Failed };

CopyDataResult copyWithReadWrite(int from, int to, const KeepGoing &keepGoing, int &error)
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
CopyDataResult copyData(int from, int to, off_t sourceSize, const KeepGoing &keepGoing, int &error)
{
    off_t copied = 0;
    for (;;) {
        const ssize_t got = ::copy_file_range(from, nullptr, to, nullptr, kChunkSize, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP
                || errno == EBADF || errno == EPERM || errno == ETXTBSY)
                return copyWithReadWrite(from, to, keepGoing, error);
            error = errno;
            return CopyDataResult::Failed;
        }
        if (got == 0) {
            // Some file systems answer "nothing to copy" for files they cannot copy in the
            // kernel; an early end is checked with a plain read.
            if (copied < sourceSize)
                return copyWithReadWrite(from, to, keepGoing, error);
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

class LinuxFileSystem final : public FileSystem {
public:
    explicit LinuxFileSystem(TemporaryKind temporaries) : m_temporaries(temporaries) {}

    bool listFiles(const std::string &folder, std::vector<std::string> &names) override
    {
        names.clear();
        return forEachOrdinaryFile(folder, [&](const char *name) {
            names.emplace_back(name);
            return true;
        });
    }

    bool readAttributes(const std::string &path, std::uint32_t &attributes) override
    {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return false;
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
        return true;
    }

    bool findFirstFile(const std::string &path) override
    {
        const PathParts parts = splitPath(path);
        const bool anyFile = parts.name.empty();
        if (anyFile || parts.name.find_first_of("*?") != std::string::npos) {
            bool found = false;
            forEachOrdinaryFile(parts.folder, [&](const char *name) {
                found = anyFile || wildcardMatch(parts.name, name);
                return !found;
            });
            return found;
        }
        // The run asks this once per new name with overwrite prevention on, so a plain
        // name costs one system call whatever the folder holds.
        struct stat status;
        return !isHiddenName(parts.name) && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }

    CopyResult copyFile(const std::string &from, const std::string &to, CopyMode mode,
                        const KeepGoing &keepGoing, std::string *error, CopyRecord * = nullptr) override
    {
        // Non-blocking so that a fifo put in a source's place cannot hang the run; it has
        // no effect on reading a regular file.
        Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (source.get() < 0) {
            setError(error, errorText("cannot open", from, errno));
            return CopyResult::Failed;
        }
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
        }

        const PathParts target = splitPath(to);
        if (m_temporaries == TemporaryKind::Unnamed) {
            Descriptor unnamed(::open(target.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
            if (unnamed.get() >= 0)
                return copyThroughUnnamed(source.get(), sourceStatus, unnamed.get(), to, target, mode,
                                          targetTaken, keepGoing, error);
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                setError(error, errorText("cannot create a file in", target.folder, errno));
                return CopyResult::Failed;
            }
        }
        return copyThroughNamed(source.get(), sourceStatus, to, target, mode, keepGoing, error);
    }

    bool moveToTrash(const std::string &path, const FileIdentity * = nullptr, std::string * = nullptr) override
    {
        GFile *file = g_file_new_for_path(path.c_str());
        GError *failure = nullptr;
        const gboolean moved = g_file_trash(file, nullptr, &failure);
        g_clear_error(&failure);
        g_object_unref(file);
        return moved != FALSE;
    }

private:
    static CopyResult copyThroughUnnamed(int source, const struct stat &sourceStatus, int unnamed,
                                         const std::string &to, const PathParts &target, CopyMode mode,
                                         bool targetTaken, const KeepGoing &keepGoing, std::string *error)
    {
        int failure = 0;
        switch (copyData(source, unnamed, sourceStatus.st_size, keepGoing, failure)) {
        case CopyDataResult::Stopped:
            setError(error, "copy to " + to + " stopped");
            return CopyResult::Stopped;
        case CopyDataResult::Failed:
            setError(error, errorText("cannot write", to, failure));
            return CopyResult::Failed;
        case CopyDataResult::Ok:
            break;
        }
        if (!copyMetadata(unnamed, sourceStatus, failure)) {
            setError(error, errorText("cannot set the attributes of", to, failure));
            return CopyResult::Failed;
        }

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
            if (mode == CopyMode::NoClobber) {
                setError(error, to + ": exists");
                return CopyResult::TargetExists;
            }
        }

        // A name cannot be replaced by a link, so the complete file gets a hidden name
        // first and is renamed over the old one, which stays whole until that moment (a
        // symbolic link there is replaced itself, its destination is not written).
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary = target.folder + "/" + randomTemporaryName();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST)
                    continue;
                setError(error, errorText("cannot create", temporary, errno));
                return CopyResult::Failed;
            }
            if (::rename(temporary.c_str(), to.c_str()) != 0) {
                const int renameError = errno;
                ::unlink(temporary.c_str());
                setError(error, errorText("cannot replace", to, renameError));
                return CopyResult::Failed;
            }
            return CopyResult::Ok;
        }
        setError(error, "no free temporary name in " + target.folder);
        return CopyResult::Failed;
    }

    static CopyResult copyThroughNamed(int source, const struct stat &sourceStatus, const std::string &to,
                                       const PathParts &target, CopyMode mode, const KeepGoing &keepGoing,
                                       std::string *error)
    {
        std::string temporary = target.folder + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
        Descriptor named(::mkostemp(temporary.data(), O_CLOEXEC));
        if (named.get() < 0) {
            setError(error, errorText("cannot create a file in", target.folder, errno));
            return CopyResult::Failed;
        }
        const auto discard = [&](CopyResult result, std::string text) {
            named.reset();
            ::unlink(temporary.c_str());
            setError(error, std::move(text));
            return result;
        };

        int failure = 0;
        switch (copyData(source, named.get(), sourceStatus.st_size, keepGoing, failure)) {
        case CopyDataResult::Stopped:
            return discard(CopyResult::Stopped, "copy to " + to + " stopped");
        case CopyDataResult::Failed:
            return discard(CopyResult::Failed, errorText("cannot write", to, failure));
        case CopyDataResult::Ok:
            break;
        }
        if (!copyMetadata(named.get(), sourceStatus, failure))
            return discard(CopyResult::Failed, errorText("cannot set the attributes of", to, failure));
        if (named.close() != 0)
            return discard(CopyResult::Failed, errorText("cannot write", to, errno));

        if (mode == CopyMode::Replace) {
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

bool removeLeftoverTemporaries(const std::string &folder)
{
    return forEachEntry(folder, [](DIR *dir, const dirent *entry) {
        if (isTemporaryName(entry->d_name) && isRegularEntry(dir, entry))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        return true;
    });
}

} // namespace platform
