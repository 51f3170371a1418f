#include "platform/linux/posixfile.h"

#include "platform/filenames.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>

namespace platform::posix {

namespace {

// Each call into the kernel copies about as much as it can in a few tens of milliseconds:
// the caller's keepGoing (the window's event pump) runs between two calls, so a slow disk
// must not make a call long, and a fast one need not make calls many.
constexpr std::size_t kFirstChunk = 256 * 1024;
constexpr std::size_t kSmallestChunk = 64 * 1024;
constexpr std::size_t kLargestChunk = 32 * 1024 * 1024;
constexpr std::size_t kLargestBuffer = 1024 * 1024;
// statfs's type of a FUSE file system.
constexpr unsigned long kFuseMagic = 0x65735546;
constexpr std::chrono::milliseconds kCallTime{15};
constexpr off_t kReadAheadPiece = 128 * 1024;
constexpr off_t kReadAheadDistance = 4 * 1024 * 1024;

class ChunkPacer {
public:
    std::size_t next(off_t remaining) const { return std::min<std::size_t>(m_chunk, std::size_t(remaining)); }
    void begin() { m_started = std::chrono::steady_clock::now(); }
    void end(std::size_t bytes)
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        // Decaying sums: the pace of about the last four calls, whatever mix of cached and
        // uncached reads they met.
        m_bytes = m_bytes * 0.75 + double(bytes);
        m_seconds = m_seconds * 0.75 + seconds;
        if (m_seconds <= 0)
            return;
        const double fits = m_bytes / m_seconds * std::chrono::duration<double>(kCallTime).count();
        m_chunk = std::size_t(std::clamp(fits, double(kSmallestChunk), double(kLargestChunk)));
    }

private:
    std::size_t m_chunk = kFirstChunk;
    double m_bytes = 0;
    double m_seconds = 0;
    std::chrono::steady_clock::time_point m_started;
};

// A large source whose data is not in memory is read ahead of the copy by hand, and each
// call waits, turning the caller's keepGoing, until what it will read is in memory. The
// kernel's own read-ahead would read a slow disk in runs of megabytes, and a call that met
// one would wait for all of it without a turn of the window in between. A source that is in
// memory already goes over as it is, with one look per call.
class ReadAhead {
public:
    ReadAhead(int fd, off_t size) : m_fd(fd), m_size(size), m_on(size > off_t(kFirstChunk)) {}

    // Before a call that reads [copied, copied + chunk) in the kernel: waits until its last
    // byte is in memory (the pieces before it were asked for first). False when keepGoing
    // answered false.
    bool waitFor(off_t copied, std::size_t chunk, const KeepGoing &keepGoing)
    {
        if (!m_on || chunk == 0 || !m_canWaitLess)
            return true;
        if (m_byHand)
            advise(copied, chunk);
        char byte;
        for (int round = 1;; ++round) {
            const ssize_t got = readNow(&byte, 1, copied + off_t(chunk) - 1);
            if (got >= 0 || errno != EAGAIN)
                return true;
            if (!m_byHand) {
                takeOver(copied, chunk);
                continue;
            }
            if (!pause(round, copied, chunk, keepGoing))
                return false;
        }
    }

    // Reads up to size bytes at offset, waiting for the disk only with turns of keepGoing in
    // between. -1 with errno set on failure, or with errno 0 when keepGoing answered false.
    ssize_t read(char *buffer, std::size_t size, off_t offset, const KeepGoing &keepGoing)
    {
        if (m_byHand)
            advise(offset, size);
        for (int round = 1;; ++round) {
            const ssize_t got = m_on ? readNow(buffer, size, offset) : ::pread(m_fd, buffer, size, offset);
            if (got >= 0 || (errno != EAGAIN && errno != EINTR))
                return got;
            if (errno != EAGAIN)
                continue;
            if (!m_byHand) {
                takeOver(offset, size);
                continue;
            }
            if (!pause(round, offset, size, keepGoing)) {
                errno = 0;
                return -1;
            }
        }
    }

private:
    // In pieces, so that no single read from the disk is larger than one, and far enough
    // ahead to keep the disk busy.
    // From the first wait for the disk on, the kernel reads no more than asked.
    void takeOver(off_t copied, std::size_t chunk)
    {
        m_byHand = true;
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
        m_advised = std::max(m_advised, copied);
        advise(copied, chunk);
    }

