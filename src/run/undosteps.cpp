// The undo's steps carried out, and told.

#include "undolastrun.h"

#include "nametext.h"
#include "undopaths.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <algorithm>

using namespace undopaths;
using platform::EntryStatus;

namespace {

void restore(UndoStep &step)
{
    std::string error;
    EntryStatus status;
    if (const std::string item = step.trashFolder + '/' + step.trashName; platform::isRecycledItem(item)) {
        if (!platform::recycledItemHolds(item, step.path, step.inTrash)) {
            step.state = platform::statusIn(step.folder, step.name, status) && status.identity == step.expected
                           ? UndoStep::State::AlreadyDone
                           : UndoStep::State::NotInTrash;
            return;
        }
        switch (platform::restoreRecycledItem(item, step.folder, step.name, &error)) {
        case platform::MoveBackResult::Moved: step.state = UndoStep::State::Done; break;
        case platform::MoveBackResult::Taken: step.state = UndoStep::State::Taken; break;
        case platform::MoveBackResult::Gone: step.state = UndoStep::State::NotInTrash; break;
        case platform::MoveBackResult::Failed:
            step.state = UndoStep::State::Failed;
            step.error = QString::fromStdString(error);
            break;
        }
        return;
    }
    if (!platform::statusIn(step.trashFolder + "/files", step.trashName, status)
        || !(status.identity == step.inTrash)) {
        step.state = platform::statusIn(step.folder, step.name, status) && status.identity == step.expected
                       ? UndoStep::State::AlreadyDone
                       : UndoStep::State::NotInTrash;
        return;
    }
    switch (platform::moveNoReplace(step.trashFolder + "/files", step.trashName, step.folder, step.name, &error)) {
    case platform::MoveBackResult::Moved:
        step.state = UndoStep::State::Done;
        // Across file systems the trash's entry comes back as a copy of it: the file its own
        // copy may now give way to is the one that stands there.
        if (platform::statusIn(step.folder, step.name, status))
            step.expected = status.identity;
        // Left behind, the record would show the trash an entry with no file.
        platform::removeEntry(step.trashFolder + "/info", step.trashName + ".trashinfo");
        break;
    case platform::MoveBackResult::Taken: step.state = UndoStep::State::Taken; break;
    case platform::MoveBackResult::Gone: step.state = UndoStep::State::NotInTrash; break;
    case platform::MoveBackResult::Failed:
        step.state = UndoStep::State::Failed;
        step.error = QString::fromStdString(error);
        break;
    }
}

// An original put back by an undo killed before it could remove the trash's record of it:
// the record, left behind, would show the trash an entry with no file.
void forgetPutBack(const UndoStep &step)
{
    std::string recorded;
    if (step.trashName.empty() || platform::entryExists(step.trashFolder + "/files", step.trashName)
        || !recordedPath(step.trashFolder, step.trashName, recorded) || recorded != step.path)
        return;
    platform::removeEntry(step.trashFolder + "/info", step.trashName + ".trashinfo");
}

// The whole copy of an original that a trash still holds while the original stands at its path
// again goes, with its record, once it is looked at again: it is still the entry the plan saw
// and holds the original's bytes.
void dropDuplicate(const UndoStep &step)
{
    EntryStatus entry, there;
    const std::string files = step.trashFolder + "/files";
    if (!platform::statusIn(files, step.trashName, entry) || !(entry.identity == step.inTrash) || entry.links != 1
        || !platform::statusIn(step.folder, step.name, there) || !(there.identity == step.expected)
        || !platform::sameContent(step.folder + step.name, files, step.trashName))
        return;
    if (platform::removeIfUnchanged(files, step.trashName, entry, nullptr) == platform::RemoveResult::Removed)
        platform::removeEntry(step.trashFolder + "/info", step.trashName + ".trashinfo");
}

// Whether the record info of trash can be one this run wrote: where the journal tells when the
// run began, the record was made no earlier (its status change time, which no one can set
// back) and, where it gives its DeletionDate, that is no earlier either. Another program's
// record of an older deletion stays. A second of slack: the times a file system and time()
// give come from a clock that may lag the one the journal read by a tick.
bool writtenSinceStart(const UndoPlan &plan, const std::string &trash, const std::string &info,
                       const std::string &content)
{
    if (!plan.startKnown)
        return true;
    EntryStatus status;
    if (!platform::statusIn(trash + "/info", info, status) || !status.regular
        || status.changedNs / 1000000000 + 1 < plan.started)
        return false;
    const std::size_t at = content.find("\nDeletionDate=");
    if (at == std::string::npos)
        return true; // cut short before its date
    const std::size_t begin = at + 14;
    const std::size_t end = content.find('\n', begin);
    if (end == std::string::npos)
        return true; // its date cut short
    // A local time without a zone, as the trash writes it.
    const QDateTime date = QDateTime::fromString(
        QString::fromLatin1(content.data() + begin, qsizetype(end - begin)), Qt::ISODate);
    return date.isValid() && date.toSecsSinceEpoch() + 1 >= plan.started;
}

// Records that name an entry of the run's folders with no entry of theirs in the trash: left by
// a kill in the moment between a record and its move, or (by an earlier release, which wrote
// the next original's record ahead) by a record for an original that never went. The trash shows nothing for them.
void forgetOrphanRecords(const UndoPlan &plan)
{
    Folders folders;
    QSet<QByteArray> runFolders;
    // Only the run's own folders: none that a link now stands for.
    bool fromIsRun = false;
    for (const bool to : {false, true}) {
        const std::string &folder = to ? plan.toFolder : plan.fromFolder;
        if (!folder.empty() && folderRefusal(plan, to).isEmpty()) {
            runFolders.insert(QByteArray::fromStdString(folders.resolved(withoutSeparator(folder))));
            fromIsRun = fromIsRun || !to;
        }
    }
    std::vector<std::string> trashes{plan.homeTrash};
    for (const UndoStep &step : plan.steps)
        if (!step.trashFolder.empty() && std::find(trashes.begin(), trashes.end(), step.trashFolder) == trashes.end())
            trashes.push_back(step.trashFolder);
    constexpr std::string_view Suffix = ".trashinfo";
    for (const std::string &trash : trashes) {
        std::vector<std::string> names;
        if (trash.empty() || !platform::isTrashFolder(trash) || !platform::listNames(trash + "/info", names))
            continue;
        for (const std::string &info : names) {
            if (info.size() <= Suffix.size() || !info.ends_with(Suffix))
                continue;
            const std::string name = info.substr(0, info.size() - Suffix.size());
            if (platform::entryExists(trash + "/files", name))
                continue;
            std::string content;
            if (!platform::readEntry(trash + "/info", info, content) || !writtenSinceStart(plan, trash, info, content))
                continue;
            std::string recorded;
            if (recordedPath(trash, name, recorded)) {
                if (runFolders.contains(QByteArray::fromStdString(folders.resolved(folderPart(recorded)))))
                    platform::removeEntry(trash + "/info", info);
                continue;
            }
            // A record killed before its first line went in names nothing (it holds at most the
            // start of what a record holds before its path): it is the run's when it took the
            // trash name of an original whose move the journal has begun, and no answer, or of
            // an original that still stands in the run's From folder (a record written ahead
            // of the move that a kill kept from being taken, whatever the journal says of it).
            if (!std::string_view("[Trash Info]\nPath=").starts_with(content))
                continue;
            const std::size_t dot = name.find_last_of('.');
            const bool numbered = dot != std::string::npos && dot + 1 < name.size()
                               && name.find_first_not_of("0123456789", dot + 1) == std::string::npos;
            const std::string base = numbered ? name.substr(0, dot) : name;
            const auto &unanswered = plan.unansweredTrashNames;
            const auto standsInFrom = [&](const std::string &original) {
                return fromIsRun && platform::isPlainName(original) && platform::entryExists(plan.fromFolder, original);
            };
            if (std::find(unanswered.begin(), unanswered.end(), name) != unanswered.end()
                || std::find(unanswered.begin(), unanswered.end(), base) != unanswered.end()
                || standsInFrom(name) || (numbered && standsInFrom(base)))
                platform::removeEntry(trash + "/info", info);
        }
    }
}

void removeCopy(UndoStep &step, const std::vector<UndoStep> &steps)
{
    // The original first: the copy goes only once it stands at its path again.
    EntryStatus original;
    if (step.restoredBy >= 0) {
        const UndoStep &restored = steps[std::size_t(step.restoredBy)];
        if (restored.state == UndoStep::State::NotInTrash) {
            step.state = UndoStep::State::OnlyCopy;
            return;
        }
        if ((restored.state != UndoStep::State::Done && restored.state != UndoStep::State::AlreadyDone)
            || !platform::statusIn(restored.folder, restored.name, original)
            || !(original.identity == restored.expected)
            || (restored.byCopy && !platform::sameContent(restored.folder + restored.name, step.folder, step.name))) {
            step.state = UndoStep::State::OriginalNotBack;
            return;
        }
    } else if (!platform::statusIn(step.sourceFolder, step.sourceName, original, /*followLink=*/true)
               || !sameSource(original.identity, step.source)) {
        step.state = UndoStep::State::OnlyCopy;
        return;
    }
    std::string error;
    switch (platform::removeIfUnchanged(step.folder, step.name, step.copy, &error)) {
    case platform::RemoveResult::Removed: step.state = UndoStep::State::Done; break;
    case platform::RemoveResult::Gone: step.state = UndoStep::State::AlreadyDone; break;
    case platform::RemoveResult::Changed: step.state = UndoStep::State::Changed; break;
    case platform::RemoveResult::Failed:
        step.state = UndoStep::State::Failed;
        step.error = QString::fromStdString(error);
        break;
    }
}

} // namespace

