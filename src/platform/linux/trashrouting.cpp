#include "platform/linux/trashrouting.h"

#include "platform/filenames.h"
#include "platform/linux/entrybasics.h"
#include "platform/linux/folderentries.h"

#include <glib.h>

#include <vector>

#include <sys/stat.h>

namespace platform {

// The home trash is the one the desktop library uses. Like the library, it is looked up at
// the first use, not when the file system is made, so that a trash set up in the
// environment meanwhile is the one both take.
FreedesktopTrash &TrashRouting::trash()
{
    if (!m_trash)
        m_trash.emplace(g_get_user_data_dir());
    return *m_trash;
}

FreedesktopTrash::Origin &TrashRouting::originOf(const RunFolders::Held &held,
                                                 std::optional<FreedesktopTrash::Origin> &origin)
{
    if (!origin)
        origin.emplace(held.fd);
    return *origin;
}

void TrashRouting::closeRunFolders()
{
    m_fromOrigin.reset();
    m_toOrigin.reset();
}

bool TrashRouting::moveToTrash(const std::string &path, const FileIdentity *expected, std::string *trashedAs,
                               std::string *failure)
{
    const RunFolders::Held &from = m_folders.from();
    const RunFolders::Held &to = m_folders.to();
    const bool inFrom = from.nameIn(path) != nullptr;
    if (!inFrom && !to.nameIn(path))
        return trash().trash(path, expected, trashedAs, failure) == FreedesktopTrash::Result::Trashed;
    const RunFolders::Held &held = inFrom ? from : to;
    const char *name = held.nameIn(path);
    FreedesktopTrash::Origin &origin = originOf(held, inFrom ? m_fromOrigin : m_toOrigin);
    if (trash().trashFrom(origin, name, expected, trashedAs, failure) != FreedesktopTrash::Result::Trashed)
        return false;
    // An original gone from a From folder that is the To folder too, however the two
    // paths are written: its name is free for a later new name, as a look at the disk
    // finds. (A file a copy takes the place of is not: the copy takes its name, or it is
    // put back.)
    if (inFrom && m_folders.sameFolder())
        m_folders.freedName(name);
    return true;
}

bool TrashRouting::removeLeftoverTemporaries(const std::string &folder)
{
    std::vector<std::string> leftovers;
    bool read = true;
    if (m_folders.knowsToNames() && folder == m_folders.to().prefix) {
        // The held To folder's names were read when it was held: not read again.
        for (const std::string &name : m_folders.toTemporaries())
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

} // namespace platform
