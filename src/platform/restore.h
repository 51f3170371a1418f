#pragma once

// The record of a run and the steps that take it back. Each step acts only on a plain name
// directly inside a folder it was given, looked at without following a link there, and
// none ever replaces a file. Paths and names are bytes, as the file system holds them.

#include "platform/filesystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The status of one entry, as far as taking back a run needs it.
struct EntryStatus {
    FileIdentity identity;
    std::int64_t changedNs = 0; // status change time: no one can set it back
    std::uint64_t links = 0;
    bool regular = false;
    bool link = false;
};

// True when name is one entry of a folder: not empty, no separator, not "." or "..".
bool isPlainName(const std::string &name);

// The entry name inside folder, not following a link there. With followLink, the regular
// file a link there leads to. False when nothing of the kind stands there.
bool statusIn(const std::string &folder, const std::string &name, EntryStatus &status, bool followLink = false);

// Anything at all stands at name inside folder: a file, a folder, a link, even a dangling one.
bool entryExists(const std::string &folder, const std::string &name);

// The file at source (a link there followed) holds the same bytes as the regular file name
// inside folder (not followed).
bool sameContent(const std::string &source, const std::string &folder, const std::string &name);

// The user's number, as trash folders of other devices carry it in their names.
std::string userNumber();

enum class RemoveResult {
    Removed,
    Gone,    // nothing stands there
    Changed, // something else stands there now, or the file changed: left alone
    Failed,
};

// Removes the regular file name inside folder only while it is provably the file expected
// describes: the same device, inode, size, modification and status change time, and no
// other name of it.
RemoveResult removeIfUnchanged(const std::string &folder, const std::string &name, const EntryStatus &expected,
                               std::string *error);

enum class MoveBackResult {
    Moved,
    Taken, // something stands at the new place: nothing was moved
    Gone,  // nothing stands at the old place
    Failed,
};

// Moves the entry fromName of fromFolder to toName of toFolder in one step, never
// replacing anything there. Across file systems (an original the trash took by a copy), a
// whole copy is made there and the entry removed only once it stands.
MoveBackResult moveNoReplace(const std::string &fromFolder, const std::string &fromName, const std::string &toFolder,
                             const std::string &toName, std::string *error);

// Removes the entry name of folder (never a folder).
bool removeEntry(const std::string &folder, const std::string &name);

// The names directly inside folder. False when it cannot be read.
bool listNames(const std::string &folder, std::vector<std::string> &names);

// Reads the regular file name of folder, not through a link, up to limit bytes.
bool readEntry(const std::string &folder, const std::string &name, std::string &content,
               std::size_t limit = 1 << 16);

// A trash folder fit to take files back from: the folder and its files and info folders
// are folders, none of them a link, owned by the user.
bool isTrashFolder(const std::string &folder);

// Private state files: a folder of the user's own, and files in it that only the user can
// write.

enum class PrivateState {
    Ok,
    Missing,
    Link,         // a symbolic link stands there
    NotRegular,   // a folder, a device, anything but the kind asked for
    NotOwned,     // another user owns it
    OpenToOthers, // the group or others may write to it
    Failed,
};

// Reads the private file at path: a regular file, not a link, in a folder that is no link,
// both owned by the user and writable by no one else.
PrivateState readPrivateFile(const std::string &path, std::string &content);

// Makes folder (and what leads to it) where it is missing, the last one private, and checks
// that it is the user's own folder, no link, writable by no one else. A mode is only ever
// changed through a descriptor of the folder this call made.
PrivateState makePrivateFolder(const std::string &folder);

// Starts the private file name of folder afresh: a new file, made beside it and then put in
// its place, so that whatever stood there (a link too) is replaced and never written
// through. Answers the open descriptor for writing, or -1.
int createPrivateFile(const std::string &folder, const std::string &name);

// The same in two steps, so that a file that cannot be made is known before anything
// depends on it: a new private file beside name, under a hidden name of its own (fresh),
// open for writing (or -1, with error saying why); then, once it is wanted, put in name's
// place. A fresh file never put in place is removed with removeFreshPrivateFile; one a kill
// left behind goes at the next createFreshPrivateFile for the same name.
int createFreshPrivateFile(const std::string &folder, const std::string &name, std::string &fresh,
                           std::string *error = nullptr);
bool putFreshPrivateFileInPlace(const std::string &folder, const std::string &fresh, const std::string &name,
                                std::string *error = nullptr);
void removeFreshPrivateFile(const std::string &folder, const std::string &fresh);

// Cuts the file open at fd back to length bytes.
bool truncateFile(int fd, std::uint64_t length);

// Opens the private file at path for appending, only while it is the user's own regular
// file; answers -1 otherwise.
int openPrivateFileForAppend(const std::string &path);

// Writes all of data at once; false when it did not go in full.
bool writeAll(int fd, const std::string &data);

// Makes what was written survive a crash of the system, and closes fd.
bool syncAndClose(int fd);

// The lock that lets one run at a time change files, per user: a private file that the
// holder keeps locked while it lives.
// Unavailable: why says what stands in the way (the lock is a folder, a link, ...).
enum class LockResult { Held, Busy, Unavailable };
LockResult lockPrivateFile(const std::string &folder, const std::string &name, int &fd, std::string *why = nullptr);
void unlockPrivateFile(int fd);

// Whether this system keeps a run's journal and its lock at all; where it does not, a run
// goes without them.
bool keepsJournal();

// A folder of a run, as its journal knows it: the device and inode it had.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity &) const = default;
};

// The identity of the folder at path now, a link on the way followed (as a run follows it).
bool folderIdentity(const std::string &path, FolderIdentity &identity);

// Whether the folder at path (absolute) is reached without following any link on the way and,
// with expected, is that very folder. Empty when it is; otherwise why not, in a few words
// ("is gone", "is reached through the symbolic link /a/b", "is another folder now").
// With remounted, a folder whose numbers differ only as a disk mounted again gives them
// (another device number, or a file system that makes its inode numbers up at each mount)
// counts as reached, and remounted tells why it could not be told by its numbers.
std::string folderReachedAsItWas(const std::string &path, const FolderIdentity *expected,
                                 std::string *remounted = nullptr);

// The recycle bin of Windows keeps its own record of each item: a trashedAs that moveToTrash
// gave there names an item of the bin ("::{645ff040-...}/" and the bin's key of it), which
// only these calls read. The desktop's trash has none of them.
#ifdef _WIN32
bool isRecycledItem(const std::string &trashedAs);
// Whether the bin still holds the item, as the file original that was deleted at path.
bool recycledItemHolds(const std::string &trashedAs, const std::string &path, const FileIdentity &original);
// Puts the item back at name inside folder, never onto anything that stands there.
MoveBackResult restoreRecycledItem(const std::string &trashedAs, const std::string &folder, const std::string &name,
                                   std::string *error);
// The item the bin holds of the file original deleted at path, where no record told which it
// is; empty unless exactly one item can be it.
std::string recycledItemFrom(const std::string &path, const FileIdentity &original);
#else
inline std::string recycledItemFrom(const std::string &, const FileIdentity &) { return std::string(); }
inline bool isRecycledItem(const std::string &) { return false; }
inline bool recycledItemHolds(const std::string &, const std::string &, const FileIdentity &) { return false; }
inline MoveBackResult restoreRecycledItem(const std::string &, const std::string &, const std::string &,
                                          std::string *)
{
    return MoveBackResult::Failed;
}
#endif

} // namespace platform
