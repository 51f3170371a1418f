#include "mainwindow.h"

#include "fittedcontrols.h"
#include "folderbox.h"
#include "folderfields.h"
#include "help/helpwindow.h"
#include "logobutton.h"
#include "numberingmenu.h"
#include "run/appinfo.h"
#include "run/reviewsummary.h"
#include "run/runjournal.h"
#include "run/undolastrun.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "startup/buttonkeys.h"
#include "startup/windowlook.h"
#include "warningpanel.h"
#include "windowundo.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <utility>

MainWindow::MainWindow(SettingsStore &store, platform::FileSystem &fileSystem, ChooseFolderFn chooseFolder,
                       MessageBoxFn messageBox, RunJournal *journal, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_fileSystem(fileSystem),
      m_journal(journal)
{
    setObjectName(QStringLiteral("frmRenamingUtility"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(WindowControls::ClientSize);
    // Every control has its place in a fixed design, left to right: mirrored by a
    // right-to-left language or -reverse, only the captions and tick boxes would turn, and
    // the captions would run into the boxes beside them.
    setLayoutDirection(Qt::LeftToRight);
    // The controls were laid out for an 8 point sans.
    setFont(windowlook::designFont(8));
    windowlook::reportWindowsAsFrames();
    buttonkeys::pressFocusedButtonsOnEnter();

    m_ui = WindowControls::create(this);
    m_announcer = std::make_unique<WindowAnnouncer>(this, m_ui.statusLine, m_ui.spokenNotice);
    createMenus();
    m_ui.fitCaptions();
    m_ui.applyColours(this);

    WindowRunHost::Window runWindow;
    runWindow.window = this;
    runWindow.statusLine = m_ui.statusLine;
    runWindow.filterBox = m_ui.filterBox;
    runWindow.extensionBox = m_ui.extensionBox;
    runWindow.graceNoteTimer = m_ui.graceNoteTimer;
    runWindow.showStatus = [this](const QString &text) { m_announcer->showStatus(text); };
    runWindow.forgetFolders = [this] { forgetFolders(); };
    runWindow.rememberFolders = [this] { m_folders->remember(); };
    runWindow.tellEnding = [this](const QString &text) { m_announcer->tellWhenActive(text); };
    runWindow.withdrawEnding = [this] { m_announcer->withdrawNotice(); };
    m_runHost = std::make_unique<WindowRunHost>(std::move(runWindow), fileSystem, journal, std::move(messageBox));

    m_folders = new FolderFields(this, m_ui, m_options, m_store, m_fileSystem, std::move(chooseFolder));
    connectHandlers();
    m_ui.setTabOrder();
    windowlook::showFocusRing(this);

    // The user must not be able to act before the window has its remembered state.
    loadSettings();
}

MainWindow::~MainWindow()
{
    // QWidget's own destructor still moves the focus, when this window is no more.
    disconnect(m_focusGuard);
    // A help window opened from here has no owner; it must not outlive the program's
    // only working window.
    if (m_helpWindow) {
        m_helpWindow->disconnect(this);
        delete m_helpWindow.data();
    }
}

void MainWindow::createMenus()
{
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    help->setObjectName(QStringLiteral("helpShortcut"));
    connect(help, &QShortcut::activated, this, &MainWindow::openHelp);

    // No control of its own: a text box that holds the keyboard keeps Ctrl+Z for its own
    // text, and the menu opens only on the window's bare surface.
    m_undoLastRun = new QAction(QStringLiteral("Undo Last Run..."), this);
    m_undoLastRun->setObjectName(QStringLiteral("undoLastRun"));
    m_undoLastRun->setShortcut(QKeySequence::Undo);
    m_undoLastRun->setShortcutContext(Qt::WindowShortcut);
    m_undoLastRun->setShortcutVisibleInContextMenu(true);
    connect(m_undoLastRun, &QAction::triggered, this, &MainWindow::undoLastRun);
    addAction(m_undoLastRun);
    m_surfaceMenu = new QMenu(this);
    m_surfaceMenu->setObjectName(QStringLiteral("surfaceMenu"));
    // Screen readers name the menu when it opens.
    m_surfaceMenu->setTitle(appinfo::name());
    m_surfaceMenu->setAccessibleName(appinfo::name());
    m_surfaceMenu->addAction(m_undoLastRun);
    new NumberingMenu(*m_surfaceMenu, m_store, m_options, this);
}

void MainWindow::connectHandlers()
{
    connect(m_folders, &FolderFields::fromFolderChosen, this, [this] { m_announcer->showStatus(QString()); });
    // toggled also fires for changes made by code, and only for real changes.
    connect(m_ui.filterOn, &QCheckBox::toggled, this, &MainWindow::takeFilterOn);
    connect(m_ui.filterBox, &QLineEdit::textChanged, this, &MainWindow::takeFilterText);
    for (int i = 0; i < 3; ++i) {
        connect(m_ui.extensionOptions[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (!checked)
                return;
            keepTabOnSelectedOption();
            selectExtensionMode(i);
        });
    }
    keepTabOnSelectedOption();
    connect(m_ui.extensionBox, &QLineEdit::textChanged, this, &MainWindow::takeExtensionText);
    connect(m_ui.prefixBox, &QLineEdit::textChanged, this, &MainWindow::takeFilePrefix);
    connect(m_ui.limitZeros, &QCheckBox::toggled, this, &MainWindow::takeLimitZeros);
    connect(m_ui.preventOverwrite, &QCheckBox::toggled, this, &MainWindow::takePreventOverwrite);
    connect(m_ui.deleteAfterSuccess, &QCheckBox::toggled, this, &MainWindow::takeDeleteAfterSuccess);
    connect(m_ui.runButton, &QPushButton::clicked, this, &MainWindow::runRenaming);
    connect(m_ui.resetButton, &QPushButton::clicked, this, &MainWindow::resetWindow);
    connect(m_ui.graceNoteTimer, &QTimer::timeout, this, &MainWindow::showGraceNote);
    connect(m_ui.hideWarning, &QCheckBox::toggled, this, &MainWindow::storeWarningChoice);
    connect(m_ui.warningOkay, &QPushButton::clicked, this, &MainWindow::dismissWarning);
    connect(m_ui.logo, &LogoButton::clicked, this, &MainWindow::openHelp);
    m_focusGuard = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { m_ui.warningPanel->keepFocus(now); });
}

void MainWindow::loadSettings()
{
    setWindowTitle(appinfo::name());

    // Stored as "True" or "False"; a damaged value other than "False" keeps the warning on.
    m_showWarning = m_store.readSetting(settingkeys::ShowWarning, QStringLiteral("True")) != QLatin1String("False");
    m_options.lastFromFolder = m_store.readSetting(settingkeys::LastFromFolder, QString());
    m_options.lastToFolder = m_store.readSetting(settingkeys::LastToFolder, QString());

    m_state.sameFolder = !m_options.lastFromFolder.isEmpty() && m_options.lastFromFolder == m_options.lastToFolder;

    resetToDefaults();

    if (m_showWarning) {
        m_ui.warningPanel->open();
        m_announcer->windowChanged();
    } else {
        // As after the warning: the first control of the tab order is an option that one
        // Space would change.
        m_ui.fromButton->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::resetToDefaults()
{
    m_ui.filterOn->setChecked(false);
    m_ui.preventOverwrite->setChecked(true);
    m_ui.deleteAfterSuccess->setChecked(false);
    m_ui.limitZeros->setChecked(true);
    // Selecting the option that is already selected raises nothing, yet its effects are
    // part of the defaults.
    const bool maintainWasSelected = m_ui.extensionOptions[0]->isChecked();
    m_ui.extensionOptions[0]->setChecked(true);
    if (maintainWasSelected)
        selectExtensionMode(0);

    m_options.preventOverwrite = true;
    m_options.limitZeros = true;
    m_options.deleteAfterSuccess = false;
    m_options.filterOn = false;
    m_state.digitClass = 3;
    m_options.extensionMode = ExtensionMode::Maintain;

    m_folders->showRemembered();

    m_options.filePrefix.clear();
    m_options.filterText.clear();
    m_ui.prefixBox->clear();
    m_ui.filterBox->clear();

    m_state.fileCount = 0;
    m_state.sequenceNumber = 0;
    m_state.filePattern.clear();
    m_state.numberText.clear();
    m_state.newBaseName.clear();
    m_state.newExtension.clear();

    m_ui.runButton->setEnabled(m_folders->bothSet());
    m_ui.extensionBox->setEnabled(false);
}

void MainWindow::takeLimitZeros() { m_options.limitZeros = m_ui.limitZeros->isChecked(); }

void MainWindow::takePreventOverwrite()
{
    m_options.preventOverwrite = m_ui.preventOverwrite->isChecked();
}

void MainWindow::takeDeleteAfterSuccess()
{
    m_options.deleteAfterSuccess = m_ui.deleteAfterSuccess->isChecked();
}

void MainWindow::takeFilterOn()
{
    m_options.filterOn = m_ui.filterOn->isChecked();
    m_ui.filterBox->setEnabled(m_options.filterOn);
}

void MainWindow::takeFilterText() { m_options.filterText = m_ui.filterBox->text(); }

void MainWindow::takeFilePrefix() { m_options.filePrefix = m_ui.prefixBox->text(); }

void MainWindow::selectExtensionMode(int index)
{
    if (index < 0 || index > 2)
        return;
    m_options.extensionMode = ExtensionMode(index);
    m_ui.extensionBox->setEnabled(m_options.extensionMode == ExtensionMode::Replace);
    m_options.extensionDescription = extensionDescriptionFor(m_options.extensionMode, m_ui.extensionBox->text());
}

void MainWindow::takeExtensionText()
{
    m_options.extensionText = m_ui.extensionBox->text();
    if (m_ui.extensionOptions[2]->isChecked())
        m_options.extensionDescription = extensionDescriptionFor(ExtensionMode::Replace, m_ui.extensionBox->text());
}

void MainWindow::storeWarningChoice()
{
    m_showWarning = !m_ui.hideWarning->isChecked();
    m_store.writeSetting(settingkeys::ShowWarning, m_showWarning ? QStringLiteral("True") : QStringLiteral("False"));
}

void MainWindow::dismissWarning()
{
    m_ui.warningPanel->dismiss();
    // The first step of every task, as after Reset; the first control of the tab order is
    // an option that one Space would change.
    m_ui.fromButton->setFocus(Qt::OtherFocusReason);
    // The controls under the panel are there again.
    m_announcer->windowChanged();
}

void MainWindow::keepTabOnSelectedOption()
{
    // Tab enters the group on its selected option and the arrows move within it. Qt sets
    // this only when one of them takes the focus, and keeps it when code (Reset, the run's
    // clearing) selects another one meanwhile.
    for (QRadioButton *option : m_ui.extensionOptions) {
        const Qt::FocusPolicy policy = option->focusPolicy();
        option->setFocusPolicy(option->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                   : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

bool MainWindow::warningShown() const { return m_ui.warningPanel->shown(); }

bool MainWindow::focusNextPrevChild(bool next)
{
    if (!warningShown())
        return QWidget::focusNextPrevChild(next);
    // Tab goes round the panel's own controls only.
    return m_ui.warningPanel->moveFocus(next, focusWidget());
}

void MainWindow::forgetFolders()
{
    resetToDefaults();
    findChild<NumberingMenu *>()->resetToDefaults();
    m_folders->forget();
}

void MainWindow::resetWindow()
{
    forgetFolders();
    m_ui.runButton->setEnabled(false);
    m_ui.fromButton->setFocus();
}

void MainWindow::openHelp()
{
    // The keyboard comes back where it was when the help was asked for: on the logo, or
    // wherever F1 was pressed.
    QWidget *opener = sender() == m_ui.logo ? m_ui.logo : focusWidget();
    m_helpWindowOpened = true;
    m_ui.fromButton->setFocus();
    if (!m_helpWindow) {
        m_helpWindow = new HelpWindow();
        m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_helpWindow, &HelpWindow::closedByCloseButton, this, [this] { m_helpWindowOpened = false; });
        connect(m_helpWindow, &QObject::destroyed, this, [this] {
            if (!m_closing && m_helpOpener && m_helpOpener->isEnabled() && m_helpOpener->isVisibleTo(this))
                m_helpOpener->setFocus(Qt::OtherFocusReason);
        });
    }
    if (opener)
        m_helpOpener = opener;
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void MainWindow::showGraceNote()
{
    if (m_ui.statusLine->text() != welcomeText()) {
        m_announcer->showStatus(welcomeText());
    } else {
        m_announcer->showStatus(QString());
        m_ui.graceNoteTimer->stop();
    }
}

void MainWindow::runRenaming() { m_runHost->run(m_options, m_state); }

void MainWindow::undoLastRun()
{
    // Not under the warning, and not while a run lets events through: the journal is the
    // running run's.
    if (warningShown() || m_runHost->running())
        return;
    const QString journalPath = m_journal ? m_journal->filePath() : QString();
    windowundo::undoLastRun(journalPath, homeTrashFolder(), m_fileSystem,
                            [this](const MessageBoxRequest &request) { return m_runHost->showMessage(request); });
}

void MainWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // Controls with menus of their own (the text boxes) never pass theirs on; the other
    // controls do, and keep their place for what they are: only the bare surface, a caption
    // or the menu key on a button opens this one.
    QWidget *under = event->reason() == QContextMenuEvent::Mouse ? childAt(event->pos()) : nullptr;
    if (warningShown() || m_runHost->running() || (under && !qobject_cast<QLabel *>(under))) {
        event->ignore();
        return;
    }
    // Opened by the keyboard, it opens on its command, as any menu opened by the keyboard
    // does: selected, and told to screen readers; Enter runs it.
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    m_surfaceMenu->popup(event->globalPos(), byKeyboard ? m_undoLastRun : nullptr);
    if (byKeyboard) {
        m_surfaceMenu->setActiveAction(m_undoLastRun);
        // Opening the popup tells screen readers that the window is active again, after
        // the command took the focus; they hear the command once more, last.
        QTimer::singleShot(150, m_surfaceMenu, [this] {
            if (!m_surfaceMenu->isVisible() || m_surfaceMenu->activeAction() != m_undoLastRun)
                return;
            QAccessibleEvent focus(m_surfaceMenu, QAccessible::Focus);
            focus.setChild(int(m_surfaceMenu->actions().indexOf(m_undoLastRun)));
            QAccessible::updateAccessibility(&focus);
        });
    }
    event->accept();
}

void MainWindow::unload()
{
    m_folders->remember();
    if (m_helpWindowOpened && m_helpWindow)
        m_helpWindow->close();
}

bool MainWindow::event(QEvent *event)
{
    // A theme switched while the program runs gets the same treatment as the one at start.
    if (event->type() == QEvent::ApplicationPaletteChange)
        m_ui.applyColours(this);
    // After the screen readers' own account of the window coming back.
    if (event->type() == QEvent::WindowActivate && m_announcer && m_announcer->noticePending())
        QTimer::singleShot(0, this, [this] { m_announcer->tellPendingNotice(); });
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen *target = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(target->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A run in progress sees this between two steps and stops there.
    m_closing = true;
    m_runHost->stop();
    m_announcer->close();
    unload();
    event->accept();
}

void MainWindow::tellFolderNotOpened(const QString &path, const QString &reason)
{
    MessageBoxRequest request;
    request.title = appinfo::name();
    request.text = QStringLiteral("The folder %1 cannot be opened: %2.").arg(path, reason);
    // Once the window is there to show it on.
    QTimer::singleShot(0, this, [this, request] { m_runHost->showMessage(request); });
}

bool MainWindow::openFolder(Side side, const QString &path) { return m_folders->openFolder(side, path); }
