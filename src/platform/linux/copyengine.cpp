#include "platform/linux/copyengine.h"

#include "platform/filenames.h"
#include "platform/linux/entrybasics.h"
#include "platform/linux/noreplace.h"
#include "platform/linux/posixfile.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using posix::Descriptor;
using posix::identityOf;

namespace {

// The umask, read without changing it (changing it, even for a moment, would race with any
// other thread that creates a file).
mode_t currentUmask()
{
    if (FILE *status = ::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && ::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        ::fclose(status);
        if (found)
            return mode_t(mask);
    }
    return 0777; // unknown: every copy sets its permission bits itself
}

// The data of a copy in a file without a name in the target's folder, with what was read.
struct LinuxPreparedCopy final : PreparedCopy {
    Descriptor data;
    bool published = false; // the descriptor then only waits to be closed
    struct stat sourceStatus {};
    FileIdentity copy;
};

CopyOutcome outcomeOf(CopyStep step, std::string reason, int failure, const CopyRecord &record)
{
    CopyFailure kind = CopyFailure::Failed;
    switch (step) {
    case CopyStep::Done:
        return record;
    case CopyStep::TargetExists:
        kind = CopyFailure::TargetExists;
        break;
    case CopyStep::SameFile:
        kind = CopyFailure::SameFile;
        break;
    case CopyStep::Stopped:
        kind = CopyFailure::Stopped;
        break;
    case CopyStep::Failed:
        break;
    }
    return unexpected(CopyError{kind, std::move(reason), failure});
}

} // namespace

CopyEngine::CopyEngine(TemporaryKind temporaries, RunFolders &folders)
    : m_temporaries(temporaries), m_umask(currentUmask()), m_folders(folders)
{
}

CopyOutcome CopyEngine::copyFile(const std::string &from, const std::string &to, CopyMode mode,
                                 const KeepGoing &keepGoing, const FileIdentity *listed)
{
    Made made;
    const CopyStep step = copy(from, to, mode, keepGoing, listed, made);
    return outcomeOf(step, std::move(made.reason), made.failure, made.record);
}

