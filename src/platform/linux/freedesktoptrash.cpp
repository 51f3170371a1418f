#include "platform/linux/freedesktoptrash.h"

#include "platform/linux/posixfile.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Far beyond any real clash of names; what is left past it goes the slow way.
constexpr int kMaxNameNumber = 100000;

using posix::Descriptor;
using posix::identityOf;

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data.remove_prefix(std::size_t(put));
    }
    return true;
}

// Local time without a zone, as the trash format has it.
std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    struct tm local;
    char text[32];
    if (!::localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return "1970-01-01T00:00:00";
    return text;
}

// The folder's own path as the kernel knows it, which stays right whatever the text
// given for it (relative, with "..", through links).
bool folderPath(int folder, std::string &path)
{
    char link[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = ::readlink(self.c_str(), link, sizeof link);
    if (length <= 0 || std::size_t(length) >= sizeof link || link[0] != '/')
        return false;
    path.assign(link, std::size_t(length));
    // A folder that was removed meanwhile has no path to go back to.
    constexpr std::string_view deleted = " (deleted)";
    return !(path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0);
}

bool isUsableFolder(int fd)
{
    struct stat status;
    // A folder removed while we hold it still opens, but takes nothing in.
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_nlink > 0;
}

} // namespace

std::string escapedTrashPath(const std::string &path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        }
    }
    return escaped;
}

FreedesktopTrash::FreedesktopTrash(std::string dataHome) : m_dataHome(std::move(dataHome)) {}

FreedesktopTrash::~FreedesktopTrash() { closeTrash(); }

void FreedesktopTrash::closeTrash()
{
    if (m_info >= 0)
        ::close(m_info);
    if (m_files >= 0)
        ::close(m_files);
    m_info = m_files = -1;
}

// Opened once and kept, checked on each use: a trash emptied by removing its folders is
// opened again from its path. A missing trash is not made here; the desktop library makes
// it with the first file it takes.
bool FreedesktopTrash::openTrash()
{
    if (m_info >= 0 && isUsableFolder(m_info) && isUsableFolder(m_files))
        return true;
    closeTrash();
    if (m_dataHome.empty() || m_dataHome.front() != '/')
        return false;
    const std::string trash = m_dataHome + "/Trash";
    m_info = ::open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_files = ::open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_info < 0 || m_files < 0 || ::faccessat(m_info, ".", W_OK | X_OK, AT_EACCESS) != 0
        || ::faccessat(m_files, ".", W_OK | X_OK, AT_EACCESS) != 0 || !folderPath(m_files, m_filesPath)) {
        closeTrash();
        return false;
    }
    return true;
}

FreedesktopTrash::Result FreedesktopTrash::trash(const std::string &path, const FileIdentity *expected,
                                                 std::string *trashedAs)
{
    const auto slash = path.rfind('/');
    const std::string folderText = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return Result::Unsuitable;

    const Descriptor folder(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? Result::NotExpected : Result::Unsuitable;
    return trashIn(folder.get(), name, expected, trashedAs);
}

FreedesktopTrash::Result FreedesktopTrash::trashIn(int folder, const std::string &name, const FileIdentity *expected,
                                                   std::string *trashedAs)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Result::Unsuitable;

    // The entry itself, never what a link points to: a link goes to the trash as a link.
    struct stat status;
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result::NotExpected : Result::Unsuitable;
    const FileIdentity found = identityOf(status);
    if (expected && found != *expected)
        return Result::NotExpected;
    // Folders carry a size cache in the trash; they are left to the library that keeps it.
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return Result::Unsuitable;

    if (!openTrash())
        return Result::Unsuitable;
    struct stat filesStatus;
    if (::fstat(m_files, &filesStatus) != 0 || filesStatus.st_dev != status.st_dev)
        return Result::Unsuitable;
    struct stat folderStatus;
    if (::fstat(folder, &folderStatus) != 0
        || (folderStatus.st_dev == filesStatus.st_dev && folderStatus.st_ino == filesStatus.st_ino))
        return Result::Unsuitable; // already in the trash

    std::string original;
    if (!folderPath(folder, original))
        return Result::Unsuitable;
    original = (original == "/" ? "" : original) + "/" + name;
    const std::string record = "[Trash Info]\nPath=" + escapedTrashPath(original) + "\nDeletionDate="
        + deletionDate() + "\n";

    for (int number = 1; number <= kMaxNameNumber; ++number) {
        const std::string trashName = number == 1 ? name : name + "." + std::to_string(number);
        const std::string infoName = trashName + ".trashinfo";
        // Taking the record's name exclusively is what reserves the trash name, for us and
        // for any other program trashing at the same moment.
        const int info = ::openat(m_info, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (info < 0) {
            if (errno == EEXIST)
                continue;
            return Result::Unsuitable;
        }
        const bool written = writeAll(info, record);
        if (::close(info) != 0 || !written) {
            ::unlinkat(m_info, infoName.c_str(), 0);
            return Result::Unsuitable;
        }

        // Looked at again right before the move, so that a file swapped in while the record
        // was written stays where it is.
        struct stat now;
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(now) != found) {
            ::unlinkat(m_info, infoName.c_str(), 0);
            return Result::NotExpected;
        }
        // Never onto a name in Trash/files: a file there without its record is still someone's.
        if (::renameat2(folder, name.c_str(), m_files, trashName.c_str(), RENAME_NOREPLACE) == 0) {
            if (trashedAs)
                *trashedAs = m_filesPath + "/" + trashName;
            return Result::Trashed;
        }
        const int failure = errno;
        ::unlinkat(m_info, infoName.c_str(), 0);
        if (failure == EEXIST)
            continue;
        return failure == ENOENT ? Result::NotExpected : Result::Unsuitable;
    }
    return Result::Unsuitable;
}

} // namespace platform
