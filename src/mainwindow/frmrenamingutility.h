#pragma once

#include "run/runhost.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class SettingsStore;
namespace platform { class FileSystem; }

// What the folder chooser is asked to show.
struct FolderDialogRequest {
    QString title;
    QString startFolder;
    QString filter;        // "All files|*.*"
    QString suggestedName; // "Just open the folder you want to use."
};
// Answers the full path the dialog returned, or nothing when it was cancelled.
using ChooseFolderFn = std::function<std::optional<QString>(const FolderDialogRequest &)>;
// Shows one message box and answers the button pressed.
using MessageBoxFn = std::function<MessageButton(const MessageBoxRequest &)>;

// The main window. (Being built.)
class frmRenamingUtility : public QWidget {
    Q_OBJECT
public:
    // The store and the file system must outlive the window. Without a chooser or a
    // message box handler the window uses real dialogs.
    frmRenamingUtility(SettingsStore &store, platform::FileSystem &fileSystem, ChooseFolderFn chooseFolder = {},
                       MessageBoxFn messageBox = {}, QWidget *parent = nullptr);
};
