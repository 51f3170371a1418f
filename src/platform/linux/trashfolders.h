#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <sys/types.h>

namespace platform {

// The trash folders a trash puts entries into: the home trash (DATA_HOME/Trash) and the
// trash of each mount, each opened and checked once and held open; opened again only when a
// move into it finds it gone.
//
// Threads: the thread of the trash that owns it only.
class TrashFolders {
public:
    // One trash folder: its info/ and files/ held open.
    struct Folder {
        int info = -1;
        int files = -1;
        std::string filesPath;
        dev_t device = 0;
        ino_t filesInode = 0;
        bool renameKeepsTimes = false; // files/ is on a file system known to keep them
        bool opened = false; // info and files are open, or the mount is known to keep no trash
        std::string failure; // why it cannot be used; empty when it can
        void close();
    };

    explicit TrashFolders(std::string dataHome) : m_dataHome(std::move(dataHome)) {}
    ~TrashFolders();
    TrashFolders(const TrashFolders &) = delete;
    TrashFolders &operator=(const TrashFolders &) = delete;

    // The home trash, made where missing; again opens it anew. Its device is known even
    // where it cannot be used (its failure says why): files there have no other trash.
    bool openHome(bool again = false);
    const Folder &home() const { return m_home; }

    // The trash of the mount the open folder lies on, held by the mount's id, which mountId
    // and mountKnown keep for the folder. Its failure says why none can be used there. A
    // mount that keeps no trash is known as such for as long as these folders are used.
    const Folder &ofMount(int folder, std::uint64_t &mountId, bool &mountKnown, dev_t device, bool again = false);

private:
    std::string m_dataHome;
    Folder m_home;
    std::map<std::uint64_t, Folder> m_mounts; // by mount id
};

} // namespace platform
