#include "platform/linux/namedcopy.h"

#include "platform/filenames.h"
#include "platform/linux/posixfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using posix::Descriptor;
using posix::identityOf;

// Made exclusively under a fresh name; name receives it relative to the target's folder
// descriptor.
int NamedCopy::makeTemporary(const CopyJob &job, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string fresh = randomTemporaryName();
        name = job.place.held ? fresh : job.target.folder + "/" + fresh;
        // Told before it exists: a kill right after the open leaves nothing untold.
        if (m_publishSteps.temporary)
            m_publishSteps.temporary(job.to, job.target.folder + "/" + fresh);
        const int fd = ::openat(job.folderFd(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the complete temporary the name of the target without replacing anything there, by
// the first way the target's file system takes. The temporary is gone again unless it
// was named.
CopyStep NamedCopy::publish(const CopyJob &job, const std::string &temporary, dev_t device, int &failure)
{
    const auto reserved = [&](const struct stat &made) {
        if (m_publishSteps.reserved)
            m_publishSteps.reserved(job.to, identityOf(made));
    };
    const posix::NoReplace named = posix::moveNoReplace(job.folderFd(), temporary.c_str(), job.folderFd(), job.name(),
                                                        m_publishWays[device], failure, reserved);
    if (named == posix::NoReplace::Named)
        return CopyStep::Done;
    ::unlinkat(job.folderFd(), temporary.c_str(), 0);
    if (named == posix::NoReplace::Taken) {
        failure = 0;
        setError(job.error, job.to + ": exists");
        return CopyStep::TargetExists;
    }
    setError(job.error, errorText("cannot create", job.to, failure));
    return CopyStep::Failed;
}

CopyStep NamedCopy::copy(const CopyJob &job, FileIdentity &copy, int &failure)
{
    failure = 0;
    const std::string &to = job.to;
    const int folder = job.folderFd();
    std::string temporary;
    Descriptor named(makeTemporary(job, temporary));
    if (named.get() < 0) {
        failure = errno;
        setError(job.error, errorText("cannot create a file in", job.target.folder, failure));
        return CopyStep::Failed;
    }
    markTemporary(named.get());
    const auto discard = [&](CopyStep result, int code, std::string text) {
        named.reset();
        ::unlinkat(folder, temporary.c_str(), 0);
        failure = code;
        setError(job.error, std::move(text));
        return result;
    };

    if (const CopyStep filled = fillCopy(job, named.get(), failure); filled != CopyStep::Done) {
        named.reset();
        ::unlinkat(folder, temporary.c_str(), 0);
        return filled;
    }
    struct stat status {};
    if (::fstat(named.get(), &status) == 0)
        copy = identityOf(status);
    // Some FUSE drivers of FAT and exFAT drop a modification time set alone and keep the
    // time of the write; given with the access time (the copy's own), it holds.
    if (status.st_mtim.tv_sec / 2 != job.sourceStatus.st_mtim.tv_sec / 2) {
        const struct timespec times[2] = {status.st_atim, job.sourceStatus.st_mtim};
        if (::futimens(named.get(), times) == 0 && ::fstat(named.get(), &status) == 0)
            copy = identityOf(status);
    }
    // The published file carries no mark; a kill in the moment between here and the
    // rename leaves an unmarked leftover, which is left alone.
    unmarkTemporary(named.get());
    if (named.close() != 0)
        return discard(CopyStep::Failed, errno, errorText("cannot write", to, errno));

    CopyStep published = CopyStep::Done;
    if (job.mode == CopyMode::Replace) {
        if (targetRefusesReplacement(to))
            return discard(CopyStep::Failed, 0, to + ": is read-only");
        if (posix::renameKeepingTimes(folder, temporary.c_str(), folder, job.name(), 0) != 0)
            return discard(CopyStep::Failed, errno, errorText("cannot replace", to, errno));
    } else {
        published = publish(job, temporary, status.st_dev, failure);
    }
    // What the disk itself now holds, past what the kernel kept of the calls: a FUSE
    // driver may answer a time it was given and store another (or none).
    struct statx fresh;
    if (published == CopyStep::Done
        && ::statx(folder, job.name(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) == 0
        && fresh.stx_ino == copy.inode) {
        copy.size = fresh.stx_size;
        copy.modifiedNs = std::int64_t(fresh.stx_mtime.tv_sec) * 1'000'000'000 + fresh.stx_mtime.tv_nsec;
    }
    return published;
}

} // namespace platform
