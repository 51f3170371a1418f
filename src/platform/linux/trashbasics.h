#pragma once

// What the parts of the freedesktop.org trash share: its limits on names, and the small
// steps every one of them takes. Free of state, so safe on any thread.

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace platform {

// Far beyond any real clash of names; what is left past it stays where it is.
constexpr int kMaxNameNumber = 100000;
// The longest name a file system takes, less the record's ".trashinfo".
constexpr std::size_t kLongestName = NAME_MAX;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr std::size_t kLongestTrashName = kLongestName - kInfoSuffix.size();
// An extension longer than this is part of the name, not kept whole when it is shortened.
constexpr std::size_t kLongestKeptExtension = 16;

inline std::string failureText(const std::string &what, int error) { return what + ": " + std::strerror(error); }

inline bool writeAll(int fd, std::string_view data)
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

// The folder's own path as the kernel knows it, which stays right whatever the text
// given for it (relative, with "..", through links).
inline bool folderPath(int folder, std::string &path)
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

// An entry made on the way into the trash, taken back unless the move went through.
struct StepBack {
    int folder;
    std::string name;
    bool armed = true;
    ~StepBack()
    {
        if (armed)
            ::unlinkat(folder, name.c_str(), 0);
    }
};

inline bool syncFolder(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

} // namespace platform
