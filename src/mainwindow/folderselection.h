#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the folder chooser is asked to show.
struct FolderDialogRequest {
    QString title;
    QString startFolder;
    QString filter;        // "All files|*.*"
    QString suggestedName; // "Just open the folder you want to use."
};
// Answers the full path the dialog returned, or nothing when it was cancelled.
using ChooseFolderFn = std::function<std::optional<QString>(const FolderDialogRequest &)>;

// How the folder boxes turn what the chooser or a drop gives into a folder text.
namespace folderselection {

inline const QString FromDialogTitle = QStringLiteral("Please choose a folder to get your files from.");
inline const QString ToDialogTitle = QStringLiteral("Please choose a folder to put the Renamed files in.");
inline const QString DialogFilter = QStringLiteral("All files|*.*");
inline const QString SuggestedFileName = QStringLiteral("Just open the folder you want to use.");

// The folder holding the path the chooser returned, with one trailing "/"; nothing when
// the path holds no "/".
std::optional<QString> folderOfChosenPath(QString path);

// The first local path of a drop with one trailing "/", the folder of a dropped file;
// nothing when the drop carries no local file.
std::optional<QString> folderOfDrop(const QList<QUrl> &urls);

// The folder a box's typed text means: "~" and "~/..." are the home folder, as file
// choosers and shells take them; any other text is taken as typed.
QString folderOfBoxText(const QString &boxText);

// The hint a folder box shows for its current text.
QString folderBoxToolTip(const QString &boxText);

// The user's Documents folder, "/" when the desktop names none.
QString documentsFolder();

} // namespace folderselection
