#pragma once

#include "folderselection.h"
#include "help/helpwindow.h"
#include "run/renameoptions.h"
#include "run/rundriver.h"
#include "run/runhost.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class FolderBox;
class LogoButton;
class QAccessibleEvent;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class SpokenNotice;
class RunJournal;
class SettingsStore;
class WarningPanel;
namespace platform { class FileSystem; }

// Shows one message box and answers the button pressed.
using MessageBoxFn = std::function<MessageButton(const MessageBoxRequest &)>;

// The main window: every choice of a run, the run button, the status line and the
// start-up warning. Its controls' handlers are its private slots: tests drive the widgets.
class MainWindow : public QWidget, public RunHost {
    Q_OBJECT
public:
    enum class Side { From, To };

    // The store, the file system and the journal must outlive the window. Without a
    // chooser or a message box handler the window uses real dialogs; without a journal its
    // runs cannot be undone.
    MainWindow(SettingsStore &store, platform::FileSystem &fileSystem, ChooseFolderFn chooseFolder = {},
                       MessageBoxFn messageBox = {}, RunJournal *journal = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    const RenameOptions &options() const { return m_options; }
    const RunState &runState() const { return m_state; }
    bool running() const { return m_driver.running(); }
    QTimer *graceNoteTimer() const { return m_graceNoteTimer; }
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // Hears every event the window sends to screen readers, which Qt drops while none runs.
    void listenAsScreenReader(std::function<void(QAccessibleEvent &)> listener)
    {
        m_screenReaderListener = std::move(listener);
    }
    // Set when the logo opens the help window, cleared by that window's Close button.
    bool helpWindowOpened() const { return m_helpWindowOpened; }

    // Opens the folder at path in the side's box exactly as a drop of it there does (a
    // file means the folder it lies in); false when path names no local file.
    bool openFolder(Side side, const QString &path);
    // Says, in a box over the window once the event loop runs, that the folder the program
    // was handed cannot be opened, and why.
    void tellFolderNotOpened(const QString &path, const QString &reason);

    // RunHost
    void setStatus(const QString &text) override;
    MessageButton showMessage(const MessageBoxRequest &request) override;
    void processEvents() override;
    bool stopRequested() const override { return m_closing; }
    void reported(const RunEvent &event) override;

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    // Handlers of the window's own controls.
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
    void showGraceNote();
    void runRenaming();
    // Takes the last run back, as the command line's --undo-last-run does, through message
    // boxes: Ctrl+Z while no text box holds the keyboard, or the window's context menu.
    void undoLastRun();
    // Folder selection: the buttons and a click into a box open the chooser.
    void chooseFromFolder();
    void chooseToFolder();
    void takeFromFolder();
    void takeToFolder();

private:
    void createControls();
    void createFolderBoxes();
    void createStatusControls();
    void applyColours();
    void connectHandlers();
    void setTabOrder();
    // The remembered state read from the settings before the user can act.
    void loadSettings();
    void resetToDefaults();
    // The window's last step as it closes: both folders remembered, the help window closed.
    void unload();
    bool warningShown() const;
    void keepTabOnSelectedOption();
    // Tells screen readers that the window's controls are there again, or covered.
    void announceWindowChanged();
    void tellScreenReaders(QAccessibleEvent &event);
    // The status line, with the events a screen reader speaks it by.
    void showStatus(const QString &text);
    // Has screen readers speak the text once the window is active (at once when it is).
    void tellWhenActive(const QString &text);
    void tellPendingNotice();
    // "Clear the settings": every option back to its default and both folders forgotten,
    // shown and stored. "Keep them": both folder texts stored as they stand.
    void forgetFolders();
    void rememberFolders();
    bool chooseDirectory(Side side);
    // A folder dropped on the side's box, or opened there as if dropped.
    void folderBoxDrop(Side side, const QString &folder);
    void enableRunWhenBothFoldersSet();
    FolderBox *folderBox(Side side) const;

    SettingsStore &m_store;
    platform::FileSystem &m_fileSystem;
    ChooseFolderFn m_chooseFolder;
    MessageBoxFn m_messageBox;
    RunJournal *m_journal;
    std::function<void(QAccessibleEvent &)> m_screenReaderListener;

    RenameOptions m_options;
    RunState m_state;
    RunDriver m_driver;
    // The user's Documents folder, found once at load: where the chooser starts when no
    // remembered folder is there.
    QString m_documentsFolder;
    bool m_helpWindowOpened = false;
    bool m_closing = false;
    bool m_centred = false;
    // Since the run last let the window's events run; invalid before a run's first turn.
    QElapsedTimer m_sinceEventsRan;
    // The run's latest status, shown at its next turn of the event loop, before a box, and at
    // its end: a status line repainted for every file would show texts no one can read, and
    // cost more than the copies.
    std::optional<QString> m_pendingStatus;
    void showPendingStatus();
    QPointer<HelpWindow> m_helpWindow;
    // Takes the keyboard back when the help window closes.
    QPointer<QWidget> m_helpOpener;
    QMetaObject::Connection m_focusGuard;
    // The ordinary controls, in the order of the window's control table.
    QList<QWidget *> m_tableControls;

    QPushButton *m_fromButton = nullptr;
    FolderBox *m_fromBox = nullptr;
    QPushButton *m_toButton = nullptr;
    FolderBox *m_toBox = nullptr;
    QCheckBox *m_filterOn = nullptr;
    QLineEdit *m_filterBox = nullptr;
    std::array<QRadioButton *, 3> m_extensionOptions{};
    QLineEdit *m_extensionBox = nullptr;
    QLabel *m_prefixLabel = nullptr;
    QLineEdit *m_prefixBox = nullptr;
    QCheckBox *m_limitZeros = nullptr;
    QCheckBox *m_preventOverwrite = nullptr;
    QCheckBox *m_deleteAfterSuccess = nullptr;
    QPushButton *m_runButton = nullptr;
    LogoButton *m_logo = nullptr;
    QLabel *m_statusLine = nullptr;
    QPushButton *m_resetButton = nullptr;
    QTimer *m_graceNoteTimer = nullptr;
    SpokenNotice *m_spokenNotice = nullptr;
    std::optional<QString> m_pendingNotice;
    // The completion text of the run under way, once it reached its closing question.
    std::optional<QString> m_runEnding;
    std::array<QFrame *, 5> m_groupFrames{};
    WarningPanel *m_warningPanel = nullptr;
    QCheckBox *m_hideWarning = nullptr;
    QPushButton *m_warningOkay = nullptr;
    QAction *m_undoLastRun = nullptr;
    QMenu *m_surfaceMenu = nullptr;
};
