#include "platform/linux/filesystem_linux.h"

#include "platform/filenames.h"
#include "platform/linux/freedesktoptrash.h"
#include "platform/linux/noreplace.h"
#include "platform/linux/posixfile.h"
#include "platform/wildcard.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

struct PathParts {
    std::string folder; // never empty: "." or "/" where the path gives none
    std::string name;
};

PathParts splitPath(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string errorText(const char *what, const std::string &path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

using posix::CopyDataResult;
using posix::Descriptor;
using posix::identityOf;

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool sameEntry(const struct stat &status, const FileIdentity &identity)
{
    return static_cast<std::uint64_t>(status.st_dev) == identity.device
        && static_cast<std::uint64_t>(status.st_ino) == identity.inode;
}

// True when the entry is a regular file, looked at without following a link. Costs a
// system call only where the file system leaves the type out of the directory entry.
bool isRegularEntry(DIR *dir, const dirent *entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode);
}

enum class ListedKind { Other, File, LinkToFile };

// A regular file, or a symbolic link that leads to one: to a user both are files.
ListedKind fileEntryKind(DIR *dir, const dirent *entry)
{
    if (isRegularEntry(dir, entry))
        return ListedKind::File;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return ListedKind::Other;
    struct stat status;
    const bool linkToFile = ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(status.st_mode) && ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0
        && S_ISREG(status.st_mode);
    return linkToFile ? ListedKind::LinkToFile : ListedKind::Other;
}

// Calls visit(dir, entry) for each entry of the folder until it answers false. False when
// the folder cannot be opened or read to the end.
template <typename Visit>
bool forEachEntry(const std::string &folder, Visit visit)
{
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry)
            return errno == 0;
        if (!visit(dir.get(), entry))
            return true;
    }
}

// Calls visit(name, isLink) for each ordinary file (a regular file or a link to one, not
// hidden) until it answers false.
template <typename Visit>
bool forEachOrdinaryFile(const std::string &folder, Visit visit)
{
    return forEachEntry(folder, [&](DIR *dir, const dirent *entry) {
        if (isHiddenName(entry->d_name) || isTemporaryName(entry->d_name))
            return true;
        const ListedKind kind = fileEntryKind(dir, entry);
        if (kind == ListedKind::Other)
            return true;
        return bool(visit(entry->d_name, kind == ListedKind::LinkToFile));
    });
}

