#pragma once

// An undo of the last run as values: the steps its journal calls for, each with what it
// expects to find and, once tried, how it went.

#include "platform/restore.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct UndoStep {
    // JournalEnd: the journal ends with a record cut short, so the run may have gone on past
    // what it tells; nothing can be done for that, and the undo is not complete.
    enum class Kind { RemoveCopy, RestoreOriginal, JournalEnd };
    enum class State {
        ToDo,
        Done,
        AlreadyDone,
        Changed,         // the copy is no longer what the run made: left as it is
        OnlyCopy,        // the original is gone: the copy is all that is left of it
        OriginalNotBack, // the original could not be put back: its copy stays
        Taken,           // something stands at the original's path: left in the trash
        NotInTrash,      // the original is neither in the trash nor back at its path
        Refused,         // the journal names a place outside the run's folders and the trash
        Failed,
    };

    Kind kind = Kind::RemoveCopy;
    std::string path;   // the copy, or the original's old path, as the journal names it
    std::string folder; // path as a folder of the run and a plain name in it
    std::string name;

    // RestoreOriginal: where it lies, a plain name in the files folder of a trash.
    std::string trashFolder;
    std::string trashName;
    platform::FileIdentity expected; // of the original; once put back, of the file put back
    platform::FileIdentity inTrash;  // of the trash's entry: the original, or the copy a trash made of it
    // The original stands at its path again (a whole copy of it, when it came back across file
    // systems), and the trash's entry is a whole copy of it left by a kill: it goes with its
    // record.
    bool dropDuplicate = false;
    bool byCopy = false; // it is back as a whole copy (from another file system), not as itself

    // RemoveCopy: the copy as published, and the original it must not outlive.
    platform::EntryStatus copy;
    std::string sourcePath, sourceFolder, sourceName;
    platform::FileIdentity source;  // as the copy read it (followed through a link)
    std::ptrdiff_t restoredBy = -1; // the step that puts the original back, if it was trashed

    State state = State::ToDo;
    QString error; // Failed, Refused
    // Why a folder of the step could not be told by its numbers (its disk was mounted again):
    // the step then rests on the checks of its file alone, and says so.
    QString folderNote;
};

struct UndoPlan {
    bool found = false;   // there is a journal of a run
    bool undone = false;  // it was taken back in full already
    QString refusal;      // the journal cannot be trusted: nothing is done
    std::string toFolder; // where the run made its copies (and a kill may have left a temporary)
    std::string fromFolder;
    // The run's folders as the journal knows them; a step acts in them only while they are
    // reached without a link on the way and (where the journal tells) are those very folders.
    bool foldersKnown = false;
    platform::FolderIdentity fromIdentity, toIdentity;
    std::string homeTrash;
    // The originals (and files at new names) a trash move was begun for and never answered:
    // a kill there can leave a record of theirs that names nothing yet.
    std::vector<std::string> unansweredTrashNames;
    // When the run began, where the journal tells: a trash record of the run is no older.
    bool startKnown = false;
    std::int64_t started = 0; // seconds since the epoch
    std::vector<UndoStep> steps;
};
