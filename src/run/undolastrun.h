#pragma once

#include "undoplan.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// Taking back the last run from its journal, step by step in the reverse order of the run:
// for each file its original goes back from the trash first, and its copy is removed only
// once the original stands at its path again and while the copy is provably still what the
// run made; a file the copy took the place of comes back last. Nothing is ever overwritten,
// nothing outside the run's own folders and the trash is touched (a step that names
// anything else is refused), and every step can be asked again: what is done already is
// seen as done.

// The home trash: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash.
QString homeTrashFolder();

// What taking back the run of the journal at journalPath would do now. Originals trashed
// without a record of where they went are looked for in trashFolder by their old path and
// their identity; a recorded trash entry is taken from trashFolder or from a trash folder of
// another device ($topdir/.Trash/$uid, $topdir/.Trash-$uid) whose record names the original.
UndoPlan planUndo(const QString &journalPath, const QString &trashFolder);

// Carries out every step still to do, in order, each checked again at the moment it is
// taken. afterStep hears of each step as soon as it is taken.
void carryOutUndo(UndoPlan &plan, const std::function<void(const UndoStep &)> &afterStep = {});

// Whether carryOutUndo tries the step as it stands in the plan; the others are only named.
bool undoWillTry(const UndoStep &step);

// No step was left undone.
bool undoComplete(const UndoPlan &plan);

// One line about a step: what it will do (before), or what it did or why it could not.
QString undoStepText(const UndoStep &step);
