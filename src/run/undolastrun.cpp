#include "undolastrun.h"

#include "nametext.h"
#include "runjournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

using platform::EntryStatus;

std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }
QString shown(const std::string &path) { return NameText(path); }

std::string withSeparator(std::string folder)
{
    if (!folder.empty() && !folder.ends_with('/'))
        folder += '/';
    return folder;
}

// The name path gives directly inside the folder prefix: a plain name, nothing more.
bool nameIn(const std::string &path, const std::string &prefix, std::string &name)
{
    if (prefix.empty() || !std::filesystem::path(prefix).is_absolute() || path.size() <= prefix.size()
        || !path.starts_with(prefix))
        return false;
    name = path.substr(prefix.size());
    return platform::isPlainName(name);
}

std::string lastPart(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }
std::string folderPart(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// One folder, whatever way it is written: where it resolves to now.
class Folders {
public:
    std::string resolved(const std::string &folder)
    {
        const auto known = m_resolved.constFind(QByteArray::fromStdString(folder));
        if (known != m_resolved.cend())
            return known->toStdString();
        std::error_code error;
        std::string path = std::filesystem::canonical(folder, error).string();
        if (error || path.empty()) {
            path = folder;
            while (path.size() > 1 && path.ends_with('/'))
                path.pop_back();
        }
        m_resolved.insert(QByteArray::fromStdString(folder), QByteArray::fromStdString(path));
        return path;
    }
    // One key per entry, whatever way its folder is written.
    QByteArray key(const std::string &folder, const std::string &name)
    {
        return QByteArray::fromStdString(resolved(folder) + '/' + name);
    }

private:
    QHash<QByteArray, QByteArray> m_resolved;
};

// The original a trash record names: its Path, which another device's trash may give
// relative to the top of that device.
bool recordedPath(const std::string &trash, const std::string &name, std::string &path)
{
    std::string content;
    if (!platform::readEntry(trash + "/info", name + ".trashinfo", content))
        return false;
    for (const QByteArray &line : QByteArray::fromStdString(content).split('\n')) {
        if (!line.startsWith("Path="))
            continue;
        path = QByteArray::fromPercentEncoding(line.mid(5)).toStdString();
        if (path.empty())
            return false;
        if (path.front() != '/') {
            const std::string base = lastPart(trash);
            const std::string top = base.starts_with(".Trash-") ? folderPart(trash) : folderPart(folderPart(trash));
            path = (top == "/" ? std::string() : top) + '/' + path;
        }
        return true;
    }
    return false;
}

// Where a trashed-as path of the journal lies: a plain name in the files folder of the home
// trash or of a trash of another device. Outside: not a trash's entry at all. Gone: the
// trash no longer holds it (emptied, or put back already). Ours: the trash's record of it
// names the original. Anything else is another file of that trash.
enum class TrashPlace { Outside, Gone, Other, Ours };

TrashPlace trashEntry(const std::string &trashedAs, const std::string &original, const std::string &homeTrash,
                      Folders &folders, std::string &trash, std::string &name)
{
    name = lastPart(trashedAs);
    const std::string files = folderPart(trashedAs);
    if (!platform::isPlainName(name) || lastPart(files) != "files")
        return TrashPlace::Outside;
    trash = folderPart(files);
    const std::string base = lastPart(trash);
    const std::string user = platform::userNumber();
    const bool ofDevice = base == ".Trash-" + user || (base == user && lastPart(folderPart(trash)) == ".Trash");
    if (!ofDevice && folders.resolved(trash) != folders.resolved(homeTrash))
        return TrashPlace::Outside;
    if (!platform::isTrashFolder(trash))
        return platform::entryExists(folderPart(trash), lastPart(trash)) ? TrashPlace::Outside : TrashPlace::Gone;
    std::string recorded;
    if (!recordedPath(trash, name, recorded))
        return platform::entryExists(files, name) ? TrashPlace::Other : TrashPlace::Gone;
    return lastPart(recorded) == lastPart(original)
                && folders.resolved(folderPart(recorded)) == folders.resolved(folderPart(original))
             ? TrashPlace::Ours
             : TrashPlace::Other;
}

// Every entry of the trash by the original it came from. Read once, so that finding thousands
// of originals costs one pass over the trash.
QHash<QByteArray, QList<std::string>> trashEntriesByOriginal(const std::string &trash, Folders &folders)
{
    QHash<QByteArray, QList<std::string>> entries;
    std::vector<std::string> names;
    if (!platform::isTrashFolder(trash) || !platform::listNames(trash + "/info", names))
        return entries;
    constexpr std::string_view Suffix = ".trashinfo";
    for (const std::string &info : names) {
        if (info.size() <= Suffix.size() || !info.ends_with(Suffix))
            continue;
        const std::string name = info.substr(0, info.size() - Suffix.size());
        std::string recorded;
        if (recordedPath(trash, name, recorded))
            entries[folders.key(folderPart(recorded), lastPart(recorded))].append(name);
    }
    return entries;
}

bool sameSource(const platform::FileIdentity &now, const platform::FileIdentity &then)
{
    return now.inode == then.inode && now.size == then.size && now.modifiedNs == then.modifiedNs;
}

std::string withoutSeparator(std::string folder)
{
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

// Why the run's From (or To) folder is not to be acted in now; empty while it is reached
// without a link on the way and, where the journal tells, is that very folder.
// A folder whose disk was mounted again since the run can come back with other numbers
// (see platform::folderReachedAsItWas): it is acted in then, and note tells why it could
// not be told by them.
QString folderRefusal(const UndoPlan &plan, bool to, QString *note = nullptr)
{
    const std::string &folder = to ? plan.toFolder : plan.fromFolder;
    const platform::FolderIdentity *expected =
        plan.foldersKnown ? (to ? &plan.toIdentity : &plan.fromIdentity) : nullptr;
    std::string remounted;
    const std::string why = platform::folderReachedAsItWas(folder, expected, &remounted);
    const QString named = (to ? QStringLiteral("the run's To folder ") : QStringLiteral("the run's From folder "))
                        + shown(withoutSeparator(folder)) + u' ';
    if (why.empty()) {
        if (note && !remounted.empty())
            *note = named + QString::fromLocal8Bit(remounted);
        return QString();
    }
    return named + QString::fromLocal8Bit(why);
}

// The folders a step acts in, looked at again: why it must not be taken, or empty; the
// step's folderNote says which of them rests on the checks of its file alone.
QString stepFolderRefusal(const UndoPlan &plan, UndoStep &step)
{
    step.folderNote.clear();
    if (step.kind == UndoStep::Kind::RestoreOriginal)
        return folderRefusal(plan, step.folder == plan.toFolder && step.folder != plan.fromFolder, &step.folderNote);
    if (step.kind != UndoStep::Kind::RemoveCopy)
        return QString();
    QString toNote, fromNote;
    QString why = folderRefusal(plan, true, &toNote);
    if (why.isEmpty() && step.restoredBy < 0)
        why = folderRefusal(plan, false, &fromNote);
    step.folderNote = toNote.isEmpty() || fromNote.isEmpty() ? toNote + fromNote : toNote + QStringLiteral(", and ") + fromNote;
    return why;
}

} // namespace

QString homeTrashFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Trash");
}

UndoPlan PlanUndo(const QString &journalPath, const QString &trashFolder)
{
    UndoPlan plan;
    const JournalContents journal = ReadJournal(journalPath);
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
        if (UndoWillTry(step))
            stepFolderRefusal(plan, step);
    return plan;
}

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
// a kill in the moment between a record and its move, or by a record written ahead for an
// original that never went. The trash shows nothing for them.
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

void CarryOutUndo(UndoPlan &plan, const std::function<void(const UndoStep &)> &afterStep)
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
        if (!UndoWillTry(step))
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

bool UndoWillTry(const UndoStep &step)
{
    // Taken and OriginalNotBack as planned can clear up once the steps before them are taken.
    return step.state == UndoStep::State::ToDo || step.state == UndoStep::State::Taken
        || step.state == UndoStep::State::OriginalNotBack;
}

bool UndoComplete(const UndoPlan &plan)
{
    if (!plan.refusal.isEmpty())
        return false;
    for (const UndoStep &step : plan.steps) {
        if (step.state != UndoStep::State::Done && step.state != UndoStep::State::AlreadyDone)
            return false;
    }
    return true;
}

QString UndoStepText(const UndoStep &step)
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
        return UndoStepText(plain) + note;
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
