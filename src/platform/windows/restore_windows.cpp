#include "platform/restore.h"

// Taking back a run needs the journal's file identities, which this layer does not give
// yet: every step answers that it could not act, so nothing is ever removed by mistake.

namespace platform {

bool identify(const std::string &, FileIdentity &, bool) { return false; }

RemoveResult removeIfUnchanged(const std::string &path, const FileIdentity &, std::string *error)
{
    if (error)
        *error = "cannot check " + path + " on this system";
    return RemoveResult::Failed;
}

MoveBackResult moveNoReplace(const std::string &, const std::string &to, std::string *error)
{
    if (error)
        *error = "cannot move back " + to + " on this system";
    return MoveBackResult::Failed;
}

bool syncFile(const std::string &) { return false; }

} // namespace platform
