#pragma once

// Reading a folder's entries, for the listing, the name probes and the clean-up of
// leftovers alike. Free of state: safe on any thread, each call with a folder stream of its
// own.

#include "platform/filenames.h"
#include "platform/linux/entrybasics.h"

#include <cerrno>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// True when the entry is a regular file, looked at without following a link. Costs a
// system call only where the file system leaves the type out of the directory entry.
inline bool isRegularEntry(DIR *dir, const dirent *entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

enum class ListedKind { Other, File, LinkToFile };

// A regular file, or a symbolic link that leads to one: to a user both are files.
inline ListedKind fileEntryKind(DIR *dir, const dirent *entry)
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

} // namespace platform