void carryOutUndo(UndoPlan &plan, const std::function<void(const UndoStep &)> &afterStep)
{
    if (!plan.refusal.isEmpty())
        return;
    for (UndoStep &step : plan.steps) {
        if (step.kind == UndoStep::Kind::RestoreOriginal && step.state == UndoStep::State::AlreadyDone) {
            if (step.dropDuplicate)
                dropDuplicate(step);
            else
                forgetPutBack(step);
        }
        if (!undoWillTry(step))
            continue;
        // Its folders are looked at again right before the step: one swapped for a link or
        // another folder since the plan is left alone.
        if (const QString why = stepFolderRefusal(plan, step); !why.isEmpty()) {
            step.state = UndoStep::State::Refused;
            step.error = why;
        } else if (step.kind == UndoStep::Kind::RemoveCopy) {
            removeCopy(step, plan.steps);
        } else {
            restore(step);
        }
        if (afterStep)
            afterStep(step);
    }
    forgetOrphanRecords(plan);
}

bool undoWillTry(const UndoStep &step)
{
    // Taken and OriginalNotBack as planned can clear up once the steps before them are taken.
    return step.state == UndoStep::State::ToDo || step.state == UndoStep::State::Taken
        || step.state == UndoStep::State::OriginalNotBack;
}

