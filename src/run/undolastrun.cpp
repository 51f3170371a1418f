#include "undolastrun.h"

#include "runjournal.h"

#include "platform/restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>

namespace {

struct TrashEntry {
    std::string file;
    std::string info;
};

// Every entry of the trash by the path it came from. Read once, so that finding thousands
// of originals costs one pass over the trash.
QHash<QByteArray, QList<TrashEntry>> trashEntriesByPath(const QString &trashFolder)
{
    QHash<QByteArray, QList<TrashEntry>> entries;
    const QDir info(trashFolder + QStringLiteral("/info"));
    const QStringList names = info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        QFile file(info.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.startsWith("Path="))
                continue;
            const QByteArray path = QByteArray::fromPercentEncoding(line.mid(5));
            const QString stem = name.chopped(int(sizeof(".trashinfo") - 1));
            entries[path].append({QFile::encodeName(trashFolder + QStringLiteral("/files/") + stem).toStdString(),
                                  QFile::encodeName(info.filePath(name)).toStdString()});
            break;
        }
    }
    return entries;
}

bool sameContent(const std::string &a, const std::string &b)
{
    QFile first(QFile::decodeName(QByteArray::fromStdString(a)));
    QFile second(QFile::decodeName(QByteArray::fromStdString(b)));
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

bool pathTaken(const std::string &path)
{
    // Anything at all counts: a file, a folder, a link, even a dangling one.
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).exists()
        || QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).isSymLink();
}

QString shown(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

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
    plan.toFolder = journal.to;
    if (!plan.found || plan.undone)
        return plan;

    std::vector<UndoStep> restores;
    QHash<QByteArray, QList<TrashEntry>> entries;
    bool entriesRead = false;
    for (const JournalTrash &trash : journal.trashes) {
        if (trash.failed)
            continue;
        UndoStep step;
        step.kind = UndoStep::Kind::RestoreOriginal;
        step.path = trash.source;
        step.expected = trash.original;

        // Where it went: as the trash told, or the entry that came from its path and is
        // still the very file (a move into the trash keeps it).
        const auto isOriginal = [&](const std::string &file) {
            platform::FileIdentity identity;
            return platform::identify(file, identity) && identity == trash.original;
        };
        // A trash that took it by a whole copy (from another file system, or through a bind
        // mount) holds a new file, with the original's size and time, under the name it told.
        const auto isCopyOfOriginal = [&](const std::string &file) {
            platform::FileIdentity identity;
            return platform::identify(file, identity) && identity.size == trash.original.size
                && identity.modifiedNs == trash.original.modifiedNs;
        };
        bool inTrash = false;
        if (!trash.trashedAs.empty() && (isOriginal(trash.trashedAs) || isCopyOfOriginal(trash.trashedAs))) {
            const QFileInfo file(shown(trash.trashedAs));
            step.trashFile = trash.trashedAs;
            step.trashInfo = QFile::encodeName(file.dir().absoluteFilePath(QStringLiteral("../info/")) + file.fileName()
                                               + QStringLiteral(".trashinfo"))
                                 .toStdString();
            inTrash = true;
        } else {
            if (!entriesRead) {
                entries = trashEntriesByPath(trashFolder);
                entriesRead = true;
            }
            for (const TrashEntry &entry : entries.value(QByteArray::fromStdString(trash.source))) {
                if (isOriginal(entry.file)) {
                    step.trashFile = entry.file;
                    step.trashInfo = entry.info;
                    inTrash = true;
                    break;
                }
            }
        }

        if (inTrash)
            step.state = pathTaken(trash.source) ? UndoStep::State::Taken : UndoStep::State::ToDo;
        else if (isOriginal(trash.source))
            step.state = UndoStep::State::AlreadyDone;
        else if (!trash.done)
            continue; // killed before the move: the original never left
        else
            step.state = UndoStep::State::NotInTrash;
        restores.push_back(step);
    }
    // A copy goes only while its original is safe: where it was, or in the trash to be put
    // back (or back already). Otherwise the copy is all that is left of it.
    QSet<QByteArray> restorable;
    for (const UndoStep &step : restores) {
        if (step.state == UndoStep::State::ToDo || step.state == UndoStep::State::Taken
            || step.state == UndoStep::State::AlreadyDone)
            restorable.insert(QByteArray::fromStdString(step.path));
    }
    const auto originalSafe = [&](const JournalCopy &copy) {
        platform::FileIdentity now;
        return restorable.contains(QByteArray::fromStdString(copy.source))
            || (platform::identify(copy.source, now, /*followLink=*/true) && now.inode == copy.original.inode
                && now.size == copy.original.size && now.modifiedNs == copy.original.modifiedNs);
    };

    for (const JournalCopy &copy : journal.copies) {
        if (copy.failed)
            continue;
        UndoStep step;
        step.kind = UndoStep::Kind::RemoveCopy;
        step.path = copy.target;
        platform::FileIdentity now;
        const bool there = platform::identify(copy.target, now);
        if (copy.made) {
            step.expected = copy.copy;
            step.state = !there              ? UndoStep::State::AlreadyDone
                       : !(now == copy.copy) ? UndoStep::State::Changed
                       : !originalSafe(copy) ? UndoStep::State::OnlyCopy
                                             : UndoStep::State::ToDo;
        } else {
            // Begun and never answered: the run was killed during this copy. What stands
            // at the target is the copy when it is the source's twin (a copy keeps the
            // source's size and time); anything else was never the run's.
            platform::FileIdentity source;
            if (!there || !platform::identify(copy.source, source, /*followLink=*/true) || source.size != now.size
                || source.modifiedNs != now.modifiedNs || !sameContent(copy.source, copy.target))
                continue;
            step.expected = now;
        }
        plan.steps.push_back(step);
    }

    plan.steps.insert(plan.steps.end(), restores.begin(), restores.end());
    return plan;
}

