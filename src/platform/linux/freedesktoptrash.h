#pragma once

#include "platform/filesystem.h"

#include <string>

namespace platform {

// The user's home trash (DATA_HOME/Trash), written the way the freedesktop.org trash
// format lays it out: an info record created exclusively in Trash/info, then the file
// renamed into Trash/files under the same name. Costs a handful of system calls per file,
// with no scan of the trash however full it is.
//
// It takes only files it can move with one rename into a trash that already exists;
// everything else it leaves to the desktop library (Unsuitable), which also knows the
// trash folders of other devices.
class FreedesktopTrash {
public:
    enum class Result {
        Trashed,
        NotExpected, // the path holds nothing, or no longer the expected file: left alone
        Unsuitable,  // not for this writer; nothing was changed
    };

    // dataHome: the folder whose "Trash" is the home trash ($XDG_DATA_HOME).
    explicit FreedesktopTrash(std::string dataHome);
    ~FreedesktopTrash();
    FreedesktopTrash(const FreedesktopTrash &) = delete;
    FreedesktopTrash &operator=(const FreedesktopTrash &) = delete;

    // Moves the entry at path itself (a symbolic link is moved as a link) into the trash.
    // With expected given, only while the entry is still that file. trashedAs receives the
    // path the entry now has inside Trash/files.
    Result trash(const std::string &path, const FileIdentity *expected = nullptr, std::string *trashedAs = nullptr);
    // The same for the entry name in the open folder.
    Result trashIn(int folder, const std::string &name, const FileIdentity *expected = nullptr,
                   std::string *trashedAs = nullptr);

private:
    bool openTrash();
    void closeTrash();

    std::string m_dataHome;
    std::string m_filesPath;
    int m_info = -1;
    int m_files = -1;
};

// The Path= value of a trash record: every byte outside letters, digits, "-._~" and "/"
// written as %XX.
std::string escapedTrashPath(const std::string &path);

} // namespace platform