// The program's own meaning of read-only: the owner may not write. Root could, but a run
// must not replace what its own listing would skip as read-only.
bool isReadOnlyFile(const struct stat &status)
{
    return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// Checked once more right before a replacing rename: a read-only file may have appeared
// at the target while the data was being copied.
bool targetRefusesReplacement(const std::string &to)
{
    struct stat status;
    return ::lstat(to.c_str(), &status) == 0 && isReadOnlyFile(status);
}

// Marks a temporary as the copy's own while it carries a temporary name. Where the file
// system keeps no extended attributes the temporary goes unmarked, and a leftover of it is
// left alone.
void markTemporary(int fd)
{
    ::fsetxattr(fd, TemporaryMarkName.data(), TemporaryMarkValue.data(), TemporaryMarkValue.size(), 0);
}

void unmarkTemporary(int fd) { ::fremovexattr(fd, TemporaryMarkName.data()); }

bool carriesTemporaryMark(const std::string &path)
{
    char value[64];
    const ssize_t length = ::lgetxattr(path.c_str(), TemporaryMarkName.data(), value, sizeof value);
    return length == static_cast<ssize_t>(TemporaryMarkValue.size())
        && std::string_view(value, static_cast<std::size_t>(length)) == TemporaryMarkValue;
}

std::string folderOfLink(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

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

// A name as a folder that finds names whatever their case compares it: case-folded and, for
// a name that is not ASCII, in one normal form (a folder that folds case on Linux also finds
// a name under another normal form). Folding a little more than the file system does only
// takes a name as taken that is free, which costs a number and never a file.
std::string foldedName(const char *name)
{
    std::string folded(name);
    bool ascii = true;
    for (char &c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    if (ascii || !g_utf8_validate(name, -1, nullptr))
        return folded;
    gchar *normal = g_utf8_normalize(name, -1, G_NORMALIZE_NFC);
    if (!normal)
        return folded;
    gchar *casefolded = g_utf8_casefold(normal, -1);
    g_free(normal);
    if (!casefolded)
        return folded;
    folded.assign(casefolded);
    g_free(casefolded);
    return folded;
}

// Whether the folder finds a name under another case of it (exFAT, FAT, NTFS with Windows
// names, a case-folding ext4 folder, most network shares), asked of the folder itself: a
// hidden probe file is made under a lowercase temporary name, looked up under the uppercase
// one, and removed. A folder that cannot be written to keeps no copies either, and is taken
// as it compares names on Linux, exactly.
bool probeFoldsCase(int folder)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string lower = randomTemporaryName();
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string upper = lower;
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        const int fd = ::openat(folder, lower.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Marked as a copy's temporary is, so that one a kill leaves goes with the next
        // run's leftovers.
        markTemporary(fd);
        ::close(fd);
        // Not by inode number: a FUSE file system may number each name it is asked for
        // anew. Nothing else has the probe's fresh name in any case.
        struct stat found;
        const bool folds = ::fstatat(folder, upper.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
        ::unlinkat(folder, lower.c_str(), 0);
        return folds;
    }
    return false;
}

// The same, for a folder that holds names: one of its names with a letter is looked up with
// the case of its letters turned, which writes nothing (a dry run leaves the folder as it
// was). A folder whose names have no letter that turns holds nothing a new name could meet
// in another case, unless a letter beyond ASCII could: then the probe file tells.
bool foldsCase(int folder, const std::unordered_set<std::string> &names)
{
    bool beyondAscii = false;
    for (const std::string &name : names) {
        std::string turned = name;
        bool letters = false;
        for (char &c : turned) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x80) {
                beyondAscii = true;
            } else if (std::isalpha(u)) {
                c = char(std::isupper(u) ? std::tolower(u) : std::toupper(u));
                letters = true;
            }
        }
        if (!letters || names.count(turned))
            continue;
        struct stat found;
        return ::fstatat(folder, turned.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return beyondAscii && probeFoldsCase(folder);
}

// A folder of the run, held open so that the names in it resolve from it.
struct HeldFolder {
    std::string prefix; // the folder text with its trailing '/'
    int fd = -1;
    struct stat status {};
    std::optional<FreedesktopTrash::Origin> trashOrigin; // once an entry of it went to the trash

    // The name when path is prefix + one name; nullptr for any other path.
    const char *nameIn(const std::string &path) const
    {
        if (fd < 0 || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
            return nullptr;
        const char *name = path.c_str() + prefix.size();
        return std::strchr(name, '/') == nullptr ? name : nullptr;
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        prefix.clear();
        trashOrigin.reset();
    }
};

// Where a path resolves from: a held folder and a name in it, or the path itself.
struct Place {
    int folder = AT_FDCWD;
    const char *name = nullptr;
    bool held = false;
};

// Opens the source for reading without following a link at its name, unless listed is
// that very link: then its destination, as the link read now says, is opened. With listed
// given, anything but the listed entry at from is refused. status receives what the open
// file is. With known given (the listed plain file's status as its listing read it), the
// open file is taken for that file without a look of its own, and checkOpened is set: the
// caller must hold it to the listed file once it has been read, before anything of it is
// published.
int openSource(const Place &place, const std::string &from, const FileIdentity *listed, struct stat &status,
               std::string *error, const struct stat *known, bool &checkOpened)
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
            setError(error, errorText("cannot read", from, errno));
            ::close(fd);
            return -1;
        }
        if (listed && !sameEntry(status, *listed)) {
            ::close(fd);
            setError(error, from + ": is no longer the file that was listed");
            return -1;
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
        return -1;
    }
    std::string destination(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link.get(), "", destination.data(), destination.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= destination.size()) {
        setError(error, errorText("cannot read the link", from, length < 0 ? errno : ENAMETOOLONG));
        return -1;
    }
    destination.resize(static_cast<std::size_t>(length));
    if (destination.front() != '/')
        destination = folderOfLink(from) + destination;
    const int target = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (target < 0) {
        setError(error, errorText("cannot open", destination, errno));
    } else if (::fstat(target, &status) != 0) {
        setError(error, errorText("cannot read", destination, errno));
        ::close(target);
        return -1;
    }
    return target;
}

// The data of a copy in a file without a name in the target's folder, with what was read.
struct LinuxPreparedCopy final : PreparedCopy {
    Descriptor data;
    bool published = false; // the descriptor then only waits to be closed
    struct stat sourceStatus {};
    FileIdentity copy;
};

class LinuxFileSystem final : public FileSystem {
public:
    explicit LinuxFileSystem(TemporaryKind temporaries) : m_temporaries(temporaries), m_umask(currentUmask()) {}
    ~LinuxFileSystem() override { closeRunFolders(); }

    void openRunFolders(const std::string &fromFolder, const std::string &toFolder) override
    {
        closeRunFolders();
        hold(m_from, fromFolder);
        hold(m_to, toFolder);
        // Asked of each run's To folder afresh: the last one may have been another disk.
        m_unnamedRefused.store(false, std::memory_order_relaxed);
        takeStockOfTo();
        m_sameFolder = m_from.fd >= 0 && m_to.fd >= 0 && m_from.status.st_dev == m_to.status.st_dev
            && m_from.status.st_ino == m_to.status.st_ino;
    }

    void closeRunFolders() override
    {
        // A record the trash wrote ahead for a file of the run that did not go is taken back.
        if (m_trash)
            m_trash->dropAhead();
        m_from.close();
        m_to.close();
        m_sameFolder = false;
        m_toNames.reset();
        m_toTemporaries.clear();
        m_toFoldsCase = false;
        const std::lock_guard lock(m_readMutex);
        m_read.clear();
    }

    bool listFiles(const std::string &folder, std::vector<std::string> &names,
                   std::vector<std::string> *links) override
    {
        names.clear();
        if (links)
            links->clear();
        return forEachOrdinaryFile(folder, [&](const char *name, bool isLink) {
            names.emplace_back(name);
            if (isLink && links)
                links->emplace_back(name);
            return true;
        });
    }

    bool visitFiles(const std::string &folder, const TakeListedFile &take) override
    {
        std::string held;
        return forEachOrdinaryFile(folder, [&](const char *name, bool isLink) {
            held.assign(name);
            return take(held, isLink);
        });
    }

    bool readAttributes(const std::string &path, std::uint32_t &attributes, FileIdentity *identity) override
    {
        struct stat status;
        const Place place = placeOf(path);
        if (::fstatat(place.folder, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (identity)
            *identity = identityOf(status);
        if (place.held && place.folder == m_from.fd && S_ISREG(status.st_mode))
            keepRead(place.name, status);
        // A link to a file stands for that file; a link to anything else, or to nothing,
        // is no ordinary file.
        struct stat destination;
        const bool linkToFile = S_ISLNK(status.st_mode) && ::fstatat(place.folder, place.name, &destination, 0) == 0
            && S_ISREG(destination.st_mode);
        if (linkToFile)
            status = destination;

        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/')
            name.remove_suffix(1);
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);

        attributes = 0;
        if ((status.st_mode & S_IWUSR) == 0)
            attributes |= AttributeReadOnly;
        if (isHiddenName(name))
            attributes |= AttributeHidden;
        if (!S_ISREG(status.st_mode))
            attributes |= AttributeSystem;
        if (S_ISDIR(status.st_mode))
            attributes |= AttributeDirectory;
        if (S_ISLNK(status.st_mode) || linkToFile)
            attributes |= AttributeLink;
        return true;
    }

    bool anyFileMatches(const std::string &path) override
    {
        const PathParts parts = splitPath(path);
        const bool anyFile = parts.name.empty();
        if (anyFile || parts.name.find_first_of("*?") != std::string::npos) {
            bool found = false;
            forEachOrdinaryFile(parts.folder, [&](const char *name, bool) {
                found = anyFile || wildcardMatch(parts.name, name);
                return !found;
            });
            return found;
        }
        // The run asks this once per new name with overwrite prevention on, so a plain
        // name costs one system call whatever the folder holds (two for a link).
        if (isHiddenName(parts.name) || isTemporaryName(parts.name))
            return false;
        const Place place = placeOf(path);
        if (place.folder == m_to.fd && m_toNames && !toHolds(place.name))
            return false;
        struct stat status;
        if (::fstatat(place.folder, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(status.st_mode) && ::fstatat(place.folder, place.name, &status, 0) != 0)
            return false;
        return S_ISREG(status.st_mode);
    }

    EntryKind entryAt(const std::string &path) override
    {
        const Place place = placeOf(path);
        if (place.folder == m_to.fd && m_toNames && !toHolds(place.name))
            return EntryKind::None;
        struct stat status;
        if (::fstatat(place.folder, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || errno == ENOTDIR ? EntryKind::None : EntryKind::Unknown;
        if (S_ISDIR(status.st_mode))
            return EntryKind::Folder;
        if (S_ISREG(status.st_mode))
            return isReadOnlyFile(status) ? EntryKind::ReadOnlyFile : EntryKind::File;
        return EntryKind::Other;
    }

    EntryKind entryForNewName(const std::string &path) override
    {
        const Place place = placeOf(path);
        if (place.folder == m_to.fd && m_toNames)
            return toHolds(place.name) ? EntryKind::File : EntryKind::None;
        return entryAt(path);
    }

    bool opensForReading(const std::string &path, bool followLink, std::string *error) override
    {
        // Opened as openSource opens a copy's source, so that a refusal is the one the copy
        // would meet, in its words; non-blocking, so that no fifo put there can hold it.
        const Place place = placeOf(path);
        const int fd =
            ::openat(place.folder, place.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // A link where a plain file was listed, or a file gone: the copy tells of those itself.
        const int refusal = errno;
        if (refusal != EACCES && refusal != EPERM)
            return true;
        // The copy opens a link's destination by the path the link holds, and names that.
        std::string shown = path;
        if (followLink) {
            std::string destination(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(place.folder, place.name, destination.data(), destination.size());
            if (length > 0 && std::size_t(length) < destination.size()) {
                destination.resize(std::size_t(length));
                shown = destination.front() == '/' ? destination : folderOfLink(path) + destination;
            }
        }
        setError(error, errorText("cannot open", shown, refusal));
        return false;
    }

    CopyResult copyFile(const std::string &from, const std::string &to, CopyMode mode,
                        const KeepGoing &keepGoing, std::string *error, CopyRecord *record,
                        const FileIdentity *listed) override
    {
        const Place sourcePlace = placeOf(from);
        // A plain file whose attributes were just read for this copy is not looked at again
        // before it is read: the look after the read holds it to the listed file as well.
        std::optional<struct stat> known;
        if (listed && sourcePlace.held && sourcePlace.folder == m_from.fd)
            known = takeRead(sourcePlace.name, *listed);
        struct stat sourceStatus;
        bool checkOpened = false;
        Descriptor source(openSource(sourcePlace, from, listed, sourceStatus, error, known ? &*known : nullptr,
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
        const Place targetPlace = placeOf(to);
        bool targetTaken = false;
        const bool mayBeTheSource = !(sourcePlace.held && targetPlace.held && !m_sameFolder)
            || sourceStatus.st_nlink > 1;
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
        const Copying copying{source.get(), sourceStatus, from,  to,    splitPath(to), targetPlace,
                              mode,         keepGoing,    error, checkOpened ? listed : nullptr};
        CopyResult result = CopyResult::Failed;
        FileIdentity copy;
        // The held To folder that has refused files without a name is not asked again.
        const bool inTo = targetPlace.held && targetPlace.folder == m_to.fd;
        if (m_temporaries == TemporaryKind::Unnamed && !(inTo && m_unnamedRefused.load(std::memory_order_relaxed))) {
            Descriptor unnamed(::openat(copying.folderFd(), copying.folderName(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                        bitsAtCreation ? bits : 0600));
            if (unnamed.get() >= 0) {
                result = copyThroughUnnamed(copying, unnamed.get(), targetTaken, copy);
            } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                setError(error, errorText("cannot create a file in", copying.target.folder, errno));
                return CopyResult::Failed;
            } else {
                if (inTo)
                    m_unnamedRefused.store(true, std::memory_order_relaxed);
                result = copyThroughNamed(copying, copy);
            }
        } else {
            result = copyThroughNamed(copying, copy);
        }
        if (result == CopyResult::Ok) {
            gaveName(copying);
            if (record) {
                *record = {identityOf(sourceStatus), copy};
                // Read after publishing, which changes it; only from the very copy.
                struct stat published;
                if (::fstatat(targetPlace.folder, targetPlace.name, &published, AT_SYMLINK_NOFOLLOW) == 0
                    && std::uint64_t(published.st_ino) == copy.inode && std::uint64_t(published.st_dev) == copy.device)
                    record->copyChangedNs =
                        std::int64_t(published.st_ctim.tv_sec) * 1'000'000'000 + published.st_ctim.tv_nsec;
            }
        }
        return result;
    }

    std::string nameNotHeld(const std::string &folder, const std::string &name) override
    {
        for (std::size_t at = 0; at < name.size(); ++at) {
            const unsigned char c = static_cast<unsigned char>(name[at]);
            const bool last = at + 1 == name.size();
            if (c < 0x20 || c == 0x7f || std::strchr("\"*:<>?\\|", c) != nullptr) {
                // One probe for all control bytes: the file systems that refuse one refuse all.
                const std::string trait = c < 0x20 || c == 0x7f ? std::string(1, '\x01') : std::string(1, char(c));
                if (!holds(folder, "x" + trait + "x"))
                    return c < 0x20 || c == 0x7f ? std::string("hold a control character")
                                                 : std::string("hold \"") + char(c) + '"';
            } else if (last && (c == '.' || c == ' ') && !holds(folder, std::string("x") + char(c))) {
                return c == '.' ? "end in a dot" : "end in a space";
            }
        }
        return {};
    }

    void setPublishSteps(PublishSteps steps) override { m_publishSteps = std::move(steps); }

    bool preparesCopies() const override
    {
        return m_temporaries == TemporaryKind::Unnamed && !m_unnamedRefused.load(std::memory_order_relaxed);
    }

    std::unique_ptr<PreparedCopy> prepareCopy(const std::string &from, const std::string &toFolder,
                                              const KeepGoing &keepGoing, bool &passedBy, int *failure) override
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
        const Place sourcePlace = placeOf(from);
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
        Descriptor source(openSource(sourcePlace, from, &prepared->listed, prepared->sourceStatus, nullptr, &entry,
                                     checkOpened));
        if (source.get() < 0 || !S_ISREG(prepared->sourceStatus.st_mode))
            return failed(source.get() < 0 ? errno : 0);

        const bool held = m_to.fd >= 0 && toFolder == m_to.prefix;
        const mode_t bits = prepared->sourceStatus.st_mode & 0777;
        const bool bitsAtCreation = (bits & ~m_umask) == bits;
        prepared->data.reset(::openat(held ? m_to.fd : AT_FDCWD, held ? "." : toFolder.c_str(),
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
        const Copying copying{source.get(),    prepared->sourceStatus, from,
                              toFolder,        splitPath(toFolder),    Place{},
                              CopyMode::NoClobber, keepGoing,          &ignored,
                              checkOpened ? &prepared->listed : nullptr};
        errno = 0;
        if (fill(copying, prepared->data.get()) != CopyResult::Ok)
            return failed(errno);
        struct stat status;
        if (::fstat(prepared->data.get(), &status) != 0)
            return failed(errno);
        prepared->copy = identityOf(status);
        return prepared;
    }

    CopyResult publishCopy(PreparedCopy &preparedCopy, const std::string &to, std::string *error,
                           CopyRecord *record) override
    {
        auto *prepared = dynamic_cast<LinuxPreparedCopy *>(&preparedCopy);
        if (!prepared || prepared->data.get() < 0 || prepared->published) {
            setError(error, to + ": cannot be published");
            return CopyResult::Failed;
        }
        const Place place = placeOf(to);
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
        if (m_toNames && folder == m_to.fd)
            m_toNames->emplace(toKey(place.name));
        if (record) {
            // The name now leads to this very file, whose change time the link has just set:
            // read from the descriptor, with no lookup of the name.
            *record = {identityOf(prepared->sourceStatus), prepared->copy};
            struct stat published;
            if (::fstat(prepared->data.get(), &published) == 0)
                record->copyChangedNs =
                    std::int64_t(published.st_ctim.tv_sec) * 1'000'000'000 + published.st_ctim.tv_nsec;
        }
        // Published: what is left is a descriptor to close, which whoever drops the copy does.
        prepared->published = true;
        return CopyResult::Ok;
    }

    bool moveToTrash(const std::string &path, const FileIdentity *expected, std::string *trashedAs,
                     std::string *failure) override
    {
        // An entry of a run's folder goes relative to the folder held for the run, whose path
        // and mount the trash reads once.
        HeldFolder *held = m_from.nameIn(path) ? &m_from : m_to.nameIn(path) ? &m_to : nullptr;
        if (!held)
            return trash().trash(path, expected, trashedAs, failure) == FreedesktopTrash::Result::Trashed;
        const char *name = held->nameIn(path);
        if (trash().trashFrom(originOf(*held), name, expected, trashedAs, failure) != FreedesktopTrash::Result::Trashed)
            return false;
        // An original gone from a From folder that is the To folder too, however the two
        // paths are written: its name is free for a later new name, as a look at the disk
        // finds. (A file a copy takes the place of is not: the copy takes its name, or it is
        // put back.)
        if (m_toNames && held == &m_from && m_sameFolder)
            m_toNames->erase(name);
        return true;
    }

    void mayTrashNext(const std::string &path) override
    {
        if (const char *name = m_from.nameIn(path))
            trash().prepareFrom(originOf(m_from), name);
    }

    bool removeLeftoverTemporaries(const std::string &folder) override
    {
        std::vector<std::string> leftovers;
        bool read = true;
        if (m_toNames && folder == m_to.prefix) {
            // The held To folder's names were read when it was held: not read again.
            for (const std::string &name : m_toTemporaries)
                leftovers.push_back(folder + name);
        } else {
            read = forEachEntry(folder, [&](DIR *dir, const dirent *entry) {
                if (isTemporaryName(entry->d_name) && isRegularEntry(dir, entry))
                    leftovers.push_back(folder + (folder.ends_with('/') ? "" : "/") + entry->d_name);
                return true;
            });
        }
        for (const std::string &path : leftovers) {
            struct stat status;
            if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && carriesTemporaryMark(path))
                moveToTrash(path, nullptr, nullptr, nullptr);
        }
        return read;
    }

private:
    struct Copying {
        int source;
        const struct stat &sourceStatus;
        const std::string &from;
        const std::string &to;
        PathParts target;
        Place place; // of the target
        CopyMode mode;
        const KeepGoing &keepGoing;
        std::string *error;
        // Where given, the open source was not looked at before it was read: it must prove to
        // be this listed entry before the copy counts.
        const FileIdentity *unchecked = nullptr;

        // The target's folder, as a descriptor and a name relative to it, and the target's
        // name relative to that descriptor.
        int folderFd() const { return place.held ? place.folder : AT_FDCWD; }
        const char *folderName() const { return place.held ? "." : target.folder.c_str(); }
        const char *name() const { return place.name; }
    };

    static void hold(HeldFolder &folder, const std::string &text)
    {
        if (text.empty() || text.back() != '/')
            return;
        folder.fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder.fd >= 0 && ::fstat(folder.fd, &folder.status) != 0)
            folder.close();
        if (folder.fd >= 0)
            folder.prefix = text;
    }

    // The home trash is the one the desktop library uses. Like the library, it is looked up at
    // the first use, not when the file system is made, so that a trash set up in the
    // environment meanwhile is the one both take.
    FreedesktopTrash &trash()
    {
        if (!m_trash)
            m_trash.emplace(g_get_user_data_dir());
        return *m_trash;
    }

    static FreedesktopTrash::Origin &originOf(HeldFolder &held)
    {
        if (!held.trashOrigin)
            held.trashOrigin.emplace(held.fd);
        return *held.trashOrigin;
    }

    Place placeOf(const std::string &path) const
    {
        if (const char *name = m_from.nameIn(path))
            return {m_from.fd, name, true};
        if (const char *name = m_to.nameIn(path))
            return {m_to.fd, name, true};
        return {AT_FDCWD, path.c_str(), false};
    }

    // The names in the To folder when the run began, and those the run has given since: a
    // name outside them was free a moment ago, and is not looked up again. Should another
    // program take it meanwhile, the copy, which never links onto a taken name, finds out.
    void takeStockOfTo()
    {
        if (m_to.fd < 0)
            return;
        const int fd = ::openat(m_to.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        const DirHandle closer(dir);
        std::unordered_set<std::string> names;
        std::vector<std::string> temporaries;
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry)
                break;
            names.emplace(entry->d_name);
            if (isTemporaryName(entry->d_name))
                temporaries.emplace_back(entry->d_name);
        }
        if (errno != 0)
            return;
        m_toFoldsCase = foldsCase(m_to.fd, names);
        if (m_toFoldsCase) {
            std::unordered_set<std::string> folded;
            for (const std::string &name : names)
                folded.insert(foldedName(name.c_str()));
            names = std::move(folded);
        }
        m_toNames = std::move(names);
        m_toTemporaries = std::move(temporaries);
    }

    // Whether the folder's file system keeps a name ending in ending as it is written: a
    // hidden probe under such a name is made, looked for in the listing under exactly that
    // name (a file system may drop a last dot and still make the file), and removed. Asked
    // once per folder and ending.
    bool holds(const std::string &folderText, const std::string &ending)
    {
        std::string folderPath = folderText;
        Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0 && errno == ENOENT) {
            // The To folder is yet to be made: its parent answers for it.
            while (folderPath.size() > 1 && folderPath.back() == '/')
                folderPath.pop_back();
            folderPath = splitPath(folderPath).folder;
            folder.reset(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        struct stat status;
        if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0)
            return true; // cannot tell: the copy says why, should it fail
        const std::string key = std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino) + ':' + ending;
        if (const auto known = m_holds.find(key); known != m_holds.end())
            return known->second;
        bool held = true;
        for (int attempt = 0; attempt < 10; ++attempt) {
            const std::string probe = randomTemporaryName() + ending;
            const int fd = ::openat(folder.get(), probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0) {
                // Refused outright (ENOENT, EINVAL, EPERM, EILSEQ, as the file system words it);
                // a folder that refuses every new file says nothing about names.
                held = errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT;
                break;
            }
            ::close(fd);
            bool listed = false;
            forEachEntry(folderPath, [&](DIR *, const dirent *entry) {
                listed = probe == entry->d_name;
                return !listed;
            });
            held = listed;
            ::unlinkat(folder.get(), probe.c_str(), 0);
            break;
        }
        m_holds.emplace(key, held);
        return held;
    }

    // How the held To folder's names are kept: as they are, or folded where the folder finds
    // a name under any case of it.
    std::string toKey(const char *name) const { return m_toFoldsCase ? foldedName(name) : std::string(name); }
    bool toHolds(const char *name) const { return m_toNames->count(toKey(name)) != 0; }

    // The status of a plain file in the From folder as readAttributes read it, for its copy
    // to start from. Kept for a few files at a time: a file the run skips is never copied.
    void keepRead(const char *name, const struct stat &status)
    {
        const std::lock_guard lock(m_readMutex);
        if (m_read.size() >= 64)
            m_read.clear();
        m_read.insert_or_assign(name, status);
    }

    // The kept status of name, taken away, when it is that of the listed file.
    std::optional<struct stat> takeRead(const char *name, const FileIdentity &listed)
    {
        const std::lock_guard lock(m_readMutex);
        const auto found = m_read.find(name);
        if (found == m_read.end())
            return std::nullopt;
        const struct stat status = found->second;
        m_read.erase(found);
        if (identityOf(status) != listed)
            return std::nullopt;
        return status;
    }

    void gaveName(const Copying &copying)
    {
        if (m_toNames && copying.place.folder == m_to.fd)
            m_toNames->emplace(toKey(copying.place.name));
    }

    // Gives the unnamed file a name in the target's folder; false with errno set.
    bool link(int unnamed, const Copying &copying, const char *name) { return link(unnamed, copying.folderFd(), name); }
    bool link(int unnamed, int folder, const char *name)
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

    // The data, the attributes, and the check that the source was read whole and
    // unchanged: a copy of a file that shrank or changed meanwhile is no copy of it.
    static CopyResult fill(const Copying &copying, int to)
    {
        int failure = 0;
        off_t copied = 0;
        const CopyDataResult data =
            posix::copyData(copying.source, to, copying.sourceStatus, copying.keepGoing, copied, failure);
        struct stat after;
        const bool looked = (data == CopyDataResult::Ok || copying.unchecked) && ::fstat(copying.source, &after) == 0;
        // Another entry put at the source's name since its listing fails the copy as it does
        // when the open finds it, whatever the read made of it.
        if (copying.unchecked && looked) {
            if (!sameEntry(after, *copying.unchecked)) {
                setError(copying.error, copying.from + ": is no longer the file that was listed");
                return CopyResult::Failed;
            }
            if (!S_ISREG(after.st_mode)) {
                setError(copying.error,
                         copying.from + (S_ISDIR(after.st_mode) ? ": is a folder" : ": is not a regular file"));
                return CopyResult::Failed;
            }
        }
        switch (data) {
        case CopyDataResult::Stopped:
            setError(copying.error, "copy to " + copying.to + " stopped");
            return CopyResult::Stopped;
        case CopyDataResult::Failed:
            setError(copying.error, errorText("cannot write", copying.to, failure));
            return CopyResult::Failed;
        case CopyDataResult::Ok:
            break;
        }
        if (copied != copying.sourceStatus.st_size || !looked || !S_ISREG(after.st_mode)
            || !untouchedSince(identityOf(copying.sourceStatus), identityOf(after))) {
            setError(copying.error, copying.from + ": changed while it was copied");
            return CopyResult::Failed;
        }
        std::string step;
        if (!posix::copyMetadata(copying.source, to, copying.sourceStatus, posix::Faithful::NewFile, failure, step)) {
            setError(copying.error, errorText(("cannot keep " + step + " of").c_str(), copying.to, failure));
            return CopyResult::Failed;
        }
        return CopyResult::Ok;
    }

    CopyResult copyThroughUnnamed(const Copying &copying, int unnamed, bool targetTaken, FileIdentity &copy)
    {
        if (const CopyResult filled = fill(copying, unnamed); filled != CopyResult::Ok)
            return filled;
        struct stat status;
        if (::fstat(unnamed, &status) == 0)
            copy = identityOf(status);
        const std::string &to = copying.to;
        std::string *error = copying.error;

        // The file has no name until it is complete: closing it unpublished discards it.
        // Linking fails on a taken name, so "never overwrite" holds even against a file that
        // appeared while the data was being copied.
        if (!targetTaken) {
            if (link(unnamed, copying, copying.name()))
                return CopyResult::Ok;
            if (errno != EEXIST) {
                setError(error, errorText("cannot create", to, errno));
                return CopyResult::Failed;
            }
            if (copying.mode == CopyMode::NoClobber) {
                setError(error, to + ": exists");
                return CopyResult::TargetExists;
            }
        }

        // A name cannot be replaced by a link, so the complete file gets a hidden name
        // first and is renamed over the old one, which stays whole until that moment (a
        // symbolic link there is replaced itself, its destination is not written).
        markTemporary(unnamed);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary = copying.place.held ? randomTemporaryName()
                                                             : copying.target.folder + "/" + randomTemporaryName();
            if (!link(unnamed, copying, temporary.c_str())) {
                if (errno == EEXIST)
                    continue;
                setError(error, errorText("cannot create", temporary, errno));
                return CopyResult::Failed;
            }
            if (targetRefusesReplacement(to)) {
                ::unlinkat(copying.folderFd(), temporary.c_str(), 0);
                setError(error, to + ": is read-only");
                return CopyResult::Failed;
            }
            if (posix::renameKeepingTimes(copying.folderFd(), temporary.c_str(), copying.folderFd(), copying.name(), 0)
                != 0) {
                const int renameError = errno;
                ::unlinkat(copying.folderFd(), temporary.c_str(), 0);
                setError(error, errorText("cannot replace", to, renameError));
                return CopyResult::Failed;
            }
            unmarkTemporary(unnamed);
            return CopyResult::Ok;
        }
        setError(error, "no free temporary name in " + copying.target.folder);
        return CopyResult::Failed;
    }

    // Makes the hidden temporary a named copy is written to, exclusively under a fresh name;
    // name receives it relative to the target's folder descriptor.
    int makeTemporary(const Copying &copying, std::string &name)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string fresh = randomTemporaryName();
            name = copying.place.held ? fresh : copying.target.folder + "/" + fresh;
            // Told before it exists: a kill right after the open leaves nothing untold.
            if (m_publishSteps.temporary)
                m_publishSteps.temporary(copying.to, copying.target.folder + "/" + fresh);
            const int fd = ::openat(copying.folderFd(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }
        errno = EEXIST;
        return -1;
    }

    // Gives the complete temporary the name of the target without replacing anything there
    // (see posix::moveNoReplace), by the first way the target's file system takes.
    CopyResult publishNamed(const Copying &copying, const std::string &temporary, dev_t device,
                            const std::function<CopyResult(CopyResult, std::string)> &discard)
    {
        int failure = 0;
        const auto reserved = [&](const struct stat &made) {
            if (m_publishSteps.reserved)
                m_publishSteps.reserved(copying.to, identityOf(made));
        };
        switch (posix::moveNoReplace(copying.folderFd(), temporary.c_str(), copying.folderFd(), copying.name(),
                                     m_publishWays[device], failure, reserved)) {
        case posix::NoReplace::Named:
            return CopyResult::Ok;
        case posix::NoReplace::Taken:
            return discard(CopyResult::TargetExists, copying.to + ": exists");
        case posix::NoReplace::Failed:
            break;
        }
        return discard(CopyResult::Failed, errorText("cannot create", copying.to, failure));
    }

    CopyResult copyThroughNamed(const Copying &copying, FileIdentity &copy)
    {
        const std::string &to = copying.to;
        const int folder = copying.folderFd();
        std::string temporary;
        Descriptor named(makeTemporary(copying, temporary));
        if (named.get() < 0) {
            setError(copying.error, errorText("cannot create a file in", copying.target.folder, errno));
            return CopyResult::Failed;
        }
        markTemporary(named.get());
        const auto discard = [&](CopyResult result, std::string text) {
            named.reset();
            ::unlinkat(folder, temporary.c_str(), 0);
            setError(copying.error, std::move(text));
            return result;
        };

        if (const CopyResult filled = fill(copying, named.get()); filled != CopyResult::Ok) {
            named.reset();
            ::unlinkat(folder, temporary.c_str(), 0);
            return filled;
        }
        struct stat status {};
        if (::fstat(named.get(), &status) == 0)
            copy = identityOf(status);
        // Some FUSE drivers of FAT and exFAT drop a modification time set alone and keep the
        // time of the write; given with the access time (the copy's own), it holds.
        if (status.st_mtim.tv_sec / 2 != copying.sourceStatus.st_mtim.tv_sec / 2) {
            const struct timespec times[2] = {status.st_atim, copying.sourceStatus.st_mtim};
            if (::futimens(named.get(), times) == 0 && ::fstat(named.get(), &status) == 0)
                copy = identityOf(status);
        }
        // The published file carries no mark; a kill in the moment between here and the
        // rename leaves an unmarked leftover, which is left alone.
        unmarkTemporary(named.get());
        if (named.close() != 0)
            return discard(CopyResult::Failed, errorText("cannot write", to, errno));

        CopyResult published = CopyResult::Ok;
        if (copying.mode == CopyMode::Replace) {
            if (targetRefusesReplacement(to))
                return discard(CopyResult::Failed, to + ": is read-only");
            if (posix::renameKeepingTimes(folder, temporary.c_str(), folder, copying.name(), 0) != 0)
                return discard(CopyResult::Failed, errorText("cannot replace", to, errno));
        } else {
            published = publishNamed(copying, temporary, status.st_dev, discard);
        }
        // What the disk itself now holds, past what the kernel kept of the calls: a FUSE
        // driver may answer a time it was given and store another (or none).
        struct statx fresh;
        if (published == CopyResult::Ok
            && ::statx(folder, copying.name(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh)
                == 0
            && fresh.stx_ino == copy.inode) {
            copy.size = fresh.stx_size;
            copy.modifiedNs = std::int64_t(fresh.stx_mtime.tv_sec) * 1'000'000'000 + fresh.stx_mtime.tv_nsec;
        }
        return published;
    }

    TemporaryKind m_temporaries;
    mode_t m_umask;
    std::optional<FreedesktopTrash> m_trash;
    HeldFolder m_from;
    HeldFolder m_to;
    bool m_sameFolder = false;
    std::optional<std::unordered_set<std::string>> m_toNames; // folded where the folder folds case
    std::vector<std::string> m_toTemporaries; // the names in it a copy's temporary could have, as they are
    bool m_toFoldsCase = false;
    std::mutex m_readMutex;
    std::unordered_map<std::string, struct stat> m_read;
    bool m_linkByDescriptor = true;
    std::atomic<bool> m_unnamedRefused{false};
    PublishSteps m_publishSteps;
    std::unordered_map<std::string, bool> m_holds; // by folder and ending, once probed
    std::unordered_map<dev_t, posix::NoReplaceWays> m_publishWays; // by device
};

} // namespace

std::unique_ptr<FileSystem> makeLinuxFileSystem(TemporaryKind temporaries)
{
    return std::make_unique<LinuxFileSystem>(temporaries);
}

std::unique_ptr<FileSystem> makeNativeFileSystem() { return makeLinuxFileSystem(TemporaryKind::Unnamed); }

} // namespace platform
