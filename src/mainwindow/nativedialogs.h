#pragma once

#include "folderselection.h"
#include "run/runhost.h"

#include <QString>

#include <optional>

class QWidget;

// The real dialogs behind the window's chooser and message box seams.
namespace nativedialogs {

// The file dialog in its save form, used to pick a folder.
std::optional<QString> chooseFolder(QWidget *parent, const FolderDialogRequest &request);

// A modal message box; one closed without a button answers Cancel, or No for Yes/No.
MessageButton showMessageBox(QWidget *parent, const MessageBoxRequest &request);

// "label|pattern" as the dialog's "label (pattern)", with "*.*" meaning every file here.
QString nameFilterOf(const QString &filter);

} // namespace nativedialogs
