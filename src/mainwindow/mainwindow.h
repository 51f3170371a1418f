#pragma once

#include "folderfields.h"
#include "folderselection.h"
#include "help/helpwindow.h"
#include "run/renameoptions.h"
#include "windowannouncer.h"
#include "windowcontrols.h"
#include "windowrunhost.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAccessibleEvent;
class QAction;
class QMenu;
class QTimer;
class RunJournal;
class SettingsStore;
namespace platform { class FileSystem; }

// The main window: every choice of a run, the run button, the status line and the
// start-up warning. Its controls' handlers are its private slots: tests drive the widgets.
// The run itself goes through the window's run host.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    using Side = FolderFields::Side;

    // The store, the file system and the journal must outlive the window. Without a
    // chooser or a message box handler the window uses real dialogs; without a journal its
    // runs cannot be undone.
    MainWindow(SettingsStore &store, platform::FileSystem &fileSystem, ChooseFolderFn chooseFolder = {},
               MessageBoxFn messageBox = {}, RunJournal *journal = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    const RenameOptions &options() const { return m_options; }
    const RunState &runState() const { return m_state; }
    // Whether the start-up warning shows at the next start, as the store keeps it.
    bool showsWarningAtStart() const { return m_showWarning; }
    WindowRunHost &runHost() const { return *m_runHost; }
    bool running() const { return m_runHost->running(); }
    QTimer *graceNoteTimer() const { return m_ui.graceNoteTimer; }
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // Hears every event the window sends to screen readers, which Qt drops while none runs.
    void listenAsScreenReader(std::function<void(QAccessibleEvent &)> listener)
    {
        m_announcer->setListener(std::move(listener));
    }
    // Set when the logo opens the help window, cleared by that window's Close button.
    bool helpWindowOpened() const { return m_helpWindowOpened; }

    // Opens the folder at path in the side's box exactly as a drop of it there does (a
    // file means the folder it lies in); false when path names no local file.
    bool openFolder(Side side, const QString &path);
    // Says, in a box over the window once the event loop runs, that the folder the program
    // was handed cannot be opened, and why.
    void tellFolderNotOpened(const QString &path, const QString &reason);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    // Each control's choice kept in the run's options as it changes.
    void takeLimitZeros();
    void takePreventOverwrite();
    void takeDeleteAfterSuccess();
    void takeFilterOn();
    void takeFilterText();
    void takeFilePrefix();
    void selectExtensionMode(int index);
    void takeExtensionText();
    void storeWarningChoice();
    void dismissWarning();
    void resetWindow();
    void openHelp();
    // The status line's greeting, back once and then gone.
    void showGraceNote();
    void runRenaming();
    // Takes the last run back, as the command line's --undo-last-run does, through message
    // boxes: Ctrl+Z while no text box holds the keyboard, or the window's context menu.
    void undoLastRun();

private:
    // Every menu and shortcut of the window's own, made in one place.
    void createMenus();
    void connectHandlers();
    // The remembered state read from the settings before the user can act.
    void loadSettings();
    void resetToDefaults();
    // The window's last step as it closes: both folders remembered, the help window closed.
    void unload();
    bool warningShown() const;
    void keepTabOnSelectedOption();
    // "Clear the settings": every option back to its default and both folders forgotten,
    // shown and stored.
    void forgetFolders();

    SettingsStore &m_store;
    platform::FileSystem &m_fileSystem;
    RunJournal *m_journal;

    RenameOptions m_options;
    RunState m_state;
    WindowControls m_ui;
    std::unique_ptr<WindowAnnouncer> m_announcer;
    std::unique_ptr<WindowRunHost> m_runHost;
    FolderFields *m_folders = nullptr;
    bool m_showWarning = true;
    bool m_helpWindowOpened = false;
    bool m_closing = false;
    bool m_centred = false;
    QPointer<HelpWindow> m_helpWindow;
    // Takes the keyboard back when the help window closes.
    QPointer<QWidget> m_helpOpener;
    QMetaObject::Connection m_focusGuard;
    QAction *m_undoLastRun = nullptr;
    QMenu *m_surfaceMenu = nullptr;
};
