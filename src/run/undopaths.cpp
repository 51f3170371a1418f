// Paths, folders and trash entries as the undo reads and checks them.

#include "undopaths.h"

#include "nametext.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace undopaths {

std::string Folders::resolved(const std::string &folder)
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

std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }
QString shown(const std::string &path) { return nameText(path); }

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
QString folderRefusal(const UndoPlan &plan, bool to, QString *note)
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

} // namespace undopaths
