// Reading back a run's journal: whatever a crash, a full disk or a hand edit left in the
// file, reading it ends, and every step it reports is one the file names.
#include "run/runjournal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("last-run"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
        // Only a private journal is read at all.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const JournalContents contents = readJournal(path);
    if (!contents.found && (!contents.copies.empty() || !contents.trashes.empty() || contents.undone))
        std::abort();
    // A journal of the current version names every step relative to its folders.
    const bool current = size > 17 && std::memcmp(data, "quillet-journal 2", 17) == 0;
    const auto inFolder = [&](const std::string &path, const std::string &folder) {
        return !folder.empty() && path.starts_with(folder.ends_with('/') ? folder : folder + '/');
    };
    for (const JournalCopy &copy : contents.copies) {
        if (copy.made && copy.failed)
            std::abort();
        if (current && (!inFolder(copy.source, contents.from) || !inFolder(copy.target, contents.to)))
            std::abort();
    }
    for (const JournalTrash &trash : contents.trashes) {
        if (trash.failed && !trash.done)
            std::abort();
        if (current && !inFolder(trash.source, trash.replaced ? contents.to : contents.from))
            std::abort();
    }
    return 0;
}