    void advise(off_t copied, std::size_t chunk)
    {
        m_advised = std::max(m_advised, copied); // past a hole, nothing before it is read
        const off_t until = std::min<off_t>(m_size, copied + std::max<off_t>(2 * off_t(chunk), kReadAheadDistance));
        for (; m_advised < until; m_advised += kReadAheadPiece)
            ::posix_fadvise(m_fd, m_advised, std::min<off_t>(kReadAheadPiece, until - m_advised), POSIX_FADV_WILLNEED);
    }

    // What is in memory at offset, without waiting for the disk: EAGAIN when nothing is.
    // Where the file system cannot tell, it waits after all.
    ssize_t readNow(char *buffer, std::size_t size, off_t offset)
    {
        struct iovec piece = {buffer, size};
        if (m_canWaitLess) {
            const ssize_t got = ::preadv2(m_fd, &piece, 1, offset, RWF_NOWAIT);
            if (got >= 0 || errno != EOPNOTSUPP)
                return got;
            m_canWaitLess = false;
        }
        return ::preadv2(m_fd, &piece, 1, offset, 0);
    }

    bool pause(int round, off_t offset, std::size_t size, const KeepGoing &keepGoing)
    {
        if (keepGoing && !keepGoing())
            return false;
        // Memory may have been short and the read-ahead dropped: asked again now and then,
        // and after a few seconds the read just waits.
        if (round % 64 == 0)
            ::posix_fadvise(m_fd, offset, off_t(size), POSIX_FADV_WILLNEED);
        if (round > 2048)
            m_canWaitLess = false;
        const struct timespec pause = {0, 2'000'000};
        ::nanosleep(&pause, nullptr);
        return true;
    }

    int m_fd;
    off_t m_size;
    bool m_on;
    bool m_canWaitLess = true;
    bool m_byHand = false;
    off_t m_advised = 0;
};

// Copies [copied, end) of from to the same offsets of to, counting in copied. The kernel
// copies (sharing extents where the file system can); where it cannot between these two
// files, a plain loop takes over from wherever the kernel stopped, and byHand stays set for
// the rest of the file. ended is set when the source ended before end.
class RangeCopier {
public:
    RangeCopier(int from, int to, off_t size, const KeepGoing &keepGoing)
        : m_from(from), m_to(to), m_size(size), m_readAhead(from, size), m_keepGoing(keepGoing)
    {
    }

    // For a file that has holes on a disk that cannot tell where they lie (a FUSE driver
    // without a way to ask answers all of it as data): by hand, and a block of zeros is
    // left unwritten, a hole in the copy, as the copy is a new file.
    void leaveZeroBlocksUnwritten()
    {
        m_byHand = true;
        m_skipZeros = true;
        m_dataEnd = 0;
    }
    bool leavesZeroBlocksUnwritten() const { return m_skipZeros; }
    // Where the last byte written ends, when zero blocks are left unwritten.
    off_t dataEnd() const { return m_dataEnd; }

