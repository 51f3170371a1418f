#include "folderfields.h"

#include "folderbox.h"
#include "nativedialogs.h"
#include "run/fileoperations.h"
#include "run/renameoptions.h"
#include "run/trimspaces.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "windowcontrols.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QUrl>

#include <optional>
#include <utility>

FolderFields::FolderFields(QWidget *window, const WindowControls &ui, RenameOptions &options, SettingsStore &store,
                           platform::FileSystem &fileSystem, ChooseFolderFn chooseFolder)
    : QObject(window),
      m_window(window),
      m_fromBox(ui.fromBox),
      m_toBox(ui.toBox),
      m_runButton(ui.runButton),
      m_options(options),
      m_store(store),
      m_fileSystem(fileSystem),
      m_chooseFolder(std::move(chooseFolder)),
      m_documentsFolder(folderselection::documentsFolder())
{
    connect(ui.fromButton, &QPushButton::clicked, this, &FolderFields::chooseFromFolder);
    connect(ui.toButton, &QPushButton::clicked, this, &FolderFields::chooseToFolder);
    connect(m_fromBox, &QLineEdit::textChanged, this, &FolderFields::takeFromFolder);
    connect(m_toBox, &QLineEdit::textChanged, this, &FolderFields::takeToFolder);
    // A click into a folder box does what its button does.
    connect(m_fromBox, &FolderBox::clicked, this, &FolderFields::chooseFromFolder);
    connect(m_toBox, &FolderBox::clicked, this, &FolderFields::chooseToFolder);
    connect(m_fromBox, &FolderBox::folderDropped, this,
            [this](const QString &folder) { takeDroppedFolder(Side::From, folder); });
    connect(m_toBox, &FolderBox::folderDropped, this,
            [this](const QString &folder) { takeDroppedFolder(Side::To, folder); });
}

FolderBox *FolderFields::folderBox(Side side) const { return side == Side::From ? m_fromBox : m_toBox; }

bool FolderFields::bothSet() const
{
    return !trimSpaces(m_fromBox->text()).isEmpty() && !trimSpaces(m_toBox->text()).isEmpty();
}

void FolderFields::showRemembered()
{
    if (!m_options.lastFromFolder.isEmpty() && fileExists(m_fileSystem, m_options.lastFromFolder)) {
        m_options.fromFolder = m_options.lastFromFolder;
        m_fromBox->setText(m_options.lastFromFolder);
    } else {
        m_options.fromFolder.clear();
        m_fromBox->clear();
    }
    if (!m_options.lastToFolder.isEmpty() && fileExists(m_fileSystem, m_options.lastToFolder)) {
        m_options.toFolder = m_options.lastToFolder;
        m_toBox->setText(m_options.lastToFolder);
    } else {
        m_options.toFolder.clear();
        m_toBox->clear();
    }
}

void FolderFields::forget()
{
    m_options.fromFolder.clear();
    m_options.lastFromFolder.clear();
    m_fromBox->clear();
    m_store.writeSetting(settingkeys::LastFromFolder, QString());
    m_options.toFolder.clear();
    m_options.lastToFolder.clear();
    m_toBox->clear();
    m_store.writeSetting(settingkeys::LastToFolder, QString());
}

void FolderFields::remember()
{
    m_store.writeSetting(settingkeys::LastFromFolder, folderselection::folderOfBoxText(m_fromBox->text()));
    m_store.writeSetting(settingkeys::LastToFolder, folderselection::folderOfBoxText(m_toBox->text()));
}

bool FolderFields::chooseDirectory(Side side)
{
    QLineEdit *box = folderBox(side);
    const QString before = trimSpaces(box->text());
    const QString &remembered = side == Side::From ? m_options.lastFromFolder : m_options.lastToFolder;

    FolderDialogRequest request;
    request.title = side == Side::From ? folderselection::FromDialogTitle : folderselection::ToDialogTitle;
    request.startFolder = !remembered.isEmpty() && fileExists(m_fileSystem, remembered) ? remembered
                                                                                        : m_documentsFolder;
    request.filter = folderselection::DialogFilter;
    request.suggestedName = folderselection::SuggestedFileName;

    const std::optional<QString> chosen =
        m_chooseFolder ? m_chooseFolder(request) : nativedialogs::chooseFolder(m_window, request);
    const std::optional<QString> folder =
        chosen ? folderselection::folderOfChosenPath(*chosen) : std::optional<QString>();
    if (!folder) {
        box->setText(before);
        return false;
    }
    box->setText(*folder);
    return true;
}

void FolderFields::enableRunWhenBothFoldersSet()
{
    if (bothSet())
        m_runButton->setEnabled(true);
}

void FolderFields::chooseFromFolder()
{
    if (!chooseDirectory(Side::From))
        return;
    emit fromFolderChosen();
    enableRunWhenBothFoldersSet();
}

void FolderFields::chooseToFolder()
{
    if (chooseDirectory(Side::To))
        enableRunWhenBothFoldersSet();
}

void FolderFields::takeFromFolder()
{
    m_options.fromFolder = folderselection::folderOfBoxText(m_fromBox->text());
    m_options.lastFromFolder = m_options.fromFolder;
    m_store.writeSetting(settingkeys::LastFromFolder, m_options.lastFromFolder);
}

void FolderFields::takeToFolder()
{
    m_options.toFolder = folderselection::folderOfBoxText(m_toBox->text());
    m_options.lastToFolder = m_options.toFolder;
    m_store.writeSetting(settingkeys::LastToFolder, m_options.lastToFolder);
}

void FolderFields::takeDroppedFolder(Side side, const QString &folder)
{
    folderBox(side)->setText(folder);
    if (bothSet()) {
        m_runButton->setEnabled(true);
        QCoreApplication::processEvents();
    }
}

bool FolderFields::openFolder(Side side, const QString &path)
{
    const std::optional<QString> folder = folderselection::folderOfDrop({QUrl::fromLocalFile(path)});
    if (!folder)
        return false;
    takeDroppedFolder(side, *folder);
    return true;
}
