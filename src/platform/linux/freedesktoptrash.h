#pragma once

#include "platform/filesystem.h"
#include "platform/linux/trashfolders.h"
#include "platform/linux/trashnames.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {


// The freedesktop.org trash, written directly: an info record created exclusively in
// info/, then the entry put into files/ under the same name. Whichever trash takes the
// entry, the caller learns its name there; where none can, the entry stays and the caller
// learns why.
//
// Where an entry goes:
// - into the home trash (DATA_HOME/Trash) by one rename, when it lives on that trash's
//   file system;
// - into the trash of its own mount, by one rename: $topdir/.Trash/$uid when
//   $topdir/.Trash is a sticky folder (never a link), else $topdir/.Trash-$uid, made
//   private when missing; never through a link, never one that belongs to someone else.
//   A memory file system (a tmpfs), an overlay and the system's own mounts (the root
//   file system, /tmp, /var, ...) get no trash of their own: the desktop shows none there,
//   so nothing put there could be found or restored;
// - into the home trash by copy where neither can take it (a tmpfs, a bind mount that
//   refuses the rename, a mount without a trash of its own): its record is written and
//   the entry copied whole into files/, both flushed to the disk, and only then is the
//   original removed, and only while it is still the file that was copied.
// Costs a handful of system calls per file on a rename, with no scan of any trash however
// full it is.
class FreedesktopTrash {
public:
    enum class Result {
        Trashed,
        NotExpected, // the path holds nothing, or no longer the expected file: left alone
        Failed,      // no trash could take it: it stays where it is, unchanged
    };

    // dataHome: the folder whose "Trash" is the home trash ($XDG_DATA_HOME).
    explicit FreedesktopTrash(std::string dataHome);
    FreedesktopTrash(const FreedesktopTrash &) = delete;
    FreedesktopTrash &operator=(const FreedesktopTrash &) = delete;

    // Moves the entry at path itself (a symbolic link is moved as a link) into a trash.
    // With expected given, only while the entry is still that file. trashedAs receives the
    // path the entry now has inside a trash's files/; reason, on Failed, why it stayed.
    Result trash(const std::string &path, const FileIdentity *expected = nullptr, std::string *trashedAs = nullptr,
                 std::string *reason = nullptr);
    // The same for the entry name in the open folder.
    Result trashIn(int folder, const std::string &name, const FileIdentity *expected = nullptr,
                   std::string *trashedAs = nullptr, std::string *reason = nullptr);

    // A folder whose entries go to the trash one after another (a run's From or To folder),
    // held open by the caller: its path, its status and its mount are read once, at the
    // first entry, and every later entry is moved relative to the same descriptor. The
    // records name the folder by the path it had then, as the run's journal does.
    class Origin {
    public:
        explicit Origin(int folder) : m_fd(folder) {}
        int fd() const { return m_fd; }

    private:
        friend class FreedesktopTrash;
        int m_fd;
        bool m_read = false;
        std::string m_path;    // as the kernel knew it when read; empty when it has none
        std::string m_escapedPrefix; // m_path and its separator as a record writes them
        struct stat m_status {};
        std::uint64_t m_mountId = 0;
        bool m_mountKnown = false;
    };
    // The same for the entry name in the origin's folder.
    Result trashFrom(Origin &origin, const std::string &name, const FileIdentity *expected = nullptr,
                     std::string *trashedAs = nullptr, std::string *reason = nullptr);


    using Folder = TrashFolders::Folder;

private:
    enum class Way { Rename, Copy };

    // One entry on its way: the file it must be, and what the last look at it found.
    struct Entry {
        explicit Entry(const std::string &entryName) : name(entryName) {}
        const std::string &name;
        FileIdentity found;
        dev_t device = 0;
        bool identityKnown = false; // found and device are set (given, or from the first look)
        bool looked = false;
        struct stat status {};      // what the last look found
        bool refused = false;       // the look found no file the trash takes: refusal says why
        std::string refusal;
    };

    bool readOrigin(Origin &origin, std::string &why);
    Result lookAt(int folder, Entry &entry);
    Result put(const Folder &trash, int folder, const struct stat &folderStatus, const Origin &origin, Entry &entry,
               Way way, std::string *trashedAs, std::string &why);
    std::string recordOf(const Origin &origin, const std::string &name);
    const std::string &deletionDate();

    TrashFolders m_folders;
    int m_lastError = 0; // of the last failed put: EXDEV sends the entry the other way
    std::time_t m_dateSecond = -1;
    std::string m_dateText;
};

} // namespace platform
