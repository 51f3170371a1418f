#include "folderselection.h"

#include "run/trimspaces.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace folderselection {

namespace {
// Several trailing separators would otherwise survive into the box and into every path
// the run builds from it.
QString withOneTrailingSlash(QString folder)
{
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/');
}
} // namespace

std::optional<QString> folderOfChosenPath(QString path)
{
    // A returned folder (ending in "/") counts as a file name inside its parent, as a
    // file picked in the dialog does.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return std::nullopt;
    return withOneTrailingSlash(path.left(lastSlash));
}

std::optional<QString> folderOfDrop(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        QString path = url.toLocalFile();
        if (!url.isLocalFile() || path.isEmpty())
            continue;
        // A photo dropped instead of its folder means the folder it lies in (a link to a
        // file, the folder the link lies in); a folder, or a path that is not there, is taken
        // as it is.
        if (QFileInfo(path).isFile())
            path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        return withOneTrailingSlash(path);
    }
    return std::nullopt;
}

QString folderOfBoxText(const QString &boxText)
{
    if (boxText != QLatin1String("~") && !boxText.startsWith(QLatin1String("~/")))
        return boxText;
    QString home = QDir::homePath();
    if (home.endsWith(QLatin1Char('/')))
        home.chop(1);
    // A home at the root ("~" then is "/").
    if (boxText.size() == 1)
        return home.isEmpty() ? QStringLiteral("/") : home;
    return home + boxText.mid(1);
}

QString folderBoxToolTip(const QString &boxText)
{
    if (boxText.isEmpty())
        return QStringLiteral("Either click here to choose the folder to use or drag and drop a folder here to "
                              "choose the directory to use");
    return QStringLiteral("Either click here to choose a different folder to use or drag and drop a folder here "
                          "to choose a different directory to use");
}

QString documentsFolder()
{
    const QString documents = trimSpaces(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return documents.isEmpty() ? QStringLiteral("/") : documents;
}

} // namespace folderselection
