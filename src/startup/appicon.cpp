#include "appicon.h"

#include <QDir>

QIcon applicationIcon()
{
    // Every size the build put in, from the one icon list of the desktop files.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/quillet/icons"));
    for (const QString &folder : sizes.entryList(QDir::Dirs)) {
        const int size = folder.section(u'x', 0, 0).toInt();
        if (size > 0)
            icon.addFile(sizes.filePath(folder + QStringLiteral("/apps/org.example.Quillet.png")), QSize(size, size));
    }
    return icon;
}
