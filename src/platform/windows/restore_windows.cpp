#include "platform/restore.h"

// Taking back a run needs the journal's file identities and private state files, which this
// layer does not give yet: every step answers that it could not act, so nothing is ever
// removed by mistake, and no journal is written.

namespace platform {

bool isPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool statusIn(const std::string &, const std::string &, EntryStatus &, bool) { return false; }

bool entryExists(const std::string &, const std::string &) { return false; }
bool sameContent(const std::string &, const std::string &, const std::string &) { return false; }
std::string userNumber() { return std::string(); }

RemoveResult removeIfUnchanged(const std::string &folder, const std::string &name, const EntryStatus &,
                               std::string *error)
{
    if (error)
        *error = "cannot check " + folder + "/" + name + " on this system";
    return RemoveResult::Failed;
}

MoveBackResult moveNoReplace(const std::string &, const std::string &, const std::string &toFolder,
                             const std::string &toName, std::string *error)
{
    if (error)
        *error = "cannot move back " + toFolder + "/" + toName + " on this system";
    return MoveBackResult::Failed;
}

bool removeEntry(const std::string &, const std::string &) { return false; }
bool listNames(const std::string &, std::vector<std::string> &) { return false; }
bool readEntry(const std::string &, const std::string &, std::string &, std::size_t) { return false; }
bool isTrashFolder(const std::string &) { return false; }
PrivateState readPrivateFile(const std::string &, std::string &) { return PrivateState::Failed; }
PrivateState makePrivateFolder(const std::string &) { return PrivateState::Failed; }
int createPrivateFile(const std::string &, const std::string &) { return -1; }
int openPrivateFileForAppend(const std::string &) { return -1; }
bool writeAll(int, const std::string &) { return false; }
bool syncAndClose(int) { return false; }

int createFreshPrivateFile(const std::string &, const std::string &, std::string &, std::string *error)
{
    if (error)
        *error = "no journal is kept on this system";
    return -1;
}
bool putFreshPrivateFileInPlace(const std::string &, const std::string &, const std::string &, std::string *)
{
    return false;
}
void removeFreshPrivateFile(const std::string &, const std::string &) {}
bool truncateFile(int, std::uint64_t) { return false; }

LockResult lockPrivateFile(const std::string &, const std::string &, int &fd, std::string *why)
{
    fd = -1;
    if (why)
        *why = "no lock is kept on this system";
    return LockResult::Unavailable;
}

void unlockPrivateFile(int) {}

bool keepsJournal() { return false; }

bool folderIdentity(const std::string &, FolderIdentity &) { return false; }
std::string folderReachedAsItWas(const std::string &, const FolderIdentity *) { return "cannot be checked on this system"; }

} // namespace platform
