#include "platform/linux/runfolders.h"

#include "platform/filenames.h"
#include "platform/linux/entrybasics.h"
#include "platform/linux/folderentries.h"
#include "platform/linux/posixfile.h"

#include <glib.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

namespace platform {

namespace {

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

} // namespace

const char *RunFolders::Held::nameIn(const std::string &path) const
{
    if (fd < 0 || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    const char *name = path.c_str() + prefix.size();
    return std::strchr(name, '/') == nullptr ? name : nullptr;
}

void RunFolders::Held::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    prefix.clear();
}

void RunFolders::open(const std::string &fromFolder, const std::string &toFolder)
{
    close();
    hold(m_from, fromFolder);
    hold(m_to, toFolder);
    takeStockOfTo();
    m_sameFolder = m_from.fd >= 0 && m_to.fd >= 0 && m_from.status.st_dev == m_to.status.st_dev
        && m_from.status.st_ino == m_to.status.st_ino;
}

void RunFolders::close()
{
    m_from.close();
    m_to.close();
    m_sameFolder = false;
    m_toNames.reset();
    m_toTemporaries.clear();
    m_toFoldsCase = false;
    const std::lock_guard lock(m_readMutex);
    m_read.clear();
}

void RunFolders::hold(Held &folder, const std::string &text)
{
    if (text.empty() || text.back() != '/')
        return;
    folder.fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0 && ::fstat(folder.fd, &folder.status) != 0)
        folder.close();
    if (folder.fd >= 0)
        folder.prefix = text;
}

RunFolders::Place RunFolders::placeOf(const std::string &path) const
{
    if (const char *name = m_from.nameIn(path))
        return {m_from.fd, name, true};
    if (const char *name = m_to.nameIn(path))
        return {m_to.fd, name, true};
    return {AT_FDCWD, path.c_str(), false};
}

// A name outside the stock taken here was free a moment ago, and is not looked up again.
// Should another program take it meanwhile, the copy, which never links onto a taken name,
// finds out.
void RunFolders::takeStockOfTo()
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

std::string RunFolders::toKey(const char *name) const
{
    return m_toFoldsCase ? foldedName(name) : std::string(name);
}

bool RunFolders::toHolds(const char *name) const { return m_toNames && m_toNames->count(toKey(name)) != 0; }

void RunFolders::gaveName(const Place &place)
{
    if (m_toNames && inTo(place))
        m_toNames->emplace(toKey(place.name));
}

void RunFolders::freedName(const char *name)
{
    if (m_toNames)
        m_toNames->erase(name);
}

void RunFolders::keepRead(const char *name, const struct stat &status)
{
    const std::lock_guard lock(m_readMutex);
    if (m_read.size() >= 64)
        m_read.clear();
    m_read.insert_or_assign(name, status);
}

std::optional<struct stat> RunFolders::takeRead(const char *name, const FileIdentity &listed)
{
    const std::lock_guard lock(m_readMutex);
    const auto found = m_read.find(name);
    if (found == m_read.end())
        return std::nullopt;
    const struct stat status = found->second;
    m_read.erase(found);
    if (posix::identityOf(status) != listed)
        return std::nullopt;
    return status;
}

} // namespace platform
