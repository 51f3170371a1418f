// Plans the undo of the last run from its journal: each step, checked against the disk as it
// stands now.

#include "undolastrun.h"

#include "nametext.h"
#include "runjournal.h"
#include "undopaths.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

using namespace undopaths;
using platform::EntryStatus;

QString homeTrashFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Trash");
}

UndoPlan planUndo(const QString &journalPath, const QString &trashFolder)
{
    UndoPlan plan;
    const JournalContents journal = readJournal(journalPath);
    plan.found = journal.found;
    plan.undone = journal.undone;
    plan.refusal = journal.refusal;
    const std::string from = withSeparator(journal.from);
    const std::string to = withSeparator(journal.to);
    plan.toFolder = to;
    plan.fromFolder = from;
    plan.foldersKnown = journal.foldersKnown;
    plan.startKnown = journal.startKnown;
    plan.started = journal.started;
    plan.fromIdentity = journal.fromFolder;
    plan.toIdentity = journal.toFolder;
    plan.homeTrash = bytes(trashFolder);
    if (!plan.found || plan.undone || !plan.refusal.isEmpty())
        return plan;

    const std::string homeTrash = bytes(trashFolder);
    // Each folder is acted in only while it is the run's own; a journal of an earlier release
    // does not tell their identities, and then only a folder reached without a link counts.
    const QString fromWhy = folderRefusal(plan, false);
    const QString toWhy = folderRefusal(plan, true);
    Folders folders;
    QHash<QByteArray, QList<std::string>> entries;
    bool entriesRead = false;

    // The run's steps, last first.
    struct Entry {
        std::size_t line;
        bool copy;
        std::size_t index;
    };
    std::vector<Entry> order;
    for (std::size_t i = 0; i < journal.copies.size(); ++i)
        order.push_back({journal.copies[i].line, true, i});
    for (std::size_t i = 0; i < journal.trashes.size(); ++i)
        order.push_back({journal.trashes[i].line, false, i});
    std::sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) { return a.line > b.line; });

    QHash<QByteArray, std::ptrdiff_t> restoreOf; // by the entry it puts back
    QSet<QByteArray> freed;                      // the copies this undo removes before what follows
    // The files that copies took the place of, by the copy's path: once one is back there, its
    // copy is gone already.
    QHash<QByteArray, QList<platform::FileIdentity>> replacedAt;
    for (const JournalTrash &trash : journal.trashes) {
        if (trash.replaced && !trash.failed)
            replacedAt[QByteArray::fromStdString(trash.source)].append(trash.original);
        if (!trash.done)
            plan.unansweredTrashNames.push_back(lastPart(trash.source));
    }

    for (const Entry &entry : order) {
        UndoStep step;
        if (!entry.copy) {
            const JournalTrash &trash = journal.trashes[entry.index];
            if (trash.failed)
                continue;
            step.kind = UndoStep::Kind::RestoreOriginal;
            step.path = trash.source;
            step.expected = trash.original;
            step.folder = trash.replaced ? to : from;
            if (!nameIn(trash.source, step.folder, step.name)) {
                step.state = UndoStep::State::Refused;
                step.error = QStringLiteral("it is not directly in the run's folder");
                plan.steps.push_back(step);
                continue;
            }
            const QByteArray key = folders.key(step.folder, step.name);
            if (const QString &why = trash.replaced ? toWhy : fromWhy; !why.isEmpty()) {
                step.state = UndoStep::State::Refused;
                step.error = why;
                restoreOf.insert(key, std::ptrdiff_t(plan.steps.size()));
                plan.steps.push_back(step);
                continue;
            }
            const auto isOriginal = [&](const std::string &folder, const std::string &name) {
                EntryStatus status;
                return platform::statusIn(folder, name, status) && status.identity == trash.original;
            };

            // A trash that took it by a whole copy (from another file system, or through a bind
            // mount) holds a new file, with the original's size and time, under the name it told.
            const auto isCopyOfOriginal = [&](const std::string &folder, const std::string &name) {
                EntryStatus status;
                return platform::statusIn(folder, name, status) && status.identity.size == trash.original.size
                    && status.identity.modifiedNs == trash.original.modifiedNs;
            };

            bool inTrash = false;
            // A whole copy of the original that the trash holds while the original itself stands
            // at its path: a kill during a trash by copy left it, or a killed undo that brought
            // the original back by a copy.
            const auto duplicateOfPath = [&](const std::string &trashFiles, const std::string &name) {
                EntryStatus there;
                return platform::statusIn(step.folder, step.name, there) && there.regular
                    && there.identity.size == trash.original.size
                    && there.identity.modifiedNs == trash.original.modifiedNs
                    && platform::sameContent(step.folder + step.name, trashFiles, name);
            };
            bool recycled = platform::isRecycledItem(trash.trashedAs);
            if (const std::string item = recycled || !trash.trashedAs.empty() || isOriginal(step.folder, step.name)
                                             ? std::string()
                                             : platform::recycledItemFrom(trash.source, trash.original);
                !item.empty()) {
                // Not recorded where it went, in a recycle bin that tells where each item came from.
                step.trashFolder = folderPart(item);
                step.trashName = lastPart(item);
                step.inTrash = trash.original;
                inTrash = recycled = true;
            } else if (recycled) {
                // The recycle bin of Windows, which keeps its own record of where each item
                // came from.
                step.trashFolder = folderPart(trash.trashedAs);
                step.trashName = lastPart(trash.trashedAs);
                step.inTrash = trash.original;
                inTrash = platform::recycledItemHolds(trash.trashedAs, trash.source, trash.original);
            } else if (!trash.trashedAs.empty()) {
                std::string where, name;
                const TrashPlace place = trashEntry(trash.trashedAs, trash.source, homeTrash, folders, where, name);
                if (place == TrashPlace::Outside || place == TrashPlace::Other) {
                    step.state = UndoStep::State::Refused;
                    step.error = QStringLiteral("its entry ") + shown(trash.trashedAs)
                               + QStringLiteral(" is not one of a trash that names it");
                    plan.steps.push_back(step);
                    continue;
                }
                step.trashFolder = where;
                step.trashName = name;
                inTrash = place == TrashPlace::Ours
                       && (isOriginal(where + "/files", name) || isCopyOfOriginal(where + "/files", name));
            } else {
                // Where it went is not recorded (a kill between the move and its line, or a
                // trash that does not tell): the entry that came from its path and is still
                // the very file (a move into the trash keeps it), or else a whole copy of it
                // (a trash by copy makes one).
                if (!entriesRead) {
                    entries = trashEntriesByOriginal(homeTrash, folders);
                    entriesRead = true;
                }
                std::string copyName;
                for (const std::string &name : entries.value(key)) {
                    if (isOriginal(homeTrash + "/files", name)) {
                        step.trashFolder = homeTrash;
                        step.trashName = name;
                        inTrash = true;
                        break;
                    }
                    if (copyName.empty() && isCopyOfOriginal(homeTrash + "/files", name))
                        copyName = name;
                }
                if (!inTrash && !copyName.empty()) {
                    step.trashFolder = homeTrash;
                    step.trashName = copyName;
                    inTrash = !platform::entryExists(step.folder, step.name) || duplicateOfPath(homeTrash + "/files", copyName);
                }
            }

            if (inTrash && !recycled) {
                EntryStatus entry;
                inTrash = platform::statusIn(step.trashFolder + "/files", step.trashName, entry);
                step.inTrash = entry.identity;
            }
            EntryStatus there;
            const bool atPath = platform::statusIn(step.folder, step.name, there);
            // Only a copy the trash made is dropped so: the original itself always comes back.
            if (inTrash && atPath && there.regular && !(step.inTrash == trash.original)
                && duplicateOfPath(step.trashFolder + "/files", step.trashName)) {
                step.state = UndoStep::State::AlreadyDone;
                step.dropDuplicate = true;
                step.byCopy = !(there.identity == trash.original);
                step.expected = there.identity;
            } else if (inTrash) {
                step.state = platform::entryExists(step.folder, step.name) && !freed.contains(key)
                               ? UndoStep::State::Taken
                               : UndoStep::State::ToDo;
            } else if (isOriginal(step.folder, step.name)) {
                step.state = UndoStep::State::AlreadyDone;
            } else if (!trash.done) {
                continue; // killed before the move: it never left
            } else if (atPath && there.regular && isCopyOfOriginal(step.folder, step.name)) {
                // Brought back across file systems by an undo that was killed before it could say
                // so: a whole copy of it, with its size and time, stands at its path.
                step.state = UndoStep::State::AlreadyDone;
                step.byCopy = true;
                step.expected = there.identity;
            } else {
                step.state = UndoStep::State::NotInTrash;
            }
            restoreOf.insert(key, std::ptrdiff_t(plan.steps.size()));
            plan.steps.push_back(step);
            continue;
        }

        const JournalCopy &copy = journal.copies[entry.index];
        if (copy.failed)
            continue;
        step.kind = UndoStep::Kind::RemoveCopy;
        step.path = copy.target;
        step.folder = to;
        step.sourcePath = copy.source;
        step.sourceFolder = from;
        step.source = copy.original;
        if (!nameIn(copy.target, to, step.name)) {
            step.state = UndoStep::State::Refused;
            step.error = QStringLiteral("it is not directly in the run's To folder");
            plan.steps.push_back(step);
            continue;
        }
        if (!nameIn(copy.source, from, step.sourceName)) {
            step.state = UndoStep::State::Refused;
            step.error = QStringLiteral("its original ") + shown(copy.source)
                       + QStringLiteral(" is not directly in the run's From folder");
            plan.steps.push_back(step);
            continue;
        }
        step.restoredBy = restoreOf.value(folders.key(from, step.sourceName), -1);
        // A copy in a folder that is no longer the run's cannot be checked, nor one whose
        // original's folder is not (unless the original comes back from the trash, which
        // looks at its folder itself).
        if (const QString why = !toWhy.isEmpty() ? toWhy : step.restoredBy < 0 ? fromWhy : QString();
            !why.isEmpty()) {
            step.state = UndoStep::State::Refused;
            step.error = why;
            plan.steps.push_back(step);
            continue;
        }

        EntryStatus now;
        const bool there = platform::statusIn(to, step.name, now);
        if (!copy.made && (!copy.temporaries.empty() || copy.reserved)) {
            // Killed during a copy on a file system without files that have no name: its data
            // may stand under the hidden name the journal gave it, and the empty file that held
            // its name at the target. Both go while the original stands at its path.
            EntryStatus source;
            const bool sourceThere = platform::statusIn(from, step.sourceName, source, /*followLink=*/true);
            const auto leftover = [&](const std::string &name, const EntryStatus &status) {
                UndoStep left = step;
                left.path = to + name;
                left.name = name;
                left.copy = status;
                left.source = source.identity;
                left.state = sourceThere ? UndoStep::State::ToDo : UndoStep::State::OnlyCopy;
                plan.steps.push_back(left);
            };
            for (const std::string &temporary : copy.temporaries) {
                EntryStatus status;
                std::string name;
                if (nameIn(temporary, to, name) && platform::statusIn(to, name, status) && status.regular
                    && status.links == 1)
                    leftover(name, status);
            }
            // Still the empty file it made: once the data has replaced it, the target is the
            // source's twin, which the look below finds.
            if (copy.reserved && there && now.regular && now.links == 1 && now.identity.size == 0 && sourceThere
                && source.identity.size != 0) {
                leftover(step.name, now);
                continue;
            }
        }
        if (copy.made) {
            step.copy.identity = copy.copy;
            step.copy.changedNs = copy.copyChangedNs;
            step.copy.links = 1;
            step.copy.regular = true;
        } else {
            // Begun and never answered: the run was killed during this copy. What stands
            // at the target is the copy when it is the source's twin (a copy keeps the
            // source's size and time); anything else was never the run's.
            EntryStatus source;
            if (!there || !now.regular || !platform::statusIn(from, step.sourceName, source, /*followLink=*/true)
                || source.identity.size != now.identity.size || source.identity.modifiedNs != now.identity.modifiedNs
                || !platform::sameContent(copy.source, to, step.name))
                continue;
            step.copy = now;
            step.source = source.identity;
        }

        bool unchanged = now.regular && now.links == 1 && now.identity == step.copy.identity
                      && step.copy.changedNs != 0 && now.changedNs == step.copy.changedNs;
        // FAT and exFAT (through the kernel or FUSE) number their files anew at every mount: a
        // copy on a card taken out and put back has another device and inode. It is still the
        // copy while it holds the original's bytes, and removing it then loses nothing.
        if (!unchanged && there && now.regular && now.links == 1 && copy.made
            && now.identity.size == step.copy.identity.size && now.identity.modifiedNs == step.copy.identity.modifiedNs
            && !replacedAt.value(QByteArray::fromStdString(copy.target)).contains(now.identity)) {
            const UndoStep *restored = step.restoredBy >= 0 ? &plan.steps[std::size_t(step.restoredBy)] : nullptr;
            const std::string original = restored ? restored->trashFolder + "/files/" + restored->trashName : copy.source;
            if ((!restored || !restored->trashName.empty()) && platform::sameContent(original, to, step.name)) {
                step.copy = now;
                unchanged = true;
            }
        }
        EntryStatus original;
        if (!there || (!unchanged && replacedAt.value(QByteArray::fromStdString(copy.target)).contains(now.identity)))
            step.state = UndoStep::State::AlreadyDone;
        else if (!unchanged)
            step.state = UndoStep::State::Changed;
        else if (step.restoredBy >= 0) {
            switch (plan.steps[std::size_t(step.restoredBy)].state) {
            case UndoStep::State::ToDo:
            case UndoStep::State::AlreadyDone: step.state = UndoStep::State::ToDo; break;
            case UndoStep::State::NotInTrash: step.state = UndoStep::State::OnlyCopy; break;
            default: step.state = UndoStep::State::OriginalNotBack; break;
            }
        } else if (platform::statusIn(from, step.sourceName, original, /*followLink=*/true)
                   && sameSource(original.identity, step.source))
            step.state = UndoStep::State::ToDo;
        else
            step.state = UndoStep::State::OnlyCopy;
        if (step.state == UndoStep::State::ToDo)
            freed.insert(folders.key(to, step.name));
        plan.steps.push_back(step);
    }
    // A run of this release cuts a write that failed back to its last whole record and stops
    // there; a record cut short is then what a kill or a stop of the machine left in the
    // middle of its write, and the step it tells of is looked at as any step begun and not
    // recorded as done. An earlier release went on past a write that failed (a full disk):
    // its journal, which names no folders by their numbers, may end before the run did.
    if (journal.cutShort && !journal.foldersKnown) {
        UndoStep end;
        end.kind = UndoStep::Kind::JournalEnd;
        end.path = bytes(journalPath);
        end.state = UndoStep::State::Refused;
        plan.steps.push_back(end);
    }
    // What is to be done says which folder rests on the checks of its files alone.
    for (UndoStep &step : plan.steps)
        if (undoWillTry(step))
            stepFolderRefusal(plan, step);
    return plan;
}
