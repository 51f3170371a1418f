#pragma once

#include "platform/filesystem.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

// The From and To folders of a run, held open so that the names in them resolve from the
// open folder rather than from the root each time, and the names the To folder holds: those
// it held when the run began and those the run has given since, so that a name outside them
// is known to be free without a look.
//
// Threads: open() and close() run on the run's thread while no other call is under way (no
// worker reads ahead or copies ahead then). Between them, placeOf() and the folders are read
// on any thread. The To folder's names are read and changed on the run's thread only (every
// publish and every trash move happen there). The statuses kept by keepRead(), which the plan
// reads on several threads, are guarded by m_readMutex.
class RunFolders {
public:
    // A folder of the run, held open.
    struct Held {
        std::string prefix; // the folder text with its trailing '/'
        int fd = -1;
        struct stat status {};

        // The name when path is prefix + one name; nullptr for any other path.
        const char *nameIn(const std::string &path) const;
        void close();
    };

    // Where a path resolves from: a held folder and a name in it, or the path itself.
    struct Place {
        int folder = AT_FDCWD;
        const char *name = nullptr;
        bool held = false;
    };

    RunFolders() = default;
    ~RunFolders() { close(); }
    RunFolders(const RunFolders &) = delete;
    RunFolders &operator=(const RunFolders &) = delete;

    void open(const std::string &fromFolder, const std::string &toFolder);
    void close();

    Place placeOf(const std::string &path) const;
    const Held &from() const { return m_from; }
    const Held &to() const { return m_to; }
    bool inFrom(const Place &place) const { return place.held && place.folder == m_from.fd; }
    bool inTo(const Place &place) const { return place.held && place.folder == m_to.fd; }
    // The From folder is the To folder, however the two paths are written.
    bool sameFolder() const { return m_sameFolder; }

    // Whether the To folder's names are known: they are while it is held and could be read.
    bool knowsToNames() const { return m_toNames.has_value(); }
    // Whether name is among them (as the folder compares names: whatever their case where it
    // finds names so).
    bool toHolds(const char *name) const;
    // The names among them that a copy's temporary could have, as they are written.
    const std::vector<std::string> &toTemporaries() const { return m_toTemporaries; }
    // A name the run has just given in the To folder, or one it has freed there.
    void gaveName(const Place &place);
    void freedName(const char *name);

    // The status of a plain file in the From folder as readAttributes read it, for its copy
    // to start from. Kept for a few files at a time: a file the run skips is never copied.
    void keepRead(const char *name, const struct stat &status);
    // The kept status of name, taken away, when it is that of the listed file.
    std::optional<struct stat> takeRead(const char *name, const FileIdentity &listed);

private:
    static void hold(Held &folder, const std::string &text);
    void takeStockOfTo();
    std::string toKey(const char *name) const;

    Held m_from;
    Held m_to;
    bool m_sameFolder = false;
    std::optional<std::unordered_set<std::string>> m_toNames; // folded where the folder folds case
    bool m_toFoldsCase = false;
    std::vector<std::string> m_toTemporaries;
    std::mutex m_readMutex;
    std::unordered_map<std::string, struct stat> m_read;
};

} // namespace platform
