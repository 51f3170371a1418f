#include "platform/linux/trashcopy.h"

#include "platform/linux/noreplace.h"
#include "platform/linux/posixfile.h"
#include "platform/linux/trashbasics.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

using posix::Descriptor;
using posix::identityOf;

TrashCopy copyIntoTrash(const TrashFolders::Folder &trash, int folder, const std::string &name,
                        const struct stat &status, const std::string &trashName, std::string &why)
{
    const std::string shown = trash.filesPath + "/" + trashName;
    if (S_ISLNK(status.st_mode)) {
        std::string target(std::size_t(status.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0 && errno != ENOENT && errno != EINVAL) {
            why = failureText("cannot read the link", errno);
            return TrashCopy::Failed;
        }
        if (length < 0 || std::size_t(length) != std::size_t(status.st_size))
            return TrashCopy::Changed;
        target.resize(std::size_t(length));
        if (::symlinkat(target.c_str(), trash.files, trashName.c_str()) != 0) {
            if (errno == EEXIST)
                return TrashCopy::Taken;
            why = failureText("cannot copy it into the trash " + trash.filesPath, errno);
            return TrashCopy::Failed;
        }
        // With the link's own time, which tells the copy for the original's.
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        ::utimensat(trash.files, trashName.c_str(), times, AT_SYMLINK_NOFOLLOW);
        syncFolder(trash.files);
        return TrashCopy::Copied;
    }

    const Descriptor source(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (source.get() < 0 || ::fstat(source.get(), &opened) != 0 || identityOf(opened) != identityOf(status)) {
        if (source.get() < 0 && errno != ENOENT && errno != ELOOP) {
            why = failureText("cannot read it", errno);
            return TrashCopy::Failed;
        }
        return TrashCopy::Changed;
    }

    // Unnamed until complete, so that nothing half-written ever shows in the trash.
    Descriptor copy(::openat(trash.files, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    std::string temporary;
    if (copy.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            why = failureText("cannot copy it into the trash " + trash.filesPath, errno);
            return TrashCopy::Failed;
        }
        for (int attempt = 0; attempt < 100 && copy.get() < 0; ++attempt) {
            temporary = ".quillet-partial-" + std::to_string(::getpid()) + "-" + std::to_string(::random());
            copy.reset(::openat(trash.files, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600));
            if (copy.get() < 0 && errno != EEXIST) {
                why = failureText("cannot copy it into the trash " + trash.filesPath, errno);
                return TrashCopy::Failed;
            }
        }
        if (copy.get() < 0) {
            why = "no free temporary name in the trash " + trash.filesPath;
            return TrashCopy::Failed;
        }
    }
    StepBack dropTemporary{trash.files, temporary, !temporary.empty()};
    int error = 0;
    std::string step;
    if (!posix::copyWhole(source.get(), copy.get(), opened, error, step)) {
        why = failureText(step.empty() ? "cannot copy it into the trash " + trash.filesPath
                                       : "the trash " + trash.filesPath + " cannot keep " + step,
                          error);
        return TrashCopy::Failed;
    }
    struct stat after;
    if (::fstat(source.get(), &after) != 0 || identityOf(after) != identityOf(status)) {
        why = "it changed while it was copied";
        return TrashCopy::Changed;
    }

    if (temporary.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
        if (::linkat(copy.get(), "", trash.files, trashName.c_str(), AT_EMPTY_PATH) != 0
            && (errno == EEXIST
                || ::linkat(AT_FDCWD, self.c_str(), trash.files, trashName.c_str(), AT_SYMLINK_FOLLOW) != 0)) {
            if (errno == EEXIST)
                return TrashCopy::Taken;
            why = failureText("cannot name the copy " + shown, errno);
            return TrashCopy::Failed;
        }
    } else {
        posix::NoReplaceWays ways;
        int failure = 0;
        switch (posix::moveNoReplace(trash.files, temporary.c_str(), trash.files, trashName.c_str(), ways, failure)) {
        case posix::NoReplace::Named:
            dropTemporary.armed = false;
            break;
        case posix::NoReplace::Taken:
            return TrashCopy::Taken;
        case posix::NoReplace::Failed:
            why = failureText("cannot name the copy " + shown, failure);
            return TrashCopy::Failed;
        }
    }
    if (copy.close() != 0) {
        why = failureText("cannot write " + shown, errno);
        ::unlinkat(trash.files, trashName.c_str(), 0);
        return TrashCopy::Failed;
    }
    if (!syncFolder(trash.files)) {
        why = failureText("cannot flush the trash " + trash.filesPath, errno);
        ::unlinkat(trash.files, trashName.c_str(), 0);
        return TrashCopy::Failed;
    }
    return TrashCopy::Copied;
}

} // namespace platform
