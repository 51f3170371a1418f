#pragma once

#include "platform/filesystem.h"
#include "platform/linux/freedesktoptrash.h"
#include "platform/linux/runfolders.h"

#include <optional>
#include <string>

namespace platform {

// Which way a file goes to the desktop trash: an entry of a run's folder relative to the
// folder held for it, whose path and mount the trash reads once; any other path by itself.
// Also sends a folder's leftover temporaries there.
//
// Threads: the run's thread only, as FreedesktopTrash wants. closeRunFolders() runs before
// the folders it routes from close.
class TrashRouting {
public:
    explicit TrashRouting(RunFolders &folders) : m_folders(folders) {}

    bool moveToTrash(const std::string &path, const FileIdentity *expected, std::string *trashedAs,
                     std::string *failure);
    bool removeLeftoverTemporaries(const std::string &folder);
    // The folders' paths and mounts are read afresh for the next run.
    void closeRunFolders();

private:
    FreedesktopTrash &trash();
    FreedesktopTrash::Origin &originOf(const RunFolders::Held &held, std::optional<FreedesktopTrash::Origin> &origin);

    RunFolders &m_folders;
    std::optional<FreedesktopTrash> m_trash;
    std::optional<FreedesktopTrash::Origin> m_fromOrigin; // once an entry of the From folder went
    std::optional<FreedesktopTrash::Origin> m_toOrigin;
};

} // namespace platform
