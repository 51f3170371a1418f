#include "windowundo.h"

#include "platform/filesystem.h"
#include "run/runjournal.h"
#include "run/undolastrun.h"

#include <QStringList>

#include <vector>

namespace windowundo {

namespace {

QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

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
    UndoPlan plan = PlanUndo(journalPath, trashFolder);
    if (!plan.found) {
        tell(ask, QStringLiteral("Nothing to undo: no run has been recorded."));
        return outcome;
    }
    if (plan.undone) {
        outcome.undone = true;
        tell(ask, QStringLiteral("Nothing to undo: the last run was undone already."));
        return outcome;
    }

    QStringList toDo, cannot;
    qsizetype copies = 0, originals = 0;
    for (const UndoStep &step : plan.steps) {
        if (step.state == UndoStep::State::ToDo) {
            toDo << UndoStepText(step);
            ++(step.kind == UndoStep::Kind::RemoveCopy ? copies : originals);
        } else if (step.state != UndoStep::State::AlreadyDone) {
            cannot << UndoStepText(step);
        }
    }
    if (toDo.isEmpty() && cannot.isEmpty()) {
        MarkJournalUndone(journalPath);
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
    if (originals > 0)
        parts << QStringLiteral("put back %1 from the trash")
                     .arg(counted(originals, QStringLiteral("original file"), QStringLiteral("original files")));
    if (copies > 0)
        parts << QStringLiteral("remove the %1 it made")
                     .arg(counted(copies, QStringLiteral("copy"), QStringLiteral("copies")));
    QString question = QStringLiteral("Undo the last run? This will %1.").arg(parts.join(QStringLiteral(" and ")));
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
    const auto report = [&](const UndoStep &step) {
        if (step.state == UndoStep::State::AlreadyDone)
            return;
        (step.state == UndoStep::State::Done ? putBack : notPutBack) << UndoStepText(step);
    };
    // What cannot be tried (a changed copy, an original gone from the trash) is told with
    // the rest; a taken path is looked at again once the copies are gone.
    std::vector<const UndoStep *> untried;
    for (const UndoStep &step : plan.steps) {
        if (step.state != UndoStep::State::ToDo && step.state != UndoStep::State::Taken)
            untried.push_back(&step);
    }
    CarryOutUndo(plan, report);
    // A copy cut short by a kill can have left its marked temporary beside the copies.
    if (!plan.toFolder.empty())
        fileSystem.removeLeftoverTemporaries(plan.toFolder);
    for (const UndoStep *step : untried)
        report(*step);

    outcome.putBack = int(putBack.size());
    outcome.left = int(notPutBack.size());
    if (UndoComplete(plan)) {
        MarkJournalUndone(journalPath);
        outcome.undone = true;
        tell(ask, QStringLiteral("The last run is undone: %1 taken back.").arg(putBack.size()), putBack.join(u'\n'));
        return outcome;
    }
    tell(ask,
         QStringLiteral("The last run is undone only in part: %1 taken back, %2 could not be. Show Details... says "
                        "what and why.")
             .arg(putBack.size())
             .arg(notPutBack.size()),
         (notPutBack + putBack).join(u'\n'));
    return outcome;
}

} // namespace windowundo
