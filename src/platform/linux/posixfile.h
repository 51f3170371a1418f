#pragma once

// Small pieces the Linux file operations share: an owned descriptor, the identity of an
// entry as its status gives it, and the copy of a file's data and metadata that the run's
// copies, the trash by copy and the restore from it all make.

#include "platform/filesystem.h"

#include <cerrno>
#include <cstdint>
#include <string>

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

enum class CopyDataResult { Ok, Stopped, Failed };

// Copies the data of the regular file from into the empty file to, holes kept as holes:
// only the source's data goes over (shared with the source where the file system can), and
// the copy is given the whole size. copied counts how much of the size source gives was
// covered, so that the caller can tell a source that ended early. keepGoing, where given, runs between two
// calls into the kernel and stops the copy when it answers false.
CopyDataResult copyData(int from, int to, const struct stat &source, const KeepGoing &keepGoing, off_t &copied,
                        int &error);

// How much of the source a copy takes on besides its data.
enum class Faithful {
    // A new file beside an original that stays (in its folder or in the trash): no set-id
    // bits or file capabilities, and what the target's disk cannot hold at all (extended
    // attributes, an access list, permission bits of its own) is left out, as `cp -a` does.
    NewFile,
    // The only one left of the file (a trash by copy, a restore from it): all of it, or the
    // copy fails and the original stays where it is.
    SameFile,
};

// The metadata of the open file from onto its open copy to: the owner and group where this
// process may give them, the extended attributes, the permission bits, the access list, and
// the access and modification times last. source is the status the data was copied from.
// error receives why it failed and step what could not be kept ("the owner", "the
// attribute user.xdg.tags", "the access list", "the permissions", "the times").
bool copyMetadata(int from, int to, const struct stat &source, Faithful faithful, int &error, std::string &step);

// The data and the metadata of one regular file into an empty open copy, the whole of it
// (Faithful::SameFile), flushed to the disk. error receives why it failed and step what of
// it; a file that shrinks or grows while it is read fails with EIO.
bool copyWhole(int from, int to, const struct stat &status, int &error, std::string &step);

} // namespace platform::posix