bool undoComplete(const UndoPlan &plan)
{
    if (!plan.refusal.isEmpty())
        return false;
    for (const UndoStep &step : plan.steps) {
        if (step.state != UndoStep::State::Done && step.state != UndoStep::State::AlreadyDone)
            return false;
    }
    return true;
}

QString undoStepText(const UndoStep &step)
{
    const bool copy = step.kind == UndoStep::Kind::RemoveCopy;
    const QString path = shown(step.path);
    if (step.kind == UndoStep::Kind::JournalEnd)
        return QStringLiteral("The journal ") + path
             + QStringLiteral(" ends with a record cut short: what the run did after it is not recorded, and cannot be "
                              "taken back");
    // A folder that could not be told by its numbers is named with what was done in it.
    const QString note = step.folderNote.isEmpty() ? QString()
                                                   : QStringLiteral("; ") + step.folderNote
                                                         + QStringLiteral(": only the file itself is checked");
    if (!note.isEmpty() && (step.state == UndoStep::State::ToDo || step.state == UndoStep::State::Done)) {
        UndoStep plain = step;
        plain.folderNote.clear();
        return undoStepText(plain) + note;
    }
    switch (step.state) {
    case UndoStep::State::ToDo:
        return copy ? QStringLiteral("remove the copy ") + path
                    : QStringLiteral("put back ") + path + QStringLiteral(" from the trash");
    case UndoStep::State::Done:
        return copy ? QStringLiteral("Removed the copy ") + path : QStringLiteral("Put back ") + path;
    case UndoStep::State::AlreadyDone:
        return copy ? QStringLiteral("The copy ") + path + QStringLiteral(" is gone already")
                    : path + QStringLiteral(" is back already");
    case UndoStep::State::Changed:
        return QStringLiteral("Left ") + path + QStringLiteral(": it changed since the run");
    case UndoStep::State::OnlyCopy:
        return QStringLiteral("Left ") + path + QStringLiteral(": its original is gone, so it is all that is left of it");
    case UndoStep::State::OriginalNotBack:
        return QStringLiteral("Left ") + path + QStringLiteral(": its original ") + shown(step.sourcePath)
             + QStringLiteral(" could not be put back");
    case UndoStep::State::Taken:
        return QStringLiteral("Not put back ") + path + QStringLiteral(": another file stands there");
    case UndoStep::State::NotInTrash:
        return QStringLiteral("Not put back ") + path + QStringLiteral(": it is no longer in the trash");
    case UndoStep::State::Refused:
        return QStringLiteral("Refused ") + path + QStringLiteral(": ") + step.error;
    case UndoStep::State::Failed:
        return (copy ? QStringLiteral("Could not remove ") : QStringLiteral("Could not put back ")) + path
             + QStringLiteral(": ") + step.error;
    }
    return QString();
}