    CopyDataResult copy(off_t &copied, off_t end, bool &ended, int &error)
    {
        while (copied < end) {
            m_pacer.begin();
            const off_t before = copied;
            const CopyDataResult step = m_byHand ? byHand(copied, end, ended, error) : inKernel(copied, end, error);
            if (step != CopyDataResult::Ok || ended)
                return step;
            // Not where the kernel only handed over to the plain loop.
            if (copied > before && copied < m_size && m_keepGoing && !m_keepGoing())
                return CopyDataResult::Stopped;
        }
        return CopyDataResult::Ok;
    }

private:
    CopyDataResult inKernel(off_t &copied, off_t end, int &error)
    {
        const std::size_t chunk = m_pacer.next(end - copied);
        if (!m_readAhead.waitFor(copied, chunk, m_keepGoing))
            return CopyDataResult::Stopped;
        for (;;) {
            off_t in = copied;
            off_t out = copied;
            const ssize_t got = ::copy_file_range(m_from, &in, m_to, &out, chunk, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF
                    || errno == EPERM || errno == ETXTBSY) {
                    m_byHand = true;
                    return CopyDataResult::Ok;
                }
                error = errno;
                return CopyDataResult::Failed;
            }
            // Some file systems answer "nothing to copy" for files they cannot copy in the
            // kernel; a plain read tells that from a file that ended early.
            if (got == 0) {
                m_byHand = true;
                return CopyDataResult::Ok;
            }
            m_pacer.end(std::size_t(got));
            copied += got;
            return CopyDataResult::Ok;
        }
    }

    CopyDataResult byHand(off_t &copied, off_t end, bool &ended, int &error)
    {
        if (m_buffer.empty())
            m_buffer.resize(std::min<std::size_t>(kLargestBuffer, std::size_t(m_size - copied)));
        const ssize_t got = m_readAhead.read(m_buffer.data(), std::min(m_buffer.size(), m_pacer.next(end - copied)),
                                             copied, m_keepGoing);
        if (got < 0) {
            if (errno == 0)
                return CopyDataResult::Stopped;
            error = errno;
            return CopyDataResult::Failed;
        }
        if (got == 0) {
            ended = true; // the caller sees copied short
            return CopyDataResult::Ok;
        }
        if (!m_skipZeros) {
            if (!writeAll(m_buffer.data(), got, copied, error))
                return CopyDataResult::Failed;
        } else {
            // Each run of blocks that are not all zeros in one write.
            constexpr ssize_t block = 4096;
            ssize_t run = -1;
            for (ssize_t at = 0; at <= got; at += block) {
                const ssize_t length = std::min(block, got - at);
                const bool zeros = length <= 0
                    || std::all_of(m_buffer.data() + at, m_buffer.data() + at + length, [](char c) { return c == 0; });
                if (!zeros && run < 0)
                    run = at;
                if (zeros && run >= 0) {
                    if (!writeAll(m_buffer.data() + run, at - run, copied + run, error))
                        return CopyDataResult::Failed;
                    m_dataEnd = copied + at;
                    run = -1;
                }
            }
            if (run >= 0) {
                if (!writeAll(m_buffer.data() + run, got - run, copied + run, error))
                    return CopyDataResult::Failed;
                m_dataEnd = copied + got;
            }
        }
        m_pacer.end(std::size_t(got));
        copied += got;
        return CopyDataResult::Ok;
    }

    bool writeAll(const char *data, ssize_t length, off_t at, int &error)
    {
        for (ssize_t written = 0; written < length;) {
            const ssize_t put = ::pwrite(m_to, data + written, std::size_t(length - written), at + written);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            written += put;
        }
        return true;
    }

    int m_from;
    int m_to;
    off_t m_size;
    bool m_skipZeros = false;
    off_t m_dataEnd = 0;
    ChunkPacer m_pacer;
    ReadAhead m_readAhead;
    const KeepGoing &m_keepGoing;
    bool m_byHand = false;
    std::vector<char> m_buffer;
};

constexpr const char *kAccessList = "system.posix_acl_access";

bool unsupported(int error) { return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS; }

// The names of the extended attributes of fd, each ended by a zero byte; none where its file
// system keeps no attributes.
bool attributeNames(int fd, std::vector<char> &names, int &error)
{
    names.resize(1024);
    for (;;) {
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            return true;
        }
        if (unsupported(errno)) {
            names.clear();
            return true;
        }
        if (errno != ERANGE) {
            error = errno;
            return false;
        }
        const ssize_t needed = ::flistxattr(fd, nullptr, 0);
        if (needed < 0) {
            error = errno;
            return false;
        }
        names.resize(std::size_t(needed) + 1024);
    }
}

