#pragma once

// The steps that take back what a run did: each acts only on the very file the run made or
// moved, and none ever replaces a file.

#include "platform/filesystem.h"

#include <string>

namespace platform {

// The identity of the entry at path: a regular file, or a symbolic link itself (a run can
// trash a link). With followLink, that of the regular file a link leads to. False when
// nothing of the kind stands there.
bool identify(const std::string &path, FileIdentity &identity, bool followLink = false);

enum class RemoveResult {
    Removed,
    Gone,    // nothing stands at path
    Changed, // something else stands there now, or the file changed: left alone
    Failed,
};

// Removes path only while it is still exactly the file expected names.
RemoveResult removeIfUnchanged(const std::string &path, const FileIdentity &expected, std::string *error);

enum class MoveBackResult {
    Moved,
    Taken, // something stands at to: nothing was moved
    Failed,
};

// Moves the file at from to to, in one step, never replacing anything at to. Across file
// systems, a whole copy is made at to and from removed only once it stands there.
MoveBackResult moveNoReplace(const std::string &from, const std::string &to, std::string *error);

// Makes what was written to the file at path survive a crash of the system.
bool syncFile(const std::string &path);

} // namespace platform
