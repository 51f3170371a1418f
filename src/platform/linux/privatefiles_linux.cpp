#include "platform/restore.h"

#include "platform/linux/ownfolder.h"
#include "platform/linux/posixfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The program's private files (the journal, its lock, the state the undo reads): each in a
// folder of the user's own that no one else may write, never reached through a link.

namespace platform {

namespace {

using posix::Descriptor;

std::string joined(const std::string &folder, const std::string &name)
{
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

PrivateState judge(const struct stat &status, bool folder)
{
    if (S_ISLNK(status.st_mode))
        return PrivateState::Link;
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return PrivateState::NotRegular;
    if (status.st_uid != ::geteuid())
        return PrivateState::NotOwned;
    if (posix::othersMayWrite(status))
        return PrivateState::OpenToOthers;
    return PrivateState::Ok;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Opens folder as a private folder: no link at its last step, the user's own, writable by
// no one else.
int openPrivateFolder(const std::string &folder, PrivateState &state)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat status;
        state = errno == ENOENT                                                      ? PrivateState::Missing
              : ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)     ? PrivateState::Link
              : errno == ENOTDIR                                                     ? PrivateState::NotRegular
                                                                                     : PrivateState::Failed;
        return -1;
    }
    struct stat status;
    state = ::fstat(fd, &status) != 0 ? PrivateState::Failed : judge(status, true);
    if (state != PrivateState::Ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

PrivateState makePrivateFolderState(const std::string &folder)
{
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folder, state));
    return state;
}

} // namespace

PrivateState readPrivateFile(const std::string &path, std::string &content)
{
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folderOf(path), state));
    if (dir.get() < 0)
        return state;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const Descriptor file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        struct stat status;
        if (errno == ENOENT)
            return PrivateState::Missing;
        if (::fstatat(dir.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
            return PrivateState::Link;
        return PrivateState::Failed;
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return PrivateState::Failed;
    if ((state = judge(status, false)) != PrivateState::Ok)
        return state;
    content.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return PrivateState::Failed;
        if (got == 0)
            return PrivateState::Ok;
        content.append(buffer, std::size_t(got));
    }
}

PrivateState makePrivateFolder(const std::string &folder)
{
    PrivateState state = PrivateState::Ok;
    {
        const Descriptor existing(openPrivateFolder(folder, state));
        if (state != PrivateState::Missing)
            return state;
    }
    // What leads to it is made as any program makes its folders; the last one is ours.
    std::error_code error;
    std::filesystem::create_directories(folderOf(folder), error);
    if (::mkdir(folder.c_str(), 0700) != 0)
        return errno == EEXIST ? makePrivateFolderState(folder) : PrivateState::Failed;
    // Only the folder just made gets its mode set, through its own descriptor: a umask can
    // have taken the owner's bits.
    const Descriptor made(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (made.get() < 0 || ::fstat(made.get(), &status) != 0)
        return PrivateState::Failed;
    if ((status.st_mode & 07777) != 0700 && ::fchmod(made.get(), 0700) != 0)
        return PrivateState::Failed;
    return makePrivateFolderState(folder);
}

int createPrivateFile(const std::string &folder, const std::string &name)
{
    if (!isPlainName(name) || makePrivateFolder(folder) != PrivateState::Ok)
        return -1;
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folder, state));
    if (dir.get() < 0)
        return -1;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string fresh = "." + name + "-" + std::to_string(random());
        const int fd = ::openat(dir.get(), fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // rename replaces a link at name itself, never what it points to.
        if (::fchmod(fd, 0600) != 0 || ::renameat(dir.get(), fresh.c_str(), dir.get(), name.c_str()) != 0) {
            ::unlinkat(dir.get(), fresh.c_str(), 0);
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

int openPrivateFileForAppend(const std::string &path)
{
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folderOf(path), state));
    if (dir.get() < 0)
        return -1;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const int fd = ::openat(dir.get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && (::fstat(fd, &status) != 0 || judge(status, false) != PrivateState::Ok)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int createFreshPrivateFile(const std::string &folder, const std::string &name, std::string &fresh,
                           std::string *error)
{
    const auto refuse = [&](const std::string &text) {
        if (error)
            *error = text;
        return -1;
    };
    if (!isPlainName(name))
        return refuse(name + " is no name of a file");
    const PrivateState made = makePrivateFolder(folder);
    if (made != PrivateState::Ok)
        return refuse(made == PrivateState::Failed || made == PrivateState::Missing
                          ? std::string("its folder ") + folder + " cannot be made: " + std::strerror(errno)
                          : std::string("its folder ") + folder + " is no private folder of this user");
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folder, state));
    if (dir.get() < 0)
        return refuse(std::string("its folder ") + folder + " cannot be opened: " + std::strerror(errno));
    // What an earlier start left behind, killed before it put its file in place.
    const std::string start = "." + name + "-";
    std::vector<std::string> names;
    if (listNames(folder, names))
        for (const std::string &entry : names) {
            struct stat status;
            if (entry.starts_with(start) && ::fstatat(dir.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
                ::unlinkat(dir.get(), entry.c_str(), 0);
        }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fresh = start + std::to_string(random());
        const int fd = ::openat(dir.get(), fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return refuse(joined(folder, fresh) + ": " + std::strerror(errno));
        }
        if (::fchmod(fd, 0600) != 0) {
            const int code = errno;
            ::unlinkat(dir.get(), fresh.c_str(), 0);
            ::close(fd);
            return refuse(joined(folder, fresh) + ": " + std::strerror(code));
        }
        return fd;
    }
    return refuse("no free name beside " + joined(folder, name));
}

bool putFreshPrivateFileInPlace(const std::string &folder, const std::string &fresh, const std::string &name,
                                std::string *error)
{
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folder, state));
    // rename replaces a link at name itself, never what it points to.
    if (dir.get() >= 0 && isPlainName(fresh) && isPlainName(name)
        && ::renameat(dir.get(), fresh.c_str(), dir.get(), name.c_str()) == 0)
        return true;
    if (error)
        *error = joined(folder, name) + ": " + std::strerror(errno);
    return false;
}

