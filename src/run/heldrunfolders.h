#pragma once

#include <filesystem>
#include <string>

namespace platform { class FileSystem; }

// The one holder of a run's From and To folders (see FileSystem::openRunFolders), shared by
// the plan before the review and the run after it, so that the folders are opened and the
// To folder's names read once per run. The run holds them again only where a folder changed
// since it was held (a file came or went, another folder stands at its path, the To folder
// was made): it then works from the disk as it stands after the review, as it would from a
// hold of its own. A name taken between the reading and the copy is found by the copy,
// which never writes onto one.
class HeldRunFolders {
public:
    explicit HeldRunFolders(platform::FileSystem &fileSystem) : m_fileSystem(fileSystem) {}
    ~HeldRunFolders() { release(); }
    HeldRunFolders(const HeldRunFolders &) = delete;
    HeldRunFolders &operator=(const HeldRunFolders &) = delete;

    platform::FileSystem &fileSystem() const { return m_fileSystem; }

    // Holds the two folders (path prefixes with their trailing separator), unless they are
    // held already and unchanged since.
    void hold(const std::string &fromPrefix, const std::string &toPrefix);
    void release();

private:
    // When a folder was last written, read before it is held: any change to its entries
    // after that moment moves it. Only a time some seconds old tells: a change within the
    // same tick of the disk's clock (two seconds on FAT) leaves the time as it was.
    struct Stamp {
        bool tells = false;
        std::filesystem::file_time_type written;

        friend bool operator==(const Stamp &, const Stamp &) = default;
    };
    static Stamp stampOf(const std::string &prefix);

    platform::FileSystem &m_fileSystem;
    bool m_held = false;
    std::string m_fromPrefix;
    std::string m_toPrefix;
    Stamp m_from;
    Stamp m_to;
};
