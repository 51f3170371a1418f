#pragma once

// The file-system services the renaming run needs, in plain C++ so that the Windows
// implementation builds without Qt. Paths and names are UTF-8.

#include "platform/expected.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {

// Attribute bits with the values the run tests against.
enum Attribute : std::uint32_t {
    AttributeReadOnly = 1,
    AttributeHidden = 2,
    AttributeSystem = 4,
    AttributeDirectory = 16,
    // A symbolic link (on Windows, any reparse point), beside the bits of what it points to.
    AttributeLink = 0x400,
};

enum class CopyMode {
    Replace,   // an existing file at the target is replaced once the copy is complete
    NoClobber, // the copy fails with TargetExists if anything stands at the target
};

// Why a copy was not made (or, for prepareCopy, not made ahead).
enum class CopyFailure {
    TargetExists, // only with CopyMode::NoClobber, and on publishing: something stands at the target
    SameFile,     // source and target are the same file
    Stopped,      // keepGoing answered false; nothing was published
    Failed,
    PassedBy,     // prepareCopy only: no file that is copied ahead; copyFile copies it at its turn
};

struct CopyError {
    CopyFailure kind = CopyFailure::Failed;
    std::string reason; // in the words a run shows, naming the file
    // The system's error (errno, GetLastError()) of the call that failed; 0 where none tells,
    // as for a source that changed while it was read. It tells a full disk from a file.
    int systemError = 0;
};

// What tells one file apart on disk at one moment: the same file, unchanged since.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch
    // Status change time, nanoseconds since the epoch; 0 where not known (a journal's record,
    // Windows). Not part of ==: a rename or a new link of any name of the file moves it too,
    // so it is held to only across a stretch in which the program itself did neither (see
    // untouchedSince).
    std::int64_t changedNs = 0;

    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
    }
};

// The same file as then, and nothing done to it since: unlike the modification time, the
// status change time cannot be set back, so a file written in place and given its old time
// again (`touch -r`) is told apart. Where either side does not know that time, as ==.
inline bool untouchedSince(const FileIdentity &then, const FileIdentity &now)
{
    return then == now && (then.changedNs == 0 || now.changedNs == 0 || then.changedNs == now.changedNs);
}

// What one successful copy read and what it made.
struct CopyRecord {
    FileIdentity source; // the source as it was read
    FileIdentity copy;   // the copy as it was published
    std::int64_t copyChangedNs = 0; // the copy's status change time once published; 0 when not known
};

// A copy made and published, or why not.
using CopyOutcome = Expected<CopyRecord, CopyError>;

// What stands at one path, a symbolic link itself and not what it leads to.
enum class EntryKind {
    None,         // nothing: the name is free
    File,         // an ordinary file its owner may write
    ReadOnlyFile, // an ordinary file its owner may not write: a copy never replaces it
    Folder,
    Other,        // a symbolic link (dangling or not), a fifo, a socket, a device
    Unknown,      // it cannot be looked at
};

// A copy whose data is complete and checked but that has no name yet: dropping it leaves
// nothing behind, as a kill leaves nothing of it.
class PreparedCopy {
public:
    virtual ~PreparedCopy() = default;

    FileIdentity listed; // the entry at the source's name (a link's own) as it was opened
};

// A copy made ahead, or why none was.
using PreparedOutcome = Expected<std::unique_ptr<PreparedCopy>, CopyError>;

// The names a copy writes under before its data takes its final name, where the file system
// lacks files without a name: temporary is told the hidden temporary's path before it is
// made; reserved, the empty file made at the target to hold its name (on a file system with
// neither links nor a no-replace rename), once it is made. Whoever keeps a record of the run
// can then find and remove both after a kill.
struct PublishSteps {
    std::function<void(const std::string &to, const std::string &temporary)> temporary;
    std::function<void(const std::string &to, const FileIdentity &reserved)> reserved;
};

// Called between chunks of a long copy; answering false abandons the copy.
using KeepGoing = std::function<bool()>;

