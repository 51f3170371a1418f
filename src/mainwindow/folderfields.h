#pragma once

#include "folderselection.h"

#include <QObject>
#include <QString>

class FolderBox;
class QPushButton;
class QWidget;
class SettingsStore;
struct RenameOptions;
struct WindowControls;
namespace platform { class FileSystem; }

// The main window's From and To folders: their buttons and boxes, the chooser, a drop, and
// the folders remembered in the store. The run's options hold the folders as the boxes
// show them; Run is enabled once both boxes hold one.
class FolderFields : public QObject {
    Q_OBJECT
public:
    enum class Side { From, To };

    // The window, its controls, the options, the store and the file system outlive this.
    FolderFields(QWidget *window, const WindowControls &ui, RenameOptions &options, SettingsStore &store,
                 platform::FileSystem &fileSystem, ChooseFolderFn chooseFolder);

    // Opens the folder at path in the side's box exactly as a drop of it there does (a
    // file means the folder it lies in); false when path names no local file.
    bool openFolder(Side side, const QString &path);
    // The remembered folders back in their boxes, where they still exist; a box whose
    // folder has gone is emptied.
    void showRemembered();
    // Both folders forgotten: the boxes emptied, the options and the store cleared.
    void forget();
    // Both box texts stored as they stand.
    void remember();
    bool bothSet() const;

signals:
    // A From folder was chosen through the chooser.
    void fromFolderChosen();

private slots:
    void chooseFromFolder();
    void chooseToFolder();
    void takeFromFolder();
    void takeToFolder();

private:
    bool chooseDirectory(Side side);
    // A folder dropped on the side's box, or opened there as if dropped.
    void takeDroppedFolder(Side side, const QString &folder);
    void enableRunWhenBothFoldersSet();
    FolderBox *folderBox(Side side) const;

    QWidget *m_window;
    FolderBox *m_fromBox;
    FolderBox *m_toBox;
    QPushButton *m_runButton;
    RenameOptions &m_options;
    SettingsStore &m_store;
    platform::FileSystem &m_fileSystem;
    ChooseFolderFn m_chooseFolder;
    // The user's Documents folder: where the chooser starts when no remembered folder is there.
    QString m_documentsFolder;
};
