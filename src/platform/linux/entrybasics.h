#pragma once

// The small rules the parts of the Linux file system share: how a path splits into its
// folder and name, how a failure is worded, what counts as read-only, and the mark a copy's
// temporary carries. Free of state, so safe on any thread.

#include "platform/filenames.h"
#include "platform/filesystem.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

namespace platform {

inline bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

struct PathParts {
    std::string folder; // never empty: "." or "/" where the path gives none
    std::string name;
};

inline PathParts splitPath(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder a relative link's destination is read from, with its trailing '/'; empty for a
// bare name.
inline std::string folderOfLink(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

inline std::string errorText(const char *what, const std::string &path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

inline void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

inline bool sameEntry(const struct stat &status, const FileIdentity &identity)
{
    return static_cast<std::uint64_t>(status.st_dev) == identity.device
        && static_cast<std::uint64_t>(status.st_ino) == identity.inode;
}

inline std::int64_t changeTimeNs(const struct stat &status)
{
    return std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

// The program's own meaning of read-only: the owner may not write. Root could, but a run
// must not replace what its own listing would skip as read-only.
inline bool isReadOnlyFile(const struct stat &status)
{
    return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// Checked once more right before a replacing rename: a read-only file may have appeared
// at the target while the data was being copied.
inline bool targetRefusesReplacement(const std::string &to)
{
    struct stat status;
    return ::lstat(to.c_str(), &status) == 0 && isReadOnlyFile(status);
}

// Marks a temporary as the copy's own while it carries a temporary name. Where the file
// system keeps no extended attributes the temporary goes unmarked, and a leftover of it is
// left alone.
inline void markTemporary(int fd)
{
    ::fsetxattr(fd, TemporaryMarkName.data(), TemporaryMarkValue.data(), TemporaryMarkValue.size(), 0);
}

inline void unmarkTemporary(int fd) { ::fremovexattr(fd, TemporaryMarkName.data()); }

inline bool carriesTemporaryMark(const std::string &path)
{
    char value[64];
    const ssize_t length = ::lgetxattr(path.c_str(), TemporaryMarkName.data(), value, sizeof value);
    return length == static_cast<ssize_t>(TemporaryMarkValue.size())
        && std::string_view(value, static_cast<std::size_t>(length)) == TemporaryMarkValue;
}

} // namespace platform