// Receives one listed file (isLink: the name is a symbolic link to a file); answering false
// ends the listing there.
using TakeListedFile = std::function<bool(const std::string &name, bool isLink)>;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Names of the ordinary files directly inside folder (not hidden, not system, no
    // folders, no temporaries of a copy), in no particular order. A symbolic link to an
    // ordinary file is listed; a link to a folder or a dangling link is not. links, when
    // given, receives the listed names that are links. False when the folder cannot be read.
    virtual bool listFiles(const std::string &folder, std::vector<std::string> &names,
                           std::vector<std::string> *links = nullptr) = 0;

    // The files listFiles names, handed to take one at a time while the folder is read: once
    // take answers false, no further entry is read. False when the folder cannot be read.
    virtual bool visitFiles(const std::string &folder, const TakeListedFile &take)
    {
        std::vector<std::string> names;
        std::vector<std::string> links;
        if (!listFiles(folder, names, &links))
            return false;
        const std::unordered_set<std::string> linkNames(links.begin(), links.end());
        for (const std::string &name : names) {
            if (!take(name, linkNames.count(name) != 0))
                break;
        }
        return true;
    }

    // Attribute value of one path, as a combination of Attribute bits; for a link to an
    // ordinary file, those of the file it points to and AttributeLink. identity, when given, receives the
    // entry's own identity (a link's, not its destination's), which copyFile can then hold
    // the entry to. False on failure. Safe on several threads at once, beside any other call
    // but openRunFolders and closeRunFolders: a plan reads thousands of them ahead.
    virtual bool readAttributes(const std::string &path, std::uint32_t &attributes,
                                FileIdentity *identity = nullptr) = 0;

    // True when an ordinary file matches path; the last component may hold the
    // wildcards * and ?. A path ending in a separator matches any ordinary file in
    // that folder. Never fails: any error answers false.
    virtual bool anyFileMatches(const std::string &path) = 0;

    // What stands at path, with no wildcards and nothing hidden from view: anything but
    // None makes a copy with CopyMode::NoClobber answer TargetExists. Never fails.
    virtual EntryKind entryAt(const std::string &path) = 0;

    // Whether anything stands at path for a copy that never overwrites: in a run's To folder
    // (see openRunFolders) a name it held when the run began, or has given since, counts as
    // taken without a look; any other name as entryAt answers.
    virtual EntryKind entryForNewName(const std::string &path) { return entryAt(path); }

    // Whether the file at path opens to be read, as a copy opens it: a symbolic link there is
    // followed only with followLink. Nothing of it is read or changed. error receives why it
    // does not, in the words a failed copy of it uses. Where it cannot be known, true: the
    // copy then finds out.
    virtual bool opensForReading(const std::string &path, bool followLink, std::string *error)
    {
        (void)path;
        (void)followLink;
        (void)error;
        return true;
    }

    // Copies content, permission bits and modification time. The target appears
    // whole or not at all; a read-only target (owner write bit clear, the read-only
    // attribute on Windows) is never replaced. The source is read from one open file: a
    // symbolic link at from is followed only when listed is that very link (as
    // readAttributes saw it), and with listed given any other entry at from fails the copy.
    // A source that shrinks or changes while it is read fails the copy. The answer is what
    // was read and made, or why nothing was.
    virtual CopyOutcome copyFile(const std::string &from, const std::string &to, CopyMode mode,
                                 const KeepGoing &keepGoing, const FileIdentity *listed = nullptr) = 0;

    // Who is told of the names a copy writes under before its final one (see PublishSteps);
    // called on the thread that calls copyFile.
    virtual void setPublishSteps(PublishSteps steps) { (void)steps; }

    // Why the file system of folder (a folder path with its trailing separator; a missing
    // folder is asked of the folder that would hold it) cannot hold name as it is written,
    // as the rest of a sentence ("end in a dot", "hold \":\""); empty when it can, or cannot
    // tell. Only a character or an ending that some file systems refuse or drop (the
    // characters "*:<>?\| and control bytes, a last dot or space) is asked about, once per
    // folder and kind, by a probe file made in the folder and removed.
    virtual std::string nameNotHeld(const std::string &folder, const std::string &name)
    {
        (void)folder;
        (void)name;
        return {};
    }

    // Whether prepareCopy makes copies. Without it every copy is made by copyFile alone.
    virtual bool preparesCopies() const { return false; }

    // The first half of copyFile with CopyMode::NoClobber, up to the moment the copy would
    // get its name: opens the ordinary file at from (never through a symbolic link), makes a
    // file without a name in toFolder and copies into it as copyFile does, with the same
    // checks that the source was read whole and unchanged. The answer's listed is what stood
    // at from when it was opened, for the caller to hold against what it finds there later.
    // Safe on several threads at once, beside any other call but openRunFolders and
    // closeRunFolders. Without a copy, the error tells why: PassedBy where from is no file a
    // run copies this way (a link, a read-only file, no ordinary file) or this file system
    // makes none, Stopped where keepGoing stopped it, Failed with the system's error of a
    // copy that failed. The caller then copies with copyFile.
    virtual PreparedOutcome prepareCopy(const std::string &from, const std::string &toFolder,
                                        const KeepGoing &keepGoing)
    {
        (void)from;
        (void)toFolder;
        (void)keepGoing;
        return unexpected(CopyError{CopyFailure::PassedBy, {}, 0});
    }

    // The second half: gives a copy that prepareCopy made for to's folder the name to, never
    // onto anything that stands there. TargetExists leaves prepared ready for another name;
    // SameFile when what stands there is the source itself. The record as copyFile answers it.
    // Once published, prepared holds no more than what dropping it releases (on Linux, a
    // descriptor to close), and publishing it again fails.
    virtual CopyOutcome publishCopy(PreparedCopy &prepared, const std::string &to)
    {
        (void)prepared;
        return unexpected(CopyError{CopyFailure::Failed, to + ": cannot be published", 0});
    }

    // Holds the From and To folders of a run open until closeRunFolders: calls on paths
    // directly inside them (folder text + name, as the run builds them) then resolve from
    // the open folder instead of from the root each time. Any other path works as before.
    virtual void openRunFolders(const std::string &fromFolder, const std::string &toFolder)
    {
        (void)fromFolder;
        (void)toFolder;
    }
    virtual void closeRunFolders() {}

    // Moves one file to the desktop trash (the recycle bin on Windows); a symbolic link goes
    // itself, never its destination. With expected given, only while the entry at path
    // (not following a link) is still that file, unchanged: otherwise it stays and the
    // answer is false. trashedAs, when given, receives where it went (on Linux, its path in
    // a trash's files/). failure, when given, receives why a file that is still there, the
    // expected one, could not go; it stays empty when nothing stood to be moved.
    virtual bool moveToTrash(const std::string &path, const FileIdentity *expected = nullptr,
                             std::string *trashedAs = nullptr, std::string *failure = nullptr) = 0;

    // Sends to the trash the temporaries that a copy cut short by a crash or a kill left in
    // folder: only files that carry both a temporary's name and the mark only the copy
    // sets. Everything else stays as it is. False when the folder cannot be read.
    virtual bool removeLeftoverTemporaries(const std::string &folder) = 0;
};

// The file system of the platform the program runs on.
std::unique_ptr<FileSystem> makeNativeFileSystem();

} // namespace platform
