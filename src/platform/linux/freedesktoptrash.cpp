#include "platform/linux/freedesktoptrash.h"

#include "platform/linux/noreplace.h"
#include "platform/linux/posixfile.h"
#include "platform/linux/trashbasics.h"
#include "platform/linux/trashcopy.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;
using posix::identityOf;

// Local time without a zone, as the trash format has it.
std::string dateText(std::time_t now)
{
    struct tm local;
    char text[32];
    if (!::localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return "1970-01-01T00:00:00";
    return text;
}

bool isUsableFolder(int fd)
{
    struct stat status;
    // A folder removed while we hold it still opens, but takes nothing in.
    return fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_nlink > 0;
}

} // namespace

FreedesktopTrash::FreedesktopTrash(std::string dataHome) : m_folders(std::move(dataHome)) {}

// Formed once a second: a run puts thousands of entries into the trash within a few.
const std::string &FreedesktopTrash::deletionDate()
{
    const std::time_t now = std::time(nullptr);
    if (now != m_dateSecond || m_dateText.empty()) {
        m_dateText = dateText(now);
        m_dateSecond = now;
    }
    return m_dateText;
}

std::string FreedesktopTrash::recordOf(const Origin &origin, const std::string &name)
{
    return "[Trash Info]\nPath=" + origin.m_escapedPrefix + escapedTrashPath(name) + "\nDeletionDate="
        + deletionDate() + "\n";
}

FreedesktopTrash::Result FreedesktopTrash::trash(const std::string &path, const FileIdentity *expected,
                                                 std::string *trashedAs, std::string *reason)
{
    const auto slash = path.rfind('/');
    const std::string folderText = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        if (reason)
            *reason = path + " names no file";
        return Result::Failed;
    }
    const Descriptor folder(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Result::NotExpected;
        if (reason)
            *reason = failureText("cannot open " + folderText, errno);
        return Result::Failed;
    }
    return trashIn(folder.get(), name, expected, trashedAs, reason);
}

FreedesktopTrash::Result FreedesktopTrash::trashIn(int folder, const std::string &name, const FileIdentity *expected,
                                                   std::string *trashedAs, std::string *reason)
{
    Origin origin(folder);
    return trashFrom(origin, name, expected, trashedAs, reason);
}

bool FreedesktopTrash::readOrigin(Origin &origin, std::string &why)
{
    if (origin.m_read)
        return true;
    if (::fstat(origin.m_fd, &origin.m_status) != 0) {
        why = failureText("cannot read the folder", errno);
        return false;
    }
    if (!folderPath(origin.m_fd, origin.m_path))
        origin.m_path.clear();
    // Every record of the folder's entries starts with the same path.
    origin.m_escapedPrefix = escapedTrashPath(origin.m_path == "/" ? "" : origin.m_path) + "/";
    origin.m_read = true;
    return true;
}

