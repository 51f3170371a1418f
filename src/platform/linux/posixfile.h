#ifndef QUILLET_PLATFORM_LINUX_POSIXFILE_H
#define QUILLET_PLATFORM_LINUX_POSIXFILE_H

// Small pieces the Linux file operations share: an owned descriptor and the identity of an
// entry as its status gives it.

#include "platform/filesystem.h"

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
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

} // namespace platform::posix

#endif
