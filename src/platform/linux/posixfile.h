#ifndef QUILLET_PLATFORM_LINUX_POSIXFILE_H
#define QUILLET_PLATFORM_LINUX_POSIXFILE_H

// Small pieces the Linux file operations share: an owned descriptor and the identity of an
// entry as its status gives it.

#include "platform/filesystem.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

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

inline FileIdentity identityOf(const struct stat &status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

// The data, the permission bits and the times of one regular file, into an open copy, and
// flushed to the disk. error receives why it failed; a file that shrinks or grows while it
// is read fails with EIO.
inline bool copyWhole(int from, int to, const struct stat &status, int &error)
{
    off_t left = status.st_size;
    while (left > 0) {
        const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(left), 0);
        if (moved > 0) {
            left -= moved;
            continue;
        }
        if (moved == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            error = errno;
            return false;
        }
        // Where the kernel cannot copy between these two, by hand.
        char buffer[256 * 1024];
        for (;;) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = errno;
                return false;
            }
            if (got == 0)
                break;
            for (ssize_t put = 0; put < got;) {
                const ssize_t n = ::write(to, buffer + put, std::size_t(got - put));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    error = n < 0 ? errno : EIO;
                    return false;
                }
                put += n;
            }
            left -= got;
        }
        break;
    }
    if (left != 0) {
        error = EIO; // the file shrank or grew while it was read
        return false;
    }
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::fchmod(to, status.st_mode & 07777) != 0 || ::futimens(to, times) != 0 || ::fsync(to) != 0) {
        error = errno;
        return false;
    }
    return true;
}

} // namespace platform::posix

#endif
