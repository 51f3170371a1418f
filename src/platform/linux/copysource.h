#pragma once

#include "platform/filesystem.h"
#include "platform/linux/entrybasics.h"
#include "platform/linux/runfolders.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

// How far one step of a copy got; its reason and the system's error go beside it.
enum class CopyStep { Done, TargetExists, SameFile, Stopped, Failed };

// One copy on its way: the open source, what it is, and where it goes.
struct CopyJob {
    int source;
    const struct stat &sourceStatus;
    const std::string &from;
    const std::string &to;
    PathParts target;
    RunFolders::Place place; // of the target
    CopyMode mode;
    const KeepGoing &keepGoing;
    std::string *error;
    // Where given, the open source was not looked at before it was read: it must prove to
    // be this listed entry before the copy counts.
    const FileIdentity *unchecked = nullptr;

    // The target's folder, as a descriptor and a name relative to it, and the target's
    // name relative to that descriptor.
    int folderFd() const { return place.held ? place.folder : AT_FDCWD; }
    const char *folderName() const { return place.held ? "." : target.folder.c_str(); }
    const char *name() const { return place.name; }
};

// Opens the source for reading without following a link at its name, unless listed is
// that very link: then its destination, as the link read now says, is opened. With listed
// given, anything but the listed entry at from is refused. status receives what the open
// file is. With known given (the listed plain file's status as its listing read it), the
// open file is taken for that file without a look of its own, and checkOpened is set: the
// caller must hold it to the listed file once it has been read, before anything of it is
// published. On failure -1, with errno the system's error (0 where none tells, as for another
// entry put at the name) and error worded.
int openCopySource(const RunFolders::Place &place, const std::string &from, const FileIdentity *listed,
                   struct stat &status, std::string *error, const struct stat *known, bool &checkOpened);

// The data, the attributes, and the check that the source was read whole and unchanged
// into the open file to: a copy of a file that shrank or changed meanwhile is no copy of it.
// failure receives the system's error of a copy that failed, 0 where none tells.
CopyStep fillCopy(const CopyJob &job, int to, int &failure);

} // namespace platform