FreedesktopTrash::Result FreedesktopTrash::trashFrom(Origin &origin, const std::string &name,
                                                     const FileIdentity *expected, std::string *trashedAs,
                                                     std::string *reason)
{
    const auto fail = [&](std::string why) {
        if (reason)
            *reason = std::move(why);
        return Result::Failed;
    };
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail(name + " names no file");
    const int folder = origin.m_fd;

    // The entry itself, never what a link points to: a link goes to the trash as a link.
    // What the caller expects is looked at once, right before the move (see put); an
    // answer that the entry would have given first is found by the same look on the way
    // out.
    Entry entry{name};
    if (expected) {
        entry.found = *expected;
        entry.device = dev_t(expected->device);
        entry.identityKnown = true;
    } else {
        const Result looked = lookAt(folder, entry);
        if (looked != Result::Trashed)
            return looked == Result::Failed ? fail(entry.refusal) : looked;
    }
    const auto settle = [&](Result result, std::string why) {
        if (!entry.looked && result == Result::Failed) {
            const Result looked = lookAt(folder, entry);
            if (looked != Result::Trashed)
                return looked == Result::Failed ? fail(entry.refusal) : looked;
        }
        return result == Result::Failed ? fail(std::move(why)) : result;
    };

    std::string why;
    if (!readOrigin(origin, why))
        return settle(Result::Failed, why + " of " + name);
    if (origin.m_path.empty())
        return settle(Result::Failed, "the folder of " + name + " has no path");
    const auto original = [&] { return (origin.m_path == "/" ? "" : origin.m_path) + "/" + name; };
    const struct stat &folderStatus = origin.m_status;

    // A trash found gone (its folders removed, as some empty it) is opened again once.
    const auto putInto = [&](const Folder &trash, Way way, std::string &text, const auto &reopen) {
        Result result = put(trash, folder, folderStatus, origin, entry, way, trashedAs, text);
        if (result == Result::Failed && m_lastError == ENOENT && !entry.refused) {
            const Folder *again = reopen();
            if (again && again->failure.empty())
                result = put(*again, folder, folderStatus, origin, entry, way, trashedAs, text);
        }
        return result;
    };
    // The entry's own answer, when the look before the move gave one, comes as it is.
    const auto failWith = [&](std::string text) {
        return entry.refused ? fail(entry.refusal) : settle(Result::Failed, original() + ": " + text);
    };
    const auto reopenHome = [&]() -> const Folder * { return m_folders.openHome(true) ? &m_folders.home() : nullptr; };

    const bool home = m_folders.openHome();
    if (m_folders.home().device == entry.device) {
        // The home trash's own file system: no other trash is the user's there.
        if (!home)
            return failWith(m_folders.home().failure);
        const Result result = putInto(m_folders.home(), Way::Rename, why, reopenHome);
        if (result != Result::Failed)
            return result;
        // A bind mount of the home trash's file system refuses the rename; a copy gets there.
        if (m_lastError != EXDEV)
            return failWith(why);
    } else {
        const Folder &own = m_folders.ofMount(origin.m_fd, origin.m_mountId, origin.m_mountKnown, entry.device);
        if (own.failure.empty()) {
            const Result result = putInto(own, Way::Rename, why,
                                          [&]() -> const Folder * { return &m_folders.ofMount(origin.m_fd, origin.m_mountId, origin.m_mountKnown, entry.device, true); });
            if (result != Result::Failed)
                return result;
            if (m_lastError != EXDEV)
                return failWith(why);
        } else {
            why = own.failure;
        }
    }
    if (!home)
        return failWith(m_folders.home().failure + (why.empty() ? "" : "; " + why));
    std::string copyWhy;
    const Result copied = putInto(m_folders.home(), Way::Copy, copyWhy, reopenHome);
    return copied == Result::Failed ? failWith(copyWhy) : copied;
}

