#include "platform/linux/listing.h"

#include "platform/filenames.h"
#include "platform/linux/entrybasics.h"
#include "platform/linux/folderentries.h"
#include "platform/linux/posixfile.h"
#include "platform/wildcard.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using posix::Descriptor;
using posix::identityOf;

bool Listing::listFiles(const std::string &folder, std::vector<std::string> &names, std::vector<std::string> *links)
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

bool Listing::visitFiles(const std::string &folder, const TakeListedFile &take)
{
    std::string held;
    return forEachOrdinaryFile(folder, [&](const char *name, bool isLink) {
        held.assign(name);
        return take(held, isLink);
    });
}

bool Listing::readAttributes(const std::string &path, std::uint32_t &attributes, FileIdentity *identity)
{
    struct stat status;
    const RunFolders::Place place = m_folders.placeOf(path);
    if (::fstatat(place.folder, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (identity)
        *identity = identityOf(status);
    if (m_folders.inFrom(place) && S_ISREG(status.st_mode))
        m_folders.keepRead(place.name, status);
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

bool Listing::anyFileMatches(const std::string &path)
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
    const RunFolders::Place place = m_folders.placeOf(path);
    if (m_folders.inTo(place) && m_folders.knowsToNames() && !m_folders.toHolds(place.name))
        return false;
    struct stat status;
    if (::fstatat(place.folder, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(status.st_mode) && ::fstatat(place.folder, place.name, &status, 0) != 0)
        return false;
    return S_ISREG(status.st_mode);
}

EntryKind Listing::entryAt(const std::string &path)
{
    const RunFolders::Place place = m_folders.placeOf(path);
    if (m_folders.inTo(place) && m_folders.knowsToNames() && !m_folders.toHolds(place.name))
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

EntryKind Listing::entryForNewName(const std::string &path)
{
    const RunFolders::Place place = m_folders.placeOf(path);
    if (m_folders.inTo(place) && m_folders.knowsToNames())
        return m_folders.toHolds(place.name) ? EntryKind::File : EntryKind::None;
    return entryAt(path);
}

bool Listing::opensForReading(const std::string &path, bool followLink, std::string *error)
{
    // Opened as a copy opens its source, so that a refusal is the one the copy would meet,
    // in its words; non-blocking, so that no fifo put there can hold it.
    const RunFolders::Place place = m_folders.placeOf(path);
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

std::string Listing::nameNotHeld(const std::string &folder, const std::string &name)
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

// Whether the folder's file system keeps a name ending in ending as it is written: a hidden
// probe under such a name is made, looked for in the listing under exactly that name (a file
// system may drop a last dot and still make the file), and removed. Asked once per folder
// and ending.
bool Listing::holds(const std::string &folderText, const std::string &ending)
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


} // namespace platform