void CarryOutUndo(UndoPlan &plan, const std::function<void(const UndoStep &)> &afterStep)
{
    for (const UndoStep::Kind kind : {UndoStep::Kind::RemoveCopy, UndoStep::Kind::RestoreOriginal}) {
        for (UndoStep &step : plan.steps) {
            if (step.kind != kind || (step.state != UndoStep::State::ToDo && step.state != UndoStep::State::Taken))
                continue;
            std::string error;
            if (kind == UndoStep::Kind::RemoveCopy) {
                switch (platform::removeIfUnchanged(step.path, step.expected, &error)) {
                case platform::RemoveResult::Removed: step.state = UndoStep::State::Done; break;
                case platform::RemoveResult::Gone: step.state = UndoStep::State::AlreadyDone; break;
                case platform::RemoveResult::Changed: step.state = UndoStep::State::Changed; break;
                case platform::RemoveResult::Failed: step.state = UndoStep::State::Failed; break;
                }
            } else {
                switch (platform::moveNoReplace(step.trashFile, step.path, &error)) {
                case platform::MoveBackResult::Moved:
                    step.state = UndoStep::State::Done;
                    // Left behind, the record would show the trash an entry with no file.
                    QFile::remove(QFile::decodeName(QByteArray::fromStdString(step.trashInfo)));
                    break;
                case platform::MoveBackResult::Taken: step.state = UndoStep::State::Taken; break;
                case platform::MoveBackResult::Failed: step.state = UndoStep::State::Failed; break;
                }
            }
            step.error = QString::fromStdString(error);
            if (afterStep)
                afterStep(step);
        }
    }
}

bool UndoComplete(const UndoPlan &plan)
{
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
    case UndoStep::State::Taken:
        return QStringLiteral("Not put back ") + path + QStringLiteral(": another file stands there");
    case UndoStep::State::NotInTrash:
        return QStringLiteral("Not put back ") + path + QStringLiteral(": it is no longer in the trash");
    case UndoStep::State::Failed:
        return (copy ? QStringLiteral("Could not remove ") : QStringLiteral("Could not put back ")) + path
             + QStringLiteral(": ") + step.error;
    }
    return QString();
}