// The value of one attribute of fd; false with error set, ENODATA when it is gone.
bool attributeValue(int fd, const char *name, std::vector<char> &value, int &error)
{
    if (value.size() < 4096)
        value.resize(4096);
    for (;;) {
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE) {
            error = errno;
            return false;
        }
        const ssize_t needed = ::fgetxattr(fd, name, nullptr, 0);
        if (needed < 0) {
            error = errno;
            return false;
        }
        value.resize(std::size_t(needed) + 1024);
    }
}

// The extended attributes of from onto to, but for the access lists (which the caller
// copies with the permissions), the run's own mark of a temporary, and, for a new file,
// the file capabilities. The user's own (user.*) are kept or the copy fails, except that a
// new file goes on without them where its disk keeps none. The namespaces only a privileged
// process may write (security.*, trusted.*) are kept where this process may.
bool copyAttributes(int from, int to, const std::vector<char> &names, Faithful faithful, int &error,
                    std::string &step)
{
    std::vector<char> value;
    bool userRefused = false;
    for (std::size_t at = 0; at < names.size();) {
        const char *name = names.data() + at;
        const std::string_view view(name);
        at += view.size() + 1;
        if (view.empty() || view.starts_with("system.") || view == TemporaryMarkName)
            continue;
        if (faithful == Faithful::NewFile && view == "security.capability")
            continue;
        const bool user = view.starts_with("user.");
        if (user && userRefused)
            continue;
        if (!attributeValue(from, name, value, error)) {
            if (error == ENODATA || !user)
                continue; // gone since it was listed, or not this process's to read
            step = "the attribute " + std::string(view);
            return false;
        }
        if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0 || !user)
            continue;
        if (unsupported(errno) && faithful == Faithful::NewFile) {
            userRefused = true;
            continue;
        }
        error = errno;
        step = "the attribute " + std::string(view);
        return false;
    }
    return true;
}

bool listed(const std::vector<char> &names, std::string_view wanted)
{
    for (std::size_t at = 0; at < names.size();) {
        const std::string_view name(names.data() + at);
        if (name == wanted)
            return true;
        at += name.size() + 1;
    }
    return false;
}

} // namespace

CopyDataResult copyData(int from, int to, const struct stat &source, const KeepGoing &keepGoing, off_t &copied,
                        int &error)
{
    const off_t size = source.st_size;
    RangeCopier copier(from, to, size, keepGoing);
    copied = 0;
    off_t written = 0; // where the last piece of data written ends
    // Only a file with fewer blocks than its size takes can have holes; the others are
    // copied without asking where their data lies.
    bool findData = off_t(source.st_blocks) * 512 < size;
    while (copied < size) {
        off_t end = size;
        if (findData) {
            const off_t data = ::lseek(from, copied, SEEK_DATA);
            if (data < 0 && errno != ENXIO) {
                findData = false; // a file system that cannot tell: all of it is data
                continue;
            }
            // No data from here on: the rest is a hole (or the file shrank, which the
            // caller's look at the source after the copy finds).
            if (data < 0 || data >= size) {
                copied = size;
                break;
            }
            copied = data;
            const off_t hole = ::lseek(from, data, SEEK_HOLE);
            end = hole < 0 ? size : std::min(hole, size);
            // A file with fewer blocks than its size answered as data from its start to its
            // end by a FUSE driver: one that cannot tell (a compressed file elsewhere takes
            // fewer blocks too, and is left to the kernel's copy, which may share it).
            struct statfs disk;
            if (copied == 0 && end == size && ::fstatfs(from, &disk) == 0
                && static_cast<unsigned long>(disk.f_type) == kFuseMagic) {
                findData = false;
                copier.leaveZeroBlocksUnwritten();
            }
        }
        bool ended = false;
        const CopyDataResult result = copier.copy(copied, end, ended, error);
        written = copier.leavesZeroBlocksUnwritten() ? copier.dataEnd() : copied;
        if (result != CopyDataResult::Ok || ended)
            return result;
    }
    // A hole at the end has no data to give the copy its size. A disk that lengthens no file
    // by truncating it (FAT through FUSE) gets the hole's zeros written out.
    if (written < size && ::ftruncate(to, size) != 0) {
        if (errno != EPERM) {
            error = errno;
            return CopyDataResult::Failed;
        }
        const std::vector<char> zeros(std::size_t(std::min<off_t>(size - written, 1 << 20)), '\0');
        while (written < size) {
            const std::size_t piece = std::size_t(std::min<off_t>(size - written, off_t(zeros.size())));
            const ssize_t put = ::pwrite(to, zeros.data(), piece, written);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                error = put < 0 ? errno : EIO;
                return CopyDataResult::Failed;
            }
            written += put;
        }
    }
    return CopyDataResult::Ok;
}

