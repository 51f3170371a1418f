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

} // namespace

CopyEngine::CopyEngine(TemporaryKind temporaries, RunFolders &folders)
    : m_temporaries(temporaries), m_umask(currentUmask()), m_folders(folders)
{
}

CopyResult CopyEngine::copyFile(const std::string &from, const std::string &to, CopyMode mode,
                                const KeepGoing &keepGoing, std::string *error, CopyRecord *record,
                                const FileIdentity *listed)
{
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
    if (source.get() < 0)
        return CopyResult::Failed;
    if (!S_ISREG(sourceStatus.st_mode)) {
        setError(error, from + (S_ISDIR(sourceStatus.st_mode) ? ": is a folder" : ": is not a regular file"));
        return CopyResult::Failed;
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
                return CopyResult::SameFile;
            }
            if (mode == CopyMode::NoClobber) {
                setError(error, to + ": exists");
                return CopyResult::TargetExists;
            }
            if (isReadOnlyFile(targetStatus)) {
                setError(error, to + ": is read-only");
                return CopyResult::Failed;
            }
        }
    }

    // Made with the source's permission bits where the umask leaves them, so that no
    // change of mode follows.
    const mode_t bits = sourceStatus.st_mode & 0777;
    const bool bitsAtCreation = (bits & ~m_umask) == bits;
    const CopyJob job{source.get(), sourceStatus, from,  to,    splitPath(to), targetPlace,
                      mode,         keepGoing,    error, checkOpened ? listed : nullptr};
    CopyResult result = CopyResult::Failed;
    FileIdentity copy;
    int failure = 0;
    // The held To folder that has refused files without a name is not asked again.
    const bool inTo = m_folders.inTo(targetPlace);
    if (m_temporaries == TemporaryKind::Unnamed && !(inTo && m_unnamedRefused.load(std::memory_order_relaxed))) {
        Descriptor unnamed(::openat(job.folderFd(), job.folderName(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                    bitsAtCreation ? bits : 0600));
        if (unnamed.get() >= 0) {
            result = copyThroughUnnamed(job, unnamed.get(), targetTaken, copy);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            setError(error, errorText("cannot create a file in", job.target.folder, errno));
            return CopyResult::Failed;
        } else {
            if (inTo)
                m_unnamedRefused.store(true, std::memory_order_relaxed);
            result = m_named.copy(job, copy, failure);
        }
    } else {
        result = m_named.copy(job, copy, failure);
    }
    if (result == CopyResult::Ok) {
        m_folders.gaveName(targetPlace);
        if (record) {
            *record = {identityOf(sourceStatus), copy};
            // Read after publishing, which changes it; only from the very copy.
            struct stat published;
            if (::fstatat(targetPlace.folder, targetPlace.name, &published, AT_SYMLINK_NOFOLLOW) == 0
                && std::uint64_t(published.st_ino) == copy.inode && std::uint64_t(published.st_dev) == copy.device)
                record->copyChangedNs = changeTimeNs(published);
        }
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

CopyResult CopyEngine::copyThroughUnnamed(const CopyJob &job, int unnamed, bool targetTaken, FileIdentity &copy)
{
    int failure = 0;
    if (const CopyResult filled = fillCopy(job, unnamed, failure); filled != CopyResult::Ok)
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
            return CopyResult::Ok;
        if (errno != EEXIST) {
            setError(error, errorText("cannot create", to, errno));
            return CopyResult::Failed;
        }
        if (job.mode == CopyMode::NoClobber) {
            setError(error, to + ": exists");
            return CopyResult::TargetExists;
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
            setError(error, errorText("cannot create", temporary, errno));
            return CopyResult::Failed;
        }
        if (targetRefusesReplacement(to)) {
            ::unlinkat(job.folderFd(), temporary.c_str(), 0);
            setError(error, to + ": is read-only");
            return CopyResult::Failed;
        }
        if (posix::renameKeepingTimes(job.folderFd(), temporary.c_str(), job.folderFd(), job.name(), 0) != 0) {
            const int renameError = errno;
            ::unlinkat(job.folderFd(), temporary.c_str(), 0);
            setError(error, errorText("cannot replace", to, renameError));
            return CopyResult::Failed;
        }
        unmarkTemporary(unnamed);
        return CopyResult::Ok;
    }
    setError(error, "no free temporary name in " + job.target.folder);
    return CopyResult::Failed;
}

bool CopyEngine::preparesCopies() const
{
    return m_temporaries == TemporaryKind::Unnamed && !m_unnamedRefused.load(std::memory_order_relaxed);
}

std::unique_ptr<PreparedCopy> CopyEngine::prepareCopy(const std::string &from, const std::string &toFolder,
                                                      const KeepGoing &keepGoing, bool &passedBy, int *failure)
{
    passedBy = false;
    // What the system said of the call that failed: a full disk tells the caller more
    // than a file that changed.
    const auto failed = [failure](int code) -> std::unique_ptr<PreparedCopy> {
        if (failure)
            *failure = code;
        return nullptr;
    };
    if (failure)
        *failure = 0;
    if (!preparesCopies()) {
        passedBy = true;
        return nullptr;
    }
    const RunFolders::Place sourcePlace = m_folders.placeOf(from);
    struct stat entry;
    if (::fstatat(sourcePlace.folder, sourcePlace.name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    // Files the run skips, and links, which it copies at their turn.
    if (!S_ISREG(entry.st_mode) || (entry.st_mode & S_IWUSR) == 0) {
        passedBy = true;
        return nullptr;
    }
    auto prepared = std::make_unique<LinuxPreparedCopy>();
    prepared->listed = identityOf(entry);
    // Taken for the file just looked at, and held to it once read.
    bool checkOpened = false;
    Descriptor source(openCopySource(sourcePlace, from, &prepared->listed, prepared->sourceStatus, nullptr, &entry,
                                     checkOpened));
    if (source.get() < 0 || !S_ISREG(prepared->sourceStatus.st_mode))
        return failed(source.get() < 0 ? errno : 0);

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
            passedBy = true;
            return nullptr;
        }
        return failed(errno);
    }
    std::string ignored;
    const CopyJob job{source.get(), prepared->sourceStatus, from,     toFolder, splitPath(toFolder),
                      RunFolders::Place{}, CopyMode::NoClobber, keepGoing, &ignored,
                      checkOpened ? &prepared->listed : nullptr};
    int filling = 0;
    if (fillCopy(job, prepared->data.get(), filling) != CopyResult::Ok)
        return failed(filling);
    struct stat status;
    if (::fstat(prepared->data.get(), &status) != 0)
        return failed(errno);
    prepared->copy = identityOf(status);
    return prepared;
}

CopyResult CopyEngine::publishCopy(PreparedCopy &preparedCopy, const std::string &to, std::string *error,
                                   CopyRecord *record)
{
    auto *prepared = dynamic_cast<LinuxPreparedCopy *>(&preparedCopy);
    if (!prepared || prepared->data.get() < 0 || prepared->published) {
        setError(error, to + ": cannot be published");
        return CopyResult::Failed;
    }
    const RunFolders::Place place = m_folders.placeOf(to);
    const int folder = place.held ? place.folder : AT_FDCWD;
    // Linking never replaces: "never overwrite" holds against a file that appeared at any
    // moment since the name was chosen.
    if (!link(prepared->data.get(), folder, place.name)) {
        if (errno != EEXIST) {
            setError(error, errorText("cannot create", to, errno));
            return CopyResult::Failed;
        }
        struct stat there;
        if (::fstatat(folder, place.name, &there, AT_SYMLINK_NOFOLLOW) == 0
            && there.st_dev == prepared->sourceStatus.st_dev && there.st_ino == prepared->sourceStatus.st_ino) {
            setError(error, to + ": is the source file itself");
            return CopyResult::SameFile;
        }
        setError(error, to + ": exists");
        return CopyResult::TargetExists;
    }
    m_folders.gaveName(place);
    if (record) {
        // The name now leads to this very file, whose change time the link has just set:
        // read from the descriptor, with no lookup of the name.
        *record = {identityOf(prepared->sourceStatus), prepared->copy};
        struct stat published;
        if (::fstat(prepared->data.get(), &published) == 0)
            record->copyChangedNs = changeTimeNs(published);
    }
    // Published: what is left is a descriptor to close, which whoever drops the copy does.
    prepared->published = true;
    return CopyResult::Ok;
}

} // namespace platform