CopyStep CopyEngine::copy(const std::string &from, const std::string &to, CopyMode mode, const KeepGoing &keepGoing,
                          const FileIdentity *listed, Made &made)
{
    std::string *error = &made.reason;
    const RunFolders::Place sourcePlace = m_folders.placeOf(from);
    // A plain file whose attributes were just read for this copy is not looked at again
    // before it is read: the look after the read holds it to the listed file as well.
    std::optional<struct stat> known;
    if (listed && m_folders.inFrom(sourcePlace))
        known = m_folders.takeRead(sourcePlace.name, *listed);
    struct stat sourceStatus;
    bool checkOpened = false;
    Descriptor source(openCopySource(sourcePlace, from, listed, sourceStatus, error, known ? &*known : nullptr,
                                     checkOpened));
    if (source.get() < 0) {
        made.failure = errno;
        return CopyStep::Failed;
    }
    if (!S_ISREG(sourceStatus.st_mode)) {
        setError(error, from + (S_ISDIR(sourceStatus.st_mode) ? ": is a folder" : ": is not a regular file"));
        return CopyStep::Failed;
    }

    // Refused by identity rather than by text, before anything is written: a copy onto the
    // source itself (or onto another name of it) is no copy, and the run would go on to
    // send the only data to the trash. Between two different held folders the target can
    // only be the source when the source has another name, so the look is saved in the
    // common case; publishing then finds a taken name by itself, and a read-only one is
    // refused right before any replacing rename.
    const RunFolders::Place targetPlace = m_folders.placeOf(to);
    bool targetTaken = false;
    const bool mayBeTheSource =
        !(sourcePlace.held && targetPlace.held && !m_folders.sameFolder()) || sourceStatus.st_nlink > 1;
    if (mayBeTheSource) {
        struct stat targetStatus;
        targetTaken = ::fstatat(targetPlace.folder, targetPlace.name, &targetStatus, AT_SYMLINK_NOFOLLOW) == 0;
        if (targetTaken) {
            if (targetStatus.st_dev == sourceStatus.st_dev && targetStatus.st_ino == sourceStatus.st_ino) {
                setError(error, to + ": is the source file itself");
                return CopyStep::SameFile;
            }
            if (mode == CopyMode::NoClobber) {
                setError(error, to + ": exists");
                return CopyStep::TargetExists;
            }
            if (isReadOnlyFile(targetStatus)) {
                setError(error, to + ": is read-only");
                return CopyStep::Failed;
            }
        }
    }

    // Made with the source's permission bits where the umask leaves them, so that no
    // change of mode follows.
    const mode_t bits = sourceStatus.st_mode & 0777;
    const bool bitsAtCreation = (bits & ~m_umask) == bits;
    const CopyJob job{source.get(), sourceStatus, from,  to,    splitPath(to), targetPlace,
                      mode,         keepGoing,    error, checkOpened ? listed : nullptr};
    CopyStep result = CopyStep::Failed;
    FileIdentity copy;
    int &failure = made.failure;
    // The held To folder that has refused files without a name is not asked again.
    const bool inTo = m_folders.inTo(targetPlace);
    if (m_temporaries == TemporaryKind::Unnamed && !(inTo && m_unnamedRefused.load(std::memory_order_relaxed))) {
        Descriptor unnamed(::openat(job.folderFd(), job.folderName(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                    bitsAtCreation ? bits : 0600));
        if (unnamed.get() >= 0) {
            result = copyThroughUnnamed(job, unnamed.get(), targetTaken, copy, failure);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            failure = errno;
            setError(error, errorText("cannot create a file in", job.target.folder, failure));
            return CopyStep::Failed;
        } else {
            if (inTo)
                m_unnamedRefused.store(true, std::memory_order_relaxed);
            result = m_named.copy(job, copy, failure);
        }
    } else {
        result = m_named.copy(job, copy, failure);
    }
    if (result == CopyStep::Done) {
        m_folders.gaveName(targetPlace);
        made.record = {identityOf(sourceStatus), copy};
        // Read after publishing, which changes it; only from the very copy.
        struct stat published;
        if (::fstatat(targetPlace.folder, targetPlace.name, &published, AT_SYMLINK_NOFOLLOW) == 0
            && std::uint64_t(published.st_ino) == copy.inode && std::uint64_t(published.st_dev) == copy.device)
            made.record.copyChangedNs = changeTimeNs(published);
    }
    return result;
}

// Gives the unnamed file a name in the folder; false with errno set.
bool CopyEngine::link(int unnamed, int folder, const char *name)
{
    // Without a detour through /proc where the kernel lets us name an open file itself.
    if (m_linkByDescriptor) {
        if (::linkat(unnamed, "", folder, name, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) != 0)
        return false;
    m_linkByDescriptor = false;
    return true;
}

CopyStep CopyEngine::copyThroughUnnamed(const CopyJob &job, int unnamed, bool targetTaken, FileIdentity &copy,
                                        int &failure)
{
    if (const CopyStep filled = fillCopy(job, unnamed, failure); filled != CopyStep::Done)
        return filled;
    struct stat status;
    if (::fstat(unnamed, &status) == 0)
        copy = identityOf(status);
    const std::string &to = job.to;
    std::string *error = job.error;

    // The file has no name until it is complete: closing it unpublished discards it.
    // Linking fails on a taken name, so "never overwrite" holds even against a file that
    // appeared while the data was being copied.
    if (!targetTaken) {
        if (link(unnamed, job.folderFd(), job.name()))
            return CopyStep::Done;
        if (errno != EEXIST) {
            failure = errno;
            setError(error, errorText("cannot create", to, failure));
            return CopyStep::Failed;
        }
        if (job.mode == CopyMode::NoClobber) {
            setError(error, to + ": exists");
            return CopyStep::TargetExists;
        }
    }

    // A name cannot be replaced by a link, so the complete file gets a hidden name
    // first and is renamed over the old one, which stays whole until that moment (a
    // symbolic link there is replaced itself, its destination is not written).
    markTemporary(unnamed);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary =
            job.place.held ? randomTemporaryName() : job.target.folder + "/" + randomTemporaryName();
        if (!link(unnamed, job.folderFd(), temporary.c_str())) {
            if (errno == EEXIST)
                continue;
            failure = errno;
            setError(error, errorText("cannot create", temporary, failure));
            return CopyStep::Failed;
        }
        if (targetRefusesReplacement(to)) {
            ::unlinkat(job.folderFd(), temporary.c_str(), 0);
            setError(error, to + ": is read-only");
            return CopyStep::Failed;
        }
        if (posix::renameKeepingTimes(job.folderFd(), temporary.c_str(), job.folderFd(), job.name(), 0) != 0) {
            failure = errno;
            ::unlinkat(job.folderFd(), temporary.c_str(), 0);
            setError(error, errorText("cannot replace", to, failure));
            return CopyStep::Failed;
        }
        unmarkTemporary(unnamed);
        return CopyStep::Done;
    }
    setError(error, "no free temporary name in " + job.target.folder);
    return CopyStep::Failed;
}

bool CopyEngine::preparesCopies() const
{
    return m_temporaries == TemporaryKind::Unnamed && !m_unnamedRefused.load(std::memory_order_relaxed);
}

PreparedOutcome CopyEngine::prepareCopy(const std::string &from, const std::string &toFolder,
                                        const KeepGoing &keepGoing)
{
    // What the system said of the call that failed: a full disk tells the caller more
    // than a file that changed.
    const auto failed = [&from](int code, std::string reason = {}) -> PreparedOutcome {
        if (reason.empty())
            reason = code != 0 ? errorText("cannot copy", from, code) : from + ": cannot be copied ahead";
        return unexpected(CopyError{CopyFailure::Failed, std::move(reason), code});
    };
    const auto passedBy = [] { return unexpected(CopyError{CopyFailure::PassedBy, {}, 0}); };
    if (!preparesCopies())
        return passedBy();
    const RunFolders::Place sourcePlace = m_folders.placeOf(from);
    struct stat entry;
    if (::fstatat(sourcePlace.folder, sourcePlace.name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    // Files the run skips, and links, which it copies at their turn.
    if (!S_ISREG(entry.st_mode) || (entry.st_mode & S_IWUSR) == 0)
        return passedBy();
    auto prepared = std::make_unique<LinuxPreparedCopy>();
    prepared->listed = identityOf(entry);
    // Taken for the file just looked at, and held to it once read.
    bool checkOpened = false;
    std::string reason;
    Descriptor source(openCopySource(sourcePlace, from, &prepared->listed, prepared->sourceStatus, &reason, &entry,
                                     checkOpened));
    if (source.get() < 0)
        return failed(errno, std::move(reason));
    if (!S_ISREG(prepared->sourceStatus.st_mode))
        return failed(0, from + ": is not a regular file");

    const RunFolders::Held &to = m_folders.to();
    const bool held = to.fd >= 0 && toFolder == to.prefix;
    const mode_t bits = prepared->sourceStatus.st_mode & 0777;
    const bool bitsAtCreation = (bits & ~m_umask) == bits;
    prepared->data.reset(::openat(held ? to.fd : AT_FDCWD, held ? "." : toFolder.c_str(),
                                  O_TMPFILE | O_WRONLY | O_CLOEXEC, bitsAtCreation ? bits : 0600));
    if (prepared->data.get() < 0) {
        // A file system without files that have no name: copyFile makes named ones.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            m_unnamedRefused.store(true, std::memory_order_relaxed);
            return passedBy();
        }
        const int code = errno;
        return failed(code, errorText("cannot create a file in", toFolder, code));
    }
    const CopyJob job{source.get(), prepared->sourceStatus, from,     toFolder, splitPath(toFolder),
                      RunFolders::Place{}, CopyMode::NoClobber, keepGoing, &reason,
                      checkOpened ? &prepared->listed : nullptr};
    int filling = 0;
    if (const CopyStep step = fillCopy(job, prepared->data.get(), filling); step != CopyStep::Done)
        return unexpected(CopyError{step == CopyStep::Stopped ? CopyFailure::Stopped : CopyFailure::Failed,
                                    std::move(reason), filling});
    struct stat status;
    if (::fstat(prepared->data.get(), &status) != 0) {
        const int code = errno;
        return failed(code);
    }
    prepared->copy = identityOf(status);
    return std::unique_ptr<PreparedCopy>(std::move(prepared));
}

CopyOutcome CopyEngine::publishCopy(PreparedCopy &prepared, const std::string &to)
{
    Made made;
    const CopyStep step = publish(prepared, to, made);
    return outcomeOf(step, std::move(made.reason), made.failure, made.record);
}

CopyStep CopyEngine::publish(PreparedCopy &preparedCopy, const std::string &to, Made &made)
{
    std::string *error = &made.reason;
    auto *prepared = dynamic_cast<LinuxPreparedCopy *>(&preparedCopy);
    if (!prepared || prepared->data.get() < 0 || prepared->published) {
        setError(error, to + ": cannot be published");
        return CopyStep::Failed;
    }
    const RunFolders::Place place = m_folders.placeOf(to);
    const int folder = place.held ? place.folder : AT_FDCWD;
    // Linking never replaces: "never overwrite" holds against a file that appeared at any
    // moment since the name was chosen.
    if (!link(prepared->data.get(), folder, place.name)) {
        if (errno != EEXIST) {
            made.failure = errno;
            setError(error, errorText("cannot create", to, made.failure));
            return CopyStep::Failed;
        }
        struct stat there;
        if (::fstatat(folder, place.name, &there, AT_SYMLINK_NOFOLLOW) == 0
            && there.st_dev == prepared->sourceStatus.st_dev && there.st_ino == prepared->sourceStatus.st_ino) {
            setError(error, to + ": is the source file itself");
            return CopyStep::SameFile;
        }
        setError(error, to + ": exists");
        return CopyStep::TargetExists;
    }
    m_folders.gaveName(place);
    // The name now leads to this very file, whose change time the link has just set: read
    // from the descriptor, with no lookup of the name.
    made.record = {identityOf(prepared->sourceStatus), prepared->copy};
    struct stat published;
    if (::fstat(prepared->data.get(), &published) == 0)
        made.record.copyChangedNs = changeTimeNs(published);
    // Published: what is left is a descriptor to close, which whoever drops the copy does.
    prepared->published = true;
    return CopyStep::Done;
}

} // namespace platform
