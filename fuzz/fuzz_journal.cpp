// Reading back a run's journal: whatever a crash, a full disk or a hand edit left in the
// file, reading it ends, and every step it reports is one the file names.
#include "run/runjournal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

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
    const JournalContents contents = ReadJournal(path);
    if (!contents.found && (!contents.copies.empty() || !contents.trashes.empty() || contents.undone))
        std::abort();
    for (const JournalCopy &copy : contents.copies) {
        if (copy.made && copy.failed)
            std::abort();
    }
    for (const JournalTrash &trash : contents.trashes) {
        if (trash.failed && !trash.done)
            std::abort();
    }
    return 0;
}
