#pragma once

#include "platform/filesystem.h"
#include "platform/linux/runfolders.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// What folders hold and what stands at a path: the listing of a From folder, attributes,
// the looks whether a name is taken, whether a file opens to be read, and whether a disk
// holds a name as it is written. Paths in the run's folders resolve from the folders held
// for it.
//
// Threads: readAttributes() runs on several threads at once (a plan reads thousands of
// attributes ahead) beside any other call; it only reads the held folders and hands the
// status it read to RunFolders, which guards it. Everything else runs on the run's thread;
// m_holds, the answers of the name probes, is not guarded.
class Listing {
public:
    explicit Listing(RunFolders &folders) : m_folders(folders) {}

    bool listFiles(const std::string &folder, std::vector<std::string> &names, std::vector<std::string> *links);
    bool visitFiles(const std::string &folder, const TakeListedFile &take);
    bool readAttributes(const std::string &path, std::uint32_t &attributes, FileIdentity *identity);
    bool anyFileMatches(const std::string &path);
    EntryKind entryAt(const std::string &path);
    EntryKind entryForNewName(const std::string &path);
    bool opensForReading(const std::string &path, bool followLink, std::string *error);
    std::string nameNotHeld(const std::string &folder, const std::string &name);

private:
    bool holds(const std::string &folderText, const std::string &ending);

    RunFolders &m_folders;
    std::unordered_map<std::string, bool> m_holds; // by folder and ending, once probed
};

} // namespace platform
