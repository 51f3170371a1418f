#pragma once

#include "run/runhost.h"

#include <QString>

#include <functional>

namespace platform { class FileSystem; }

// Taking back the last run from the window: the same undo as the command line's
// --undo-last-run, asked and told in message boxes instead of a terminal.
namespace windowundo {

// Shows one message box and answers the button pressed.
using AskFn = std::function<MessageButton(const MessageBoxRequest &)>;

// The title of every box of the window's undo.
inline const QString BoxTitle = QStringLiteral("Undo Last Run");

struct Outcome {
    int putBack = 0;  // steps taken back now
    int left = 0;     // steps that could not be taken, for the reasons the last box gave
    bool undone = false; // nothing of the run is left to take back
};

// Holds the run lock beside the journal from the first box to the last; while another run
// or undo holds it, or it cannot be held, one box says why and nothing is done; so too for a
// journal it cannot trust, which is not marked as undone either.
// Reads the journal of the last run and, when there is something to take back, asks first
// in a box that says how many files it will put back and remove, with every step behind
// "Show Details...". On Yes it takes the run back and ends with a box that says what was
// put back, what could not be and why. Originals are looked for in trashFolder.
Outcome undoLastRun(const QString &journalPath, const QString &trashFolder, platform::FileSystem &fileSystem,
                    const AskFn &ask);

} // namespace windowundo
