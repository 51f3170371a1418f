#include "platform/linux/copysource.h"

#include "platform/linux/posixfile.h"

#include <cerrno>
#include <climits>

#include <unistd.h>

namespace platform {

using posix::CopyDataResult;
using posix::Descriptor;
using posix::identityOf;

namespace {

// -1 with errno set to code, the system's error of the failure or 0 where none tells.
int failedWith(int code)
{
    errno = code;
    return -1;
}

} // namespace

int openCopySource(const RunFolders::Place &place, const std::string &from, const FileIdentity *listed,
                   struct stat &status, std::string *error, const struct stat *known, bool &checkOpened)
{
    checkOpened = false;
    // Non-blocking so that a fifo put in a source's place cannot hang the run; it has no
    // effect on reading a regular file.
    const int fd = ::openat(place.folder, place.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0 && known) {
        status = *known;
        checkOpened = true;
        return fd;
    }
    if (fd >= 0) {
        if (::fstat(fd, &status) != 0) {
            const int code = errno;
            setError(error, errorText("cannot read", from, code));
            ::close(fd);
            return failedWith(code);
        }
        if (listed && !sameEntry(status, *listed)) {
            ::close(fd);
            setError(error, from + ": is no longer the file that was listed");
            return failedWith(0);
        }
        return fd;
    }
    if (errno != ELOOP || !listed) {
        setError(error, errno == ELOOP ? from + ": is a symbolic link that was not listed"
                                       : errorText("cannot open", from, errno));
        return -1;
    }

    // The link itself is held, so the destination read is the one of the link that was
    // listed, not of one put in its place since.
    Descriptor link(::openat(place.folder, place.name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // The whole identity, not only the inode: a link made since may have been given the
    // number of the one that was listed.
    if (link.get() < 0 || ::fstat(link.get(), &status) != 0 || !S_ISLNK(status.st_mode)
        || identityOf(status) != *listed) {
        setError(error, from + ": is no longer the link that was listed");
        return failedWith(0);
    }
    std::string destination(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link.get(), "", destination.data(), destination.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= destination.size()) {
        const int code = length < 0 ? errno : ENAMETOOLONG;
        setError(error, errorText("cannot read the link", from, code));
        return failedWith(code);
    }
    destination.resize(static_cast<std::size_t>(length));
    if (destination.front() != '/')
        destination = folderOfLink(from) + destination;
    const int target = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (target < 0) {
        setError(error, errorText("cannot open", destination, errno));
    } else if (::fstat(target, &status) != 0) {
        const int code = errno;
        setError(error, errorText("cannot read", destination, code));
        ::close(target);
        return failedWith(code);
    }
    return target;
}

CopyStep fillCopy(const CopyJob &job, int to, int &failure)
{
    failure = 0;
    off_t copied = 0;
    const CopyDataResult data = posix::copyData(job.source, to, job.sourceStatus, job.keepGoing, copied, failure);
    struct stat after;
    const bool looked = (data == CopyDataResult::Ok || job.unchecked) && ::fstat(job.source, &after) == 0;
    // Another entry put at the source's name since its listing fails the copy as it does
    // when the open finds it, whatever the read made of it.
    if (job.unchecked && looked) {
        if (!sameEntry(after, *job.unchecked)) {
            setError(job.error, job.from + ": is no longer the file that was listed");
            failure = 0;
            return CopyStep::Failed;
        }
        if (!S_ISREG(after.st_mode)) {
            setError(job.error, job.from + (S_ISDIR(after.st_mode) ? ": is a folder" : ": is not a regular file"));
            failure = 0;
            return CopyStep::Failed;
        }
    }
    switch (data) {
    case CopyDataResult::Stopped:
        setError(job.error, "copy to " + job.to + " stopped");
        failure = 0;
        return CopyStep::Stopped;
    case CopyDataResult::Failed:
        setError(job.error, errorText("cannot write", job.to, failure));
        return CopyStep::Failed;
    case CopyDataResult::Ok:
        break;
    }
    if (copied != job.sourceStatus.st_size || !looked || !S_ISREG(after.st_mode)
        || !untouchedSince(identityOf(job.sourceStatus), identityOf(after))) {
        setError(job.error, job.from + ": changed while it was copied");
        failure = 0;
        return CopyStep::Failed;
    }
    std::string step;
    if (!posix::copyMetadata(job.source, to, job.sourceStatus, posix::Faithful::NewFile, failure, step)) {
        setError(job.error, errorText(("cannot keep " + step + " of").c_str(), job.to, failure));
        return CopyStep::Failed;
    }
    failure = 0;
    return CopyStep::Done;
}

} // namespace platform
