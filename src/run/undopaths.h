#pragma once

// Paths, folders and trash entries as the undo reads and checks them, shared by the planning
// of an undo and the carrying out of its steps.

#include "undoplan.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <string>

namespace undopaths {

std::string bytes(const QString &path);
QString shown(const std::string &path);
std::string withSeparator(std::string folder);
std::string withoutSeparator(std::string folder);
// The plain name path has directly inside prefix (a folder with its trailing separator).
bool nameIn(const std::string &path, const std::string &prefix, std::string &name);
std::string lastPart(const std::string &path);
std::string folderPart(const std::string &path);

// One folder, whatever way it is written: where it resolves to now.
class Folders {
public:
    std::string resolved(const std::string &folder);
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
bool recordedPath(const std::string &trash, const std::string &name, std::string &path);

// Where a trashed-as path of the journal lies: a plain name in the files folder of the home
// trash or of a trash of another device. Outside: not a trash's entry at all. Gone: the
// trash no longer holds it (emptied, or put back already). Ours: the trash's record of it
// names the original. Anything else is another file of that trash.
enum class TrashPlace { Outside, Gone, Other, Ours };
TrashPlace trashEntry(const std::string &trashedAs, const std::string &original, const std::string &homeTrash,
                      Folders &folders, std::string &trash, std::string &name);

// Every entry of the trash by the original it came from. Read once, so that finding thousands
// of originals costs one pass over the trash.
QHash<QByteArray, QList<std::string>> trashEntriesByOriginal(const std::string &trash, Folders &folders);

bool sameSource(const platform::FileIdentity &now, const platform::FileIdentity &then);

// Why the run's From (or To) folder is not to be acted in now; empty while it is reached
// without a link on the way and, where the journal tells, is that very folder. A folder
// whose disk was mounted again since the run can come back with other numbers (see
// platform::folderReachedAsItWas): it is acted in then, and note tells why it could not be
// told by them.
QString folderRefusal(const UndoPlan &plan, bool to, QString *note = nullptr);

// The folders a step acts in, looked at again: why it must not be taken, or empty; the
// step's folderNote says which of them rests on the checks of its file alone.
QString stepFolderRefusal(const UndoPlan &plan, UndoStep &step);

} // namespace undopaths