void removeFreshPrivateFile(const std::string &folder, const std::string &fresh)
{
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folder, state));
    if (dir.get() >= 0 && isPlainName(fresh))
        ::unlinkat(dir.get(), fresh.c_str(), 0);
}

bool truncateFile(int fd, std::uint64_t length) { return ::ftruncate(fd, off_t(length)) == 0; }

bool writeAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

bool syncAndClose(int fd)
{
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

LockResult lockPrivateFile(const std::string &folder, const std::string &name, int &fd, std::string *why)
{
    fd = -1;
    const std::string path = joined(folder, name);
    const auto unavailable = [&](const std::string &text) {
        if (why)
            *why = text;
        return LockResult::Unavailable;
    };
    if (!isPlainName(name))
        return unavailable(path + " is no name of a file");
    switch (makePrivateFolder(folder)) {
    case PrivateState::Ok: break;
    case PrivateState::Link: return unavailable("its folder " + folder + " is a symbolic link");
    case PrivateState::NotRegular: return unavailable("its folder " + folder + " is not a folder");
    case PrivateState::NotOwned: return unavailable("its folder " + folder + " belongs to another user");
    case PrivateState::OpenToOthers: return unavailable("its folder " + folder + " can be written by other users");
    case PrivateState::Missing:
    case PrivateState::Failed: return unavailable("its folder " + folder + " cannot be made");
    }
    PrivateState state = PrivateState::Ok;
    const Descriptor dir(openPrivateFolder(folder, state));
    if (dir.get() < 0)
        return unavailable(std::string("its folder ") + folder + " cannot be opened: " + std::strerror(errno));
    // Never through a link, and never anything but a regular file: a fifo would block, and a
    // folder or a dangling link holds no lock.
    const int file = ::openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (file < 0) {
        const int code = errno;
        struct stat status;
        if (::fstatat(dir.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(status.st_mode))
                return unavailable(path + " is a symbolic link");
            if (S_ISDIR(status.st_mode))
                return unavailable(path + " is a folder");
        }
        return unavailable(path + ": " + std::strerror(code));
    }
    struct stat status;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        const bool regular = S_ISREG(status.st_mode);
        ::close(file);
        return unavailable(path + (regular ? " belongs to another user" : " is not a regular file"));
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(file);
        if (code == EWOULDBLOCK)
            return LockResult::Busy;
        return unavailable(path + ": " + std::strerror(code));
    }
    fd = file;
    return LockResult::Held;
}

void unlockPrivateFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace platform
