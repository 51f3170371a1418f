#include "appicon.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

QIcon applicationIcon()
{
    // Every size the build put in, from the one icon list of the desktop files.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/quillet/icons"));
    for (const QString &folder : sizes.entryList(QDir::Dirs)) {
        const int size = folder.section(u'x', 0, 0).toInt();
        if (size <= 0)
            continue;
        const QPixmap picture = pictureFromPng(sizes.filePath(folder + QStringLiteral("/apps/org.example.Quillet.png")));
        if (!picture.isNull())
            icon.addPixmap(picture);
    }
    return icon;
}

QPixmap pictureFromPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
