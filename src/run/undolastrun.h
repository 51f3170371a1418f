#pragma once

#include "platform/filesystem.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// Taking back the last run from its journal: the copies it made are removed while they are
// still exactly what the run made, and the originals it sent to the trash go back to their
// old paths while those are free. Nothing is ever overwritten, and every step can be asked
// again: what is done already is seen as done.
struct UndoStep {
    enum class Kind { RemoveCopy, RestoreOriginal };
    enum class State {
        ToDo,
        Done,
        AlreadyDone,
        Changed,    // the copy is no longer what the run made: left as it is
        OnlyCopy,   // the run wrote over the copy's original: the copy is all that is left
        Taken,      // something stands at the original's path: left in the trash
        NotInTrash, // the original is neither in the trash nor back at its path
        Failed,
    };

    Kind kind = Kind::RemoveCopy;
    std::string path;      // the copy, or the original's old path
    std::string trashFile; // RestoreOriginal: where it lies in the trash
    std::string trashInfo;
    platform::FileIdentity expected;
    State state = State::ToDo;
    QString error; // Failed
};

struct UndoPlan {
    bool found = false;  // there is a journal of a run
    bool undone = false; // it was taken back in full already
    std::string toFolder; // where the run made its copies (and a kill may have left a temporary)
    std::vector<UndoStep> steps;
};

// The home trash: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash.
QString homeTrashFolder();

// What taking back the run of the journal at journalPath would do now. Originals trashed
// without a record of where they went are found in trashFolder by their old path and
// their identity.
UndoPlan PlanUndo(const QString &journalPath, const QString &trashFolder);

// Carries out every step still to do, the copies first (a copy may stand where an
// original is to go back), each checked again at the moment it is taken. afterStep hears
// of each step as soon as it is taken.
void CarryOutUndo(UndoPlan &plan, const std::function<void(const UndoStep &)> &afterStep = {});

// No step was left undone.
bool UndoComplete(const UndoPlan &plan);

// One line about a step: what it will do (before), or what it did or why it could not.
QString UndoStepText(const UndoStep &step);
