#include "windowundo.h"

#include "platform/filesystem.h"
#include "platform/restore.h"
#include "run/runjournal.h"
#include "run/runlock.h"
#include "run/undolastrun.h"

#include <QFileInfo>
#include <QStringList>

#include <optional>
#include <vector>

namespace windowundo {

namespace {

QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// A list as a sentence says it: "a", "a and b", "a, b and c".
QString spoken(const QStringList &parts)
{
    if (parts.size() < 2)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

// What a step takes back: a copy the run made, an original it sent to the trash, or a file
// a copy replaced (which went to the trash as it was replaced).
enum class Taken { Copy, Original, Replaced };

struct Tally {
    qsizetype copies = 0, originals = 0, replaced = 0;
    void add(Taken taken) { ++(taken == Taken::Copy ? copies : taken == Taken::Original ? originals : replaced); }
};

MessageButton tell(const AskFn &ask, const QString &text, const QString &details = QString())
{
    MessageBoxRequest request;
    request.title = BoxTitle;
    request.text = text;
    request.detailedText = details;
    return ask(request);
}

} // namespace

Outcome undoLastRun(const QString &journalPath, const QString &trashFolder, platform::FileSystem &fileSystem,
                    const AskFn &ask)
{
    Outcome outcome;
    // One run or undo at a time, held until the last box: a terminal run may be writing the
    // journal this undo reads and marks, another undo taking back the same steps. A lock that
    // cannot be held leaves no way to tell. A system that keeps no journal has nothing to lock.
    std::optional<RunLock> lock;
    if (platform::keepsJournal() && !journalPath.isEmpty()) {
        lock.emplace(QFileInfo(journalPath).path());
        if (lock->state() != RunLock::State::Held) {
            tell(ask, lock->refusalText(QStringLiteral("Nothing was undone")));
            return outcome;
        }
    }
    UndoPlan plan = planUndo(journalPath, trashFolder);
    // A journal that cannot be trusted tells no steps: it is neither taken back nor marked.
    if (!plan.refusal.isEmpty()) {
        tell(ask, QStringLiteral("Nothing was undone: ") + plan.refusal + u'.');
        return outcome;
    }
    if (!plan.found) {
        tell(ask, QStringLiteral("Nothing to undo: no run has been recorded."));
        return outcome;
    }
    if (plan.undone) {
        outcome.undone = true;
        tell(ask, QStringLiteral("Nothing to undo: the last run was undone already."));
        return outcome;
    }

    // An original is the step a copy's original comes back by; every other file put back
    // from the trash is one that a copy replaced.
    std::vector<bool> isOriginal(plan.steps.size(), false);
    for (const UndoStep &step : plan.steps) {
        if (step.kind == UndoStep::Kind::RemoveCopy && step.restoredBy >= 0
            && std::size_t(step.restoredBy) < isOriginal.size())
            isOriginal[std::size_t(step.restoredBy)] = true;
    }
    const auto takenBy = [&](const UndoStep &step) {
        if (step.kind == UndoStep::Kind::RemoveCopy)
            return Taken::Copy;
        return isOriginal[std::size_t(&step - plan.steps.data())] ? Taken::Original : Taken::Replaced;
    };

    QStringList toDo, cannot;
    Tally planned;
    for (const UndoStep &step : plan.steps) {
        if (step.state == UndoStep::State::ToDo) {
            toDo << undoStepText(step);
            planned.add(takenBy(step));
        } else if (step.state != UndoStep::State::AlreadyDone) {
            cannot << undoStepText(step);
        }
    }
    if (toDo.isEmpty() && cannot.isEmpty()) {
        markJournalUndone(journalPath);
        outcome.undone = true;
        tell(ask, QStringLiteral("Nothing to undo: the last run was undone already."));
        return outcome;
    }
    if (toDo.isEmpty()) {
        outcome.left = int(cannot.size());
        tell(ask,
             QStringLiteral("Nothing of the last run can be taken back: %1 cannot be. Show Details... says why.")
                 .arg(counted(cannot.size(), QStringLiteral("step"), QStringLiteral("steps"))),
             cannot.join(u'\n'));
        return outcome;
    }

    QStringList parts;
    if (planned.originals > 0)
        parts << QStringLiteral("put back %1 from the trash")
                     .arg(counted(planned.originals, QStringLiteral("original file"), QStringLiteral("original files")));
    if (planned.replaced > 0)
        parts << QStringLiteral("put back %1")
                     .arg(counted(planned.replaced, QStringLiteral("file a copy replaced"),
                                  QStringLiteral("files its copies replaced")));
    if (planned.copies > 0)
        parts << QStringLiteral("remove the %1 it made")
                     .arg(counted(planned.copies, QStringLiteral("copy"), QStringLiteral("copies")));
    QString question = QStringLiteral("Undo the last run? This will %1.").arg(spoken(parts));
    if (!cannot.isEmpty())
        question += QStringLiteral("\n\n%1 cannot be taken back.")
                        .arg(counted(cannot.size(), QStringLiteral("step"), QStringLiteral("steps")));
    question += QStringLiteral("\n\nShow Details... lists every step.");
    MessageBoxRequest request;
    request.title = BoxTitle;
    request.text = question;
    request.buttons = MessageButtons::YesNo;
    request.defaultButton = MessageButton::No;
    request.icon = MessageIcon::Question;
    request.detailedText = (toDo + cannot).join(u'\n');
    if (ask(request) != MessageButton::Yes)
        return outcome;

    QStringList putBack, notPutBack;
    Tally done;
    const auto report = [&](const UndoStep &step) {
        if (step.state == UndoStep::State::AlreadyDone)
            return;
        (step.state == UndoStep::State::Done ? putBack : notPutBack) << undoStepText(step);
        if (step.state == UndoStep::State::Done)
            done.add(takenBy(step));
    };
    // What cannot be tried (a changed copy, an original gone from the trash) is told with
    // the rest; a taken path is looked at again once the copies are gone.
    std::vector<const UndoStep *> untried;
    for (const UndoStep &step : plan.steps) {
        if (step.state != UndoStep::State::ToDo && step.state != UndoStep::State::Taken)
            untried.push_back(&step);
    }
    carryOutUndo(plan, report);
    // A copy cut short by a kill can have left its marked temporary beside the copies.
    if (!plan.toFolder.empty())
        fileSystem.removeLeftoverTemporaries(plan.toFolder);
    for (const UndoStep *step : untried)
        report(*step);

    outcome.putBack = int(putBack.size());
    outcome.left = int(notPutBack.size());
    // Copies, originals and replaced files are told apart, as the question named them.
    QStringList taken;
    if (done.copies > 0)
        taken << counted(done.copies, QStringLiteral("copy"), QStringLiteral("copies")) + QStringLiteral(" removed");
    if (done.originals > 0)
        taken << counted(done.originals, QStringLiteral("original file"), QStringLiteral("original files"))
                     + QStringLiteral(" put back");
    if (done.replaced > 0)
        taken << counted(done.replaced, QStringLiteral("replaced file"), QStringLiteral("replaced files"))
                     + QStringLiteral(" put back");
    const QString takenText = taken.isEmpty() ? QStringLiteral("nothing taken back") : spoken(taken);
    if (undoComplete(plan)) {
        markJournalUndone(journalPath);
        outcome.undone = true;
        tell(ask, QStringLiteral("The last run is undone: %1.").arg(takenText), putBack.join(u'\n'));
        return outcome;
    }
    tell(ask,
         QStringLiteral("The last run is undone only in part: %1; %2 could not be. Show Details... says what and why.")
             .arg(takenText, counted(notPutBack.size(), QStringLiteral("step"), QStringLiteral("steps"))),
         (notPutBack + putBack).join(u'\n'));
    return outcome;
}

} // namespace windowundo