// What stands at the entry's name: Trashed when it is a file or link the trash takes (and,
// on a later look, still the one first found), NotExpected when it is gone or another,
// Failed with the entry's refusal set when it cannot go.
FreedesktopTrash::Result FreedesktopTrash::lookAt(int folder, Entry &entry)
{
    entry.looked = true;
    if (::fstatat(folder, entry.name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Result::NotExpected;
        entry.refusal = failureText("cannot read " + entry.name, errno);
        return Result::Failed;
    }
    if (!entry.identityKnown) {
        entry.found = identityOf(entry.status);
        entry.device = entry.status.st_dev;
        entry.identityKnown = true;
    }
    // Written in place and given its old time back, it is no longer the file the caller means.
    if (!untouchedSince(entry.found, identityOf(entry.status)))
        return Result::NotExpected;
    if (!S_ISREG(entry.status.st_mode) && !S_ISLNK(entry.status.st_mode)) {
        entry.refusal = entry.name + (S_ISDIR(entry.status.st_mode) ? " is a folder" : " is not a regular file");
        return Result::Failed;
    }
    return Result::Trashed;
}

// Puts the entry into one trash: the record first, taken exclusively (which reserves the
// trash name, for us and for any other program trashing at the same moment), then the
// entry under the same name in files/.
FreedesktopTrash::Result FreedesktopTrash::put(const Folder &trash, int folder, const struct stat &folderStatus,
                                               const Origin &origin, Entry &entry, Way way, std::string *trashedAs,
                                               std::string &why)
{
    m_lastError = 0;
    const auto failed = [&](std::string text, int error) {
        m_lastError = error;
        why = error ? failureText(text, error) : text;
        return Result::Failed;
    };
    if (folderStatus.st_dev == trash.device && folderStatus.st_ino == trash.filesInode)
        return failed("it is in the trash already", 0);

    const std::string &name = entry.name;
    std::string record; // made when a record is written here
    for (int number = 1; number <= kMaxNameNumber; ++number) {
        const std::string trashName = trashEntryName(name, number);
        const std::string infoName = trashName + std::string(kInfoSuffix);
        {
            const int info = ::openat(trash.info, infoName.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (info < 0) {
                if (errno == EEXIST)
                    continue;
                return failed("cannot write a record into the trash", errno);
            }
            StepBack dropNew{trash.info, infoName};
            if (record.empty())
                record = recordOf(origin, name);
            const bool written = writeAll(info, record) && (way == Way::Rename || ::fsync(info) == 0);
            const int writeError = errno;
            if (::close(info) != 0 || !written)
                return failed("cannot write a record into the trash", written ? errno : writeError);
            dropNew.armed = false;
        }
        StepBack dropRecord{trash.info, infoName};

        // Looked at again right before the move, so that a file swapped in while the record
        // was written stays where it is. For an entry whose identity the caller gave, this is
        // the one look: what it finds stands as the first look's answer.
        const bool firstLook = !entry.looked;
        const Result looked = lookAt(folder, entry);
        if (looked != Result::Trashed) {
            if (looked == Result::NotExpected || !firstLook)
                return Result::NotExpected;
            entry.refused = true;
            return failed(entry.refusal, 0);
        }
        struct stat now;

        if (way == Way::Rename) {
            // Never onto a name in files/: a file there without its record is still someone's.
            // With its times: the undo knows the file in the trash by them.
            if (posix::renameKeepingTimes(folder, name.c_str(), trash.files, trashName.c_str(), RENAME_NOREPLACE,
                                         trash.renameKeepsTimes)
                == 0) {
                dropRecord.armed = false;
                if (trashedAs)
                    *trashedAs = trash.filesPath + "/" + trashName;
                return Result::Trashed;
            }
            int failure = errno;
            if (failure == EEXIST)
                continue;
            // A file system without the no-replace rename (FAT and exFAT through FUSE): the
            // move that never replaces by whatever way it takes.
            if (posix::refusesTheCall(failure)) {
                posix::NoReplaceWays ways;
                ways.renameRefused = true;
                switch (posix::moveNoReplace(folder, name.c_str(), trash.files, trashName.c_str(), ways, failure)) {
                case posix::NoReplace::Named:
                    dropRecord.armed = false;
                    if (trashedAs)
                        *trashedAs = trash.filesPath + "/" + trashName;
                    return Result::Trashed;
                case posix::NoReplace::Taken:
                    continue;
                case posix::NoReplace::Failed:
                    break;
                }
            }
            if (failure == ENOENT) {
                // Either the entry went meanwhile, or the trash's files/ did.
                if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(now) != entry.found)
                    return Result::NotExpected;
            }
            return failed("cannot move it into the trash " + trash.filesPath, failure);
        }

        switch (copyIntoTrash(trash, folder, name, entry.status, trashName, why)) {
        case TrashCopy::Taken:
            continue;
        case TrashCopy::Changed:
            return Result::NotExpected;
        case TrashCopy::Failed:
            // A files/ removed meanwhile is the one failure that opening the trash again mends.
            m_lastError = isUsableFolder(trash.files) ? 0 : ENOENT;
            return Result::Failed;
        case TrashCopy::Copied:
            break;
        }
        // The copy and its record are on the disk; only now does the original go, and only
        // while it is still the file that was copied.
        StepBack dropCopy{trash.files, trashName};
        syncFolder(trash.info);
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(now) != entry.found)
            return Result::NotExpected;
        if (::unlinkat(folder, name.c_str(), 0) != 0) {
            if (errno == ENOENT)
                return Result::NotExpected;
            return failed("cannot remove it after its copy into the trash", errno);
        }
        dropCopy.armed = false;
        dropRecord.armed = false;
        if (trashedAs)
            *trashedAs = trash.filesPath + "/" + trashName;
        return Result::Trashed;
    }
    return failed("no free name in the trash " + trash.filesPath, 0);
}

} // namespace platform