bool copyMetadata(int from, int to, const struct stat &source, Faithful faithful, int &error, std::string &step)
{
    const auto failed = [&](const char *what, int code) {
        error = code;
        step = what;
        return false;
    };
    std::vector<char> names;
    struct stat copy;
    if (!attributeNames(from, names, error))
        return failed("the attributes", error);
    if (::fstat(to, &copy) != 0)
        return failed("the owner", errno);

    // First, as a change of owner drops set-id bits and file capabilities. Where this
    // process may not give the owner, the group alone where it is one of this user's.
    uid_t owner = copy.st_uid;
    gid_t group = copy.st_gid;
    if (owner != source.st_uid || group != source.st_gid) {
        if (::fchown(to, source.st_uid, source.st_gid) == 0) {
            owner = source.st_uid;
            group = source.st_gid;
        } else if (errno != EPERM && errno != EINVAL && !unsupported(errno)) {
            return failed("the owner", errno);
        } else if (group != source.st_gid && ::fchown(to, uid_t(-1), source.st_gid) == 0) {
            group = source.st_gid;
        }
    }

    if (!copyAttributes(from, to, names, faithful, error, step))
        return false;

    // A copy never grants more than its source: an access list it took from its folder's
    // default goes, and the source's own is set with the permission bits.
    const bool sourceList = listed(names, kAccessList);
    if (!sourceList && ::fgetxattr(to, kAccessList, nullptr, 0) > 0 && ::fremovexattr(to, kAccessList) != 0)
        return failed("the access list", errno);
    // Set-id bits only on a copy with the owner they were given for; a new file has none.
    mode_t bits = source.st_mode & (faithful == Faithful::NewFile ? 01777 : 07777);
    if (owner != source.st_uid)
        bits &= ~mode_t(S_ISUID);
    if (group != source.st_gid)
        bits &= ~mode_t(S_ISGID);
    // A disk that keeps no permission bits of its own files (FAT through some drivers)
    // refuses them even to the copy's owner; it gives all its files the same, whatever a
    // new file would ask for.
    if ((copy.st_mode & 07777) != bits && ::fchmod(to, bits) != 0
        && !(faithful == Faithful::NewFile && (errno == EPERM || unsupported(errno))))
        return failed("the permissions", errno);
    if (sourceList) {
        const acl_t list = ::acl_get_fd(from);
        if (!list && !unsupported(errno))
            return failed("the access list", errno);
        if (list) {
            const int set = ::acl_set_fd(to, list);
            const int code = errno;
            ::acl_free(list);
            // Where the disk keeps no access lists, a new file has the permission bits, whose
            // group bits are the list's mask: no one gains anything.
            if (set != 0 && !(unsupported(code) && faithful == Faithful::NewFile))
                return failed("the access list", code);
        }
    }

    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(to, times) != 0)
        return failed("the times", errno);
    return true;
}

bool copyWhole(int from, int to, const struct stat &status, int &error, std::string &step)
{
    step.clear();
    off_t copied = 0;
    if (copyData(from, to, status, {}, copied, error) != CopyDataResult::Ok)
        return false;
    if (copied != status.st_size) {
        error = EIO; // the file shrank or grew while it was read
        return false;
    }
    if (!copyMetadata(from, to, status, Faithful::SameFile, error, step))
        return false;
    if (::fsync(to) != 0) {
        error = errno;
        step.clear();
        return false;
    }
    return true;
}

} // namespace platform::posix
