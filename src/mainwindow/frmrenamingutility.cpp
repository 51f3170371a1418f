#include "frmrenamingutility.h"

#include "fittedcontrols.h"
#include "folderbox.h"
#include "folderselection.h"
#include "help/frmhelpthem.h"
#include "logobutton.h"
#include "nativedialogs.h"
#include "run/appinfo.h"
#include "run/runjournal.h"
#include "run/undolastrun.h"
#include "run/fileoperations.h"
#include "run/reviewsummary.h"
#include "run/trimspaces.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "startup/appicon.h"
#include "startup/buttonkeys.h"
#include "startup/windowlook.h"
#include "spokennotice.h"
#include "warningpanel.h"
#include "windowparts.h"
#include "windowundo.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

namespace {

// The window's fixed 635 x 163 client area.
constexpr QSize ClientSize{635, 163};

enum class Kind { Button, CheckBox, OptionButton, Label, TextBox };
// The colours a control's own background takes from the system palette.
enum class Surface { Inherited, Button, Info, Window };

// The free room, left and right, into which a caption may widen its box before it meets
// the next control or a frame; none when both are 0.
struct Room {
    int left = 0;
    int right = 0;
};

// One ordinary control, built by the same loop as every other one.
struct Control {
    Kind kind;
    const char *name;
    QRect rect;
    const char *caption;  // a text box's accessible name
    const char *toolTip;
    Surface surface = Surface::Inherited;
    Room room = {};
    bool checked = false;
    bool onWarning = false; // on the warning panel, not the window
};

constexpr Room RightOptionsRoom{296, 470};

constexpr Control Controls[] = {
    {Kind::Button, "cmdSetFromFolder", {0, 2, 73, 25}, "From",
     "Click here to choose the folder containing the files you would like to copy and rename"},
    {Kind::Button, "cmdSetToFolder", {0, 32, 73, 25}, "To",
     "Click here to choose the folder you would like to put the newly named files into. This can be the same "
     "folder as the From folder."},
    {Kind::CheckBox, "chbFilterOn", {8, 69, 145, 13}, "Only Rename this type ...",
     "This option is to fiter on only a certain type of file to copy and rename", Surface::Button, {8, 158}},
    {Kind::TextBox, "tbFilterOn", {160, 64, 121, 19}, "File types to rename",
     "Type only the extension like jpg   Type comma separated values for multiple file types up to five like "
     "bmp,jpg,htm,html"},
    {Kind::OptionButton, "optFileExtensions0", {16, 91, 169, 17}, "Maintain File Extensions",
     "This option will rename your files maintaining their individual extensions", Surface::Info, {16, 286}, true},
    {Kind::OptionButton, "optFileExtensions1", {16, 108, 169, 17}, "Remove File Extensions",
     "This option will rename your files removing the extension", Surface::Info, {16, 286}},
    {Kind::OptionButton, "optFileExtensions2", {16, 125, 177, 17}, "Replace File Extensions with ...",
     "This option will rename your files with the extension in the box to the right", Surface::Info, {16, 192}},
    {Kind::TextBox, "tbExtension", {192, 124, 89, 17}, "Replacement extension",
     "Type the extension that you would like to use when renaming  your files. Do not include the period."},
    {Kind::Label, "Label1_1", {296, 72, 97, 17}, "File Prefix To Use :", nullptr, Surface::Info, {290, 391}},
    {Kind::TextBox, "tbFilePrefix", {392, 72, 73, 19}, "File prefix",
     "Set a Prefix for your renamed files. You can use anything you like up to about 100 characters or you can "
     "leave this field blank and your files will have only numbers in their names."},
    {Kind::CheckBox, "chbLimitZeros", {296, 96, 169, 17}, "Limit zeros in names",
     "This option will limit the number of zeros in the incremented part of your file names", Surface::Info,
     RightOptionsRoom},
    {Kind::CheckBox, "chbPreventOverwrite", {296, 111, 169, 17}, "Prevent Overwriting Files",
     "This option prevents the overwriting of files already in your destination folder", Surface::Info,
     RightOptionsRoom, true},
    {Kind::CheckBox, "chbDeleteAfterSuccess", {296, 127, 169, 17}, "Delete Original file when done",
     "This option will delete the original file after successfully copying and renaming it to your destination "
     "folder ",
     Surface::Info, RightOptionsRoom},
    {Kind::Button, "cmdRunQuillet", {496, 71, 113, 25}, "Run Quillet",
     "Click to review your settings and then run the renaming routine"},
    {Kind::CheckBox, "chbWarning", {8, 144, 177, 17}, "Don't show this warning again", nullptr, Surface::Window,
     {8, 470}, false, true},
    {Kind::Button, "cmdWarning", {480, 136, 129, 25}, "Okay", nullptr, Surface::Inherited, {}, false, true},
};

// The special rows, each with a builder of its own.
namespace layout {
constexpr QRect tbFromFolder{72, 2, 561, 25};
constexpr QRect tbToFolder{72, 32, 561, 25};
constexpr QRect imgLogo{480, 112, 137, 25};
constexpr QRect lblStatus{0, 147, 513, 17};
constexpr QRect cmdReset{576, 148, 49, 13};
constexpr QRect Shape1[5] = {
    {0, 64, 289, 81}, {288, 64, 337, 81}, {472, 64, 153, 41}, {472, 104, 153, 41}, {0, 64, 289, 25}};
} // namespace layout

const QString WelcomeText = QStringLiteral("Welcome To %1 ver. %2 Final").arg(appinfo::name(), appinfo::version());

// Fills the widget's background with the given colour and writes on it in the given text
// colour, or in the nearest shade of it that a reader can tell from that background.
void setColours(QWidget *widget, const QColor &background, const QColor &wantedText,
                double minimumContrast = windowlook::TextContrast)
{
    const QColor text = windowlook::readableOn(wantedText, background, minimumContrast);
    QPalette palette = widget->palette();
    // Buttons fill with the Button role, everything else with Window. The indicators of
    // check boxes and option buttons fill with Base and mark with Text: left to a theme
    // whose Base is dark while this surface is light, an unticked circle would be a dark
    // disc, which reads as ticked. On the surface's own colours it stays hollow.
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The folder boxes' light grey is the design's on a light theme. On a dark one they stand out
// from the window's text-box colour by as much, towards the text colour.
QColor folderBoxBackground(const QPalette &system)
{
    if (!windowlook::isDark(system))
        return QColor(224, 224, 224);
    constexpr double share = 31.0 / 255.0; // white to (224, 224, 224)
    const QColor base = system.color(QPalette::Base).toRgb();
    const QColor text = system.color(QPalette::Text).toRgb();
    const auto towards = [](double from, double to) { return from + (to - from) * share; };
    return QColor::fromRgbF(float(towards(base.redF(), text.redF())), float(towards(base.greenF(), text.greenF())),
                            float(towards(base.blueF(), text.blueF())));
}

// A text box holds anything up to what the widget can hold, not Qt's default of 32,767.
void liftLengthLimit(QLineEdit *box) { box->setMaxLength(std::numeric_limits<int>::max()); }

using windowparts::namedFont;
using windowparts::place;

// A control of the table on the window, or on the warning panel.
QWidget *buildControl(QWidget *window, QWidget *panel, const Control &row)
{
    QWidget *parent = row.onWarning ? panel : window;
    const QString caption = QString::fromUtf8(row.caption);
    QWidget *control = nullptr;
    switch (row.kind) {
    case Kind::Button: {
        auto *button = place<QPushButton>(parent, row.name, row.rect);
        button->setText(caption);
        control = button;
        break;
    }
    case Kind::CheckBox: {
        auto *box = place<FittedCheckBox>(parent, row.name, row.rect);
        box->setText(caption);
        box->setChecked(row.checked);
        control = box;
        break;
    }
    case Kind::OptionButton: {
        auto *option = place<FittedRadioButton>(parent, row.name, row.rect);
        option->setText(caption);
        option->setChecked(row.checked);
        control = option;
        break;
    }
    case Kind::Label: {
        auto *label = place<FittedLabel>(parent, row.name, row.rect);
        label->setText(caption);
        control = label;
        break;
    }
    case Kind::TextBox: {
        auto *box = place<QLineEdit>(parent, row.name, row.rect);
        box->setAccessibleName(caption);
        liftLengthLimit(box);
        control = box;
        break;
    }
    }
    if (row.toolTip)
        control->setToolTip(QString::fromUtf8(row.toolTip));
    return control;
}

} // namespace

frmRenamingUtility::frmRenamingUtility(SettingsStore &store, platform::FileSystem &fileSystem,
                                       ChooseFolderFn chooseFolder, MessageBoxFn messageBox, RunJournal *journal,
                                       QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_fileSystem(fileSystem),
      m_chooseFolder(std::move(chooseFolder)),
      m_messageBox(std::move(messageBox)),
      m_journal(journal),
      m_driver(*this, fileSystem, journal)
{
    setObjectName(QStringLiteral("frmRenamingUtility"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientSize);
    // Every control has its place in a fixed design, left to right: mirrored by a
    // right-to-left language or -reverse, only the captions and tick boxes would turn, and
    // the captions would run into the boxes beside them.
    setLayoutDirection(Qt::LeftToRight);
    // The controls were laid out for an 8 point sans.
    setFont(windowlook::designFont(8));
    windowlook::reportWindowsAsFrames();
    buttonkeys::pressFocusedButtonsOnEnter();

    createControls();
    applyColours();
    connectHandlers();
    setTabOrder();
    windowlook::showFocusRing(this);

    // The user must not be able to act before the window has its remembered state.
    loadSettings();
}

frmRenamingUtility::~frmRenamingUtility()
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

void frmRenamingUtility::createControls()
{
    // Created first so that they lie below every control they surround.
    static constexpr const char *shapeNames[5] = {"Shape1_0", "Shape1_1", "Shape1_2", "Shape1_3", "Shape1_4"};
    for (int i = 0; i < 5; ++i) {
        QFrame *shape = place<QFrame>(this, shapeNames[i], layout::Shape1[i]);
        shape->setFrameStyle(QFrame::Box | QFrame::Plain);
        shape->setLineWidth(1);
        shape->setAttribute(Qt::WA_TransparentForMouseEvents);
        windowlook::markDecorative(shape);
        m_groupFrames[i] = shape;
    }

    // The panel exists before the rows that sit on it; it is raised above the rest at the end.
    m_fraWarning = new WarningPanel(this);
    windowlook::setCoveringPanel(this, m_fraWarning);

    m_tableControls.clear();
    for (const Control &row : Controls)
        m_tableControls.append(buildControl(this, m_fraWarning, row));
    const auto control = [this]<typename Widget>(const char *name, Widget *&member) {
        const auto row = std::find_if(std::begin(Controls), std::end(Controls),
                                      [name](const Control &c) { return std::string_view(c.name) == name; });
        member = qobject_cast<Widget *>(m_tableControls.at(row - std::begin(Controls)));
        Q_ASSERT(member);
    };
    control("cmdSetFromFolder", m_cmdSetFromFolder);
    control("cmdSetToFolder", m_cmdSetToFolder);
    control("chbFilterOn", m_chbFilterOn);
    control("tbFilterOn", m_tbFilterOn);
    control("optFileExtensions0", m_optFileExtensions[0]);
    control("optFileExtensions1", m_optFileExtensions[1]);
    control("optFileExtensions2", m_optFileExtensions[2]);
    control("tbExtension", m_tbExtension);
    control("Label1_1", m_lblFilePrefix);
    control("tbFilePrefix", m_tbFilePrefix);
    control("chbLimitZeros", m_chbLimitZeros);
    control("chbPreventOverwrite", m_chbPreventOverwrite);
    control("chbDeleteAfterSuccess", m_chbDeleteAfterSuccess);
    control("cmdRunQuillet", m_cmdRunQuillet);
    control("chbWarning", m_chbWarning);
    control("cmdWarning", m_cmdWarning);

    m_tbFilterOn->setEnabled(false);
    m_tbExtension->setEnabled(false);
    m_lblFilePrefix->setBuddy(m_tbFilePrefix);

    createFolderBoxes();
    createStatusControls();
    m_fraWarning->takeAnswers(m_chbWarning, m_cmdWarning);

    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    help->setObjectName(QStringLiteral("helpShortcut"));
    connect(help, &QShortcut::activated, this, &frmRenamingUtility::imgLogo_Click);

    // No control of its own: a text box that holds the keyboard keeps Ctrl+Z for its own
    // text, and the menu opens only on the window's bare surface.
    m_undoLastRun = new QAction(QStringLiteral("Undo Last Run..."), this);
    m_undoLastRun->setObjectName(QStringLiteral("undoLastRun"));
    m_undoLastRun->setShortcut(QKeySequence::Undo);
    m_undoLastRun->setShortcutContext(Qt::WindowShortcut);
    m_undoLastRun->setShortcutVisibleInContextMenu(true);
    connect(m_undoLastRun, &QAction::triggered, this, &frmRenamingUtility::undoLastRun_Click);
    addAction(m_undoLastRun);
    m_surfaceMenu = new QMenu(this);
    m_surfaceMenu->setObjectName(QStringLiteral("surfaceMenu"));
    // Screen readers name the menu when it opens.
    m_surfaceMenu->setTitle(appinfo::name());
    m_surfaceMenu->setAccessibleName(appinfo::name());
    m_surfaceMenu->addAction(m_undoLastRun);

    for (std::size_t i = 0; i < std::size(Controls); ++i) {
        const Room room = Controls[i].room;
        if (room.left != 0 || room.right != 0)
            widenToFit(m_tableControls.at(qsizetype(i)), room.left, room.right);
    }

    m_fraWarning->raise();
}

void frmRenamingUtility::createFolderBoxes()
{
    const auto makeFolderBox = [&](const char *name, const QRect &rect, const QString &text, const QString &tip) {
        auto *box = new FolderBox(text, tip, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(rect);
        return box;
    };
    m_tbFromFolder = makeFolderBox("tbFromFolder", layout::tbFromFolder, QStringLiteral("From Folder"),
                                   QStringLiteral("The From Folder"));
    // The hint of both boxes turns into the same text at the first hover; a screen reader
    // keeps telling them apart.
    m_tbFromFolder->setAccessibleName(QStringLiteral("From folder"));
    m_tbFromFolder->setAccessibleDescription(
        QStringLiteral("The folder whose files are copied under their new names. Click to choose it, drop a "
                       "folder here, or type its path."));
    m_tbToFolder = makeFolderBox("tbToFolder", layout::tbToFolder, QStringLiteral("To Folder"),
                                 QStringLiteral("The To Folder"));
    m_tbToFolder->setAccessibleName(QStringLiteral("To folder"));
    m_tbToFolder->setAccessibleDescription(
        QStringLiteral("The folder that receives the renamed files; it may be the From folder. Click to choose "
                       "it, drop a folder here, or type its path."));
}

void frmRenamingUtility::createStatusControls()
{
    m_imgLogo = place<LogoButton>(this, "imgLogo", layout::imgLogo);
    m_imgLogo->setPicture(logoPicture);
    m_imgLogo->setToolTip(QStringLiteral("Click for help using %1 version %2").arg(appinfo::name(), appinfo::version()));
    m_imgLogo->setAccessibleName(QStringLiteral("Help"));

    // The middle goes first, so that a long path still shows the name at its end.
    m_lblStatus = new FittedLabel(this, Qt::ElideMiddle);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setGeometry(layout::lblStatus);
    m_lblStatus->setFont(namedFont(font(), QStringLiteral("Small Fonts"), 6.75, true));
    m_lblStatus->setText(WelcomeText);
    m_lblStatus->setTextFormat(Qt::PlainText);

    m_cmdReset = place<QPushButton>(this, "cmdReset", layout::cmdReset);
    m_cmdReset->setFont(namedFont(font(), QStringLiteral("Small Fonts"), 6.75));
    m_cmdReset->setText(QStringLiteral("Reset"));
    m_cmdReset->setToolTip(QStringLiteral("Click here to clear the From and To folder path text boxes and reset "
                                          "the program to default options"));

    m_spokenNotice = new SpokenNotice(this);

    m_timerGraceNote = new QTimer(this);
    m_timerGraceNote->setObjectName(QStringLiteral("timerGraceNote"));
    m_timerGraceNote->setInterval(8000);
    m_timerGraceNote->start();
}

void frmRenamingUtility::applyColours()
{
    const QPalette system = QApplication::palette();
    const QColor surfaceColour = system.color(QPalette::Midlight);
    setPalette(windowlook::surfacePalette(QPalette::Midlight));
    setAutoFillBackground(true);

    // Black lines, as designed, unless the surface is too dark to show them.
    for (QFrame *shape : m_groupFrames) {
        QPalette lines = shape->palette();
        lines.setColor(QPalette::WindowText, windowlook::readableOn(Qt::black, surfaceColour, windowlook::LineContrast));
        shape->setPalette(lines);
    }

    const QColor folderBackground = folderBoxBackground(system);
    for (QLineEdit *box : {m_tbFromFolder, m_tbToFolder}) {
        QPalette grey = box->palette();
        grey.setColor(QPalette::Base, folderBackground);
        grey.setColor(QPalette::Text, windowlook::readableOn(system.color(QPalette::Text), folderBackground));
        box->setPalette(grey);
    }

    const QColor windowBackground = system.color(QPalette::Base);
    const QColor windowText = system.color(QPalette::Text);
    for (std::size_t i = 0; i < std::size(Controls); ++i) {
        QWidget *control = m_tableControls.at(qsizetype(i));
        switch (Controls[i].surface) {
        case Surface::Inherited:
            break;
        case Surface::Button:
            setColours(control, system.color(QPalette::Button), system.color(QPalette::ButtonText));
            break;
        case Surface::Info:
            setColours(control, system.color(QPalette::ToolTipBase), system.color(QPalette::ToolTipText));
            break;
        case Surface::Window:
            setColours(control, windowBackground, windowText);
            break;
        }
    }
    for (QWidget *onWindow : {static_cast<QWidget *>(m_lblStatus), static_cast<QWidget *>(m_fraWarning)})
        setColours(onWindow, windowBackground, windowText);
    m_fraWarning->applyColours(windowBackground);
}

void frmRenamingUtility::connectHandlers()
{
    connect(m_cmdSetFromFolder, &QPushButton::clicked, this, &frmRenamingUtility::cmdSetFromFolder_Click);
    connect(m_cmdSetToFolder, &QPushButton::clicked, this, &frmRenamingUtility::cmdSetToFolder_Click);
    connect(m_tbFromFolder, &QLineEdit::textChanged, this, &frmRenamingUtility::tbFromFolder_Change);
    connect(m_tbToFolder, &QLineEdit::textChanged, this, &frmRenamingUtility::tbToFolder_Change);
    // A click into a folder box does what its button does.
    connect(m_tbFromFolder, &FolderBox::clicked, this, &frmRenamingUtility::cmdSetFromFolder_Click);
    connect(m_tbToFolder, &FolderBox::clicked, this, &frmRenamingUtility::cmdSetToFolder_Click);
    connect(m_tbFromFolder, &FolderBox::folderDropped, this,
            [this](const QString &folder) { folderBoxDrop(Side::From, folder); });
    connect(m_tbToFolder, &FolderBox::folderDropped, this,
            [this](const QString &folder) { folderBoxDrop(Side::To, folder); });
    // toggled also fires for changes made by code, and only for real changes.
    connect(m_chbFilterOn, &QCheckBox::toggled, this, &frmRenamingUtility::chbFilterOn_Click);
    connect(m_tbFilterOn, &QLineEdit::textChanged, this, &frmRenamingUtility::tbFilterOn_Change);
    for (int i = 0; i < 3; ++i) {
        connect(m_optFileExtensions[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (!checked)
                return;
            keepTabOnSelectedOption();
            optFileExtensions_Click(i);
        });
    }
    keepTabOnSelectedOption();
    connect(m_tbExtension, &QLineEdit::textChanged, this, &frmRenamingUtility::tbExtension_Change);
    connect(m_tbFilePrefix, &QLineEdit::textChanged, this, &frmRenamingUtility::tbFilePrefix_Change);
    connect(m_chbLimitZeros, &QCheckBox::toggled, this, &frmRenamingUtility::chbLimitZeros_Click);
    connect(m_chbPreventOverwrite, &QCheckBox::toggled, this, &frmRenamingUtility::chbPreventOverwrite_Click);
    connect(m_chbDeleteAfterSuccess, &QCheckBox::toggled, this, &frmRenamingUtility::chbDeleteAfterSuccess_Click);
    connect(m_cmdRunQuillet, &QPushButton::clicked, this, &frmRenamingUtility::cmdRunQuillet_Click);
    connect(m_cmdReset, &QPushButton::clicked, this, &frmRenamingUtility::cmdReset_Click);
    connect(m_timerGraceNote, &QTimer::timeout, this, &frmRenamingUtility::timerGraceNote_Timer);
    connect(m_chbWarning, &QCheckBox::toggled, this, &frmRenamingUtility::chbWarning_Click);
    connect(m_cmdWarning, &QPushButton::clicked, this, &frmRenamingUtility::cmdWarning_Click);
    connect(m_imgLogo, &LogoButton::clicked, this, &frmRenamingUtility::imgLogo_Click);
    m_focusGuard = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { m_fraWarning->keepFocus(now); });
}

void frmRenamingUtility::setTabOrder()
{
    const QWidget *order[] = {m_tbExtension,        m_chbPreventOverwrite, m_tbFromFolder,
                              m_tbToFolder,         m_cmdRunQuillet,       m_tbFilePrefix,
                              m_chbDeleteAfterSuccess, m_optFileExtensions[2], m_optFileExtensions[1],
                              m_optFileExtensions[0], m_tbFilterOn,        m_chbFilterOn,
                              m_cmdSetToFolder,     m_cmdSetFromFolder,    m_chbLimitZeros,
                              m_fraWarning->textBox(), m_chbWarning,          m_cmdWarning,
                              m_cmdReset,
                              // Past the designed controls, so their order stays as it was.
                              m_imgLogo};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
}

void frmRenamingUtility::loadSettings()
{
    setWindowTitle(appinfo::name());
    m_MyDocsFolder = GetMyDocsFolder();

    // A damaged value other than "False" keeps the warning on.
    m_options.showWarning =
        m_store.readSetting(settingkeys::ShowWarning, QStringLiteral("True")) != QLatin1String("False");
    m_options.lastFromFolder = m_store.readSetting(settingkeys::LastFromFolder, QString());
    m_options.lastToFolder = m_store.readSetting(settingkeys::LastToFolder, QString());

    m_state.sameFolder = !m_options.lastFromFolder.isEmpty() && m_options.lastFromFolder == m_options.lastToFolder;

    ResetToDefaults();

    if (m_options.showWarning) {
        m_fraWarning->open();
        announceWindowChanged();
    } else {
        // As after the warning: the first control of the tab order is an option that one
        // Space would change.
        m_cmdSetFromFolder->setFocus(Qt::OtherFocusReason);
    }
}

void frmRenamingUtility::ResetToDefaults()
{
    m_chbFilterOn->setChecked(false);
    m_chbPreventOverwrite->setChecked(true);
    m_chbDeleteAfterSuccess->setChecked(false);
    m_chbLimitZeros->setChecked(true);
    // Selecting the option that is already selected raises nothing, yet its effects are
    // part of the defaults.
    const bool maintainWasSelected = m_optFileExtensions[0]->isChecked();
    m_optFileExtensions[0]->setChecked(true);
    if (maintainWasSelected)
        optFileExtensions_Click(0);

    m_options.preventOverwrite = true;
    m_options.limitZeros = true;
    m_options.deleteAfterSuccess = false;
    m_options.filterOn = false;
    m_state.digitClass = 3;
    m_options.extensionMode = ExtensionMode::Maintain;

    if (!m_options.lastFromFolder.isEmpty() && fileExists(m_fileSystem, m_options.lastFromFolder)) {
        m_options.fromFolder = m_options.lastFromFolder;
        m_tbFromFolder->setText(m_options.lastFromFolder);
    } else {
        m_options.fromFolder.clear();
        m_tbFromFolder->clear();
    }
    if (!m_options.lastToFolder.isEmpty() && fileExists(m_fileSystem, m_options.lastToFolder)) {
        m_options.toFolder = m_options.lastToFolder;
        m_tbToFolder->setText(m_options.lastToFolder);
    } else {
        m_options.toFolder.clear();
        m_tbToFolder->clear();
    }

    m_options.filePrefix.clear();
    m_options.filterText.clear();
    m_tbFilePrefix->clear();
    m_tbFilterOn->clear();

    m_state.fileCount = 0;
    m_state.sequenceNumber = 0;
    m_state.filePattern.clear();
    m_state.numberText.clear();
    m_state.newBaseName.clear();
    m_state.newExtension.clear();

    m_cmdRunQuillet->setEnabled(!trimSpaces(m_tbFromFolder->text()).isEmpty() &&
                                !trimSpaces(m_tbToFolder->text()).isEmpty());
    m_tbExtension->setEnabled(false);
}

void frmRenamingUtility::chbLimitZeros_Click() { m_options.limitZeros = m_chbLimitZeros->isChecked(); }

void frmRenamingUtility::chbPreventOverwrite_Click()
{
    m_options.preventOverwrite = m_chbPreventOverwrite->isChecked();
}

void frmRenamingUtility::chbDeleteAfterSuccess_Click()
{
    m_options.deleteAfterSuccess = m_chbDeleteAfterSuccess->isChecked();
}

void frmRenamingUtility::chbFilterOn_Click()
{
    m_options.filterOn = m_chbFilterOn->isChecked();
    m_tbFilterOn->setEnabled(m_options.filterOn);
}

void frmRenamingUtility::tbFilterOn_Change() { m_options.filterText = m_tbFilterOn->text(); }

void frmRenamingUtility::tbFilePrefix_Change() { m_options.filePrefix = m_tbFilePrefix->text(); }

void frmRenamingUtility::optFileExtensions_Click(int index)
{
    if (index < 0 || index > 2)
        return;
    m_options.extensionMode = ExtensionMode(index);
    m_tbExtension->setEnabled(m_options.extensionMode == ExtensionMode::Replace);
    m_options.extensionDescription = extensionDescriptionFor(m_options.extensionMode, m_tbExtension->text());
}

void frmRenamingUtility::tbExtension_Change()
{
    m_options.extensionText = m_tbExtension->text();
    if (m_optFileExtensions[2]->isChecked())
        m_options.extensionDescription = extensionDescriptionFor(ExtensionMode::Replace, m_tbExtension->text());
}

void frmRenamingUtility::chbWarning_Click()
{
    m_options.showWarning = !m_chbWarning->isChecked();
    m_store.writeSetting(settingkeys::ShowWarning, m_options.showWarning ? QStringLiteral("True") : QStringLiteral("False"));
}

void frmRenamingUtility::cmdWarning_Click()
{
    m_fraWarning->dismiss();
    // The first step of every task, as after Reset; the first control of the tab order is
    // an option that one Space would change.
    m_cmdSetFromFolder->setFocus(Qt::OtherFocusReason);
    // The controls under the panel are there again.
    announceWindowChanged();
}

void frmRenamingUtility::keepTabOnSelectedOption()
{
    // Tab enters the group on its selected option and the arrows move within it. Qt sets
    // this only when one of them takes the focus, and keeps it when code (Reset, the run's
    // clearing) selects another one meanwhile.
    for (QRadioButton *option : m_optFileExtensions) {
        const Qt::FocusPolicy policy = option->focusPolicy();
        option->setFocusPolicy(option->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                   : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

bool frmRenamingUtility::warningShown() const { return m_fraWarning->shown(); }

void frmRenamingUtility::announceWindowChanged()
{
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    tellScreenReaders(reorder);
}

void frmRenamingUtility::tellScreenReaders(QAccessibleEvent &event)
{
    if (m_screenReaderListener)
        m_screenReaderListener(event);
    QAccessible::updateAccessibility(&event);
}

void frmRenamingUtility::showStatus(const QString &text)
{
    const QString before = m_lblStatus->text();
    if (before == text)
        return;
    m_lblStatus->setText(text);
    // A screen reader speaks a status line that tells of its changes.
    QAccessibleEvent nameChanged(m_lblStatus, QAccessible::NameChanged);
    tellScreenReaders(nameChanged);
    QAccessibleTextUpdateEvent textChanged(m_lblStatus, 0, before, text);
    tellScreenReaders(textChanged);
}

bool frmRenamingUtility::focusNextPrevChild(bool next)
{
    if (!warningShown())
        return QWidget::focusNextPrevChild(next);
    // Tab goes round the panel's own controls only.
    return m_fraWarning->moveFocus(next, focusWidget());
}

void frmRenamingUtility::forgetFolders()
{
    ResetToDefaults();
    m_options.fromFolder.clear();
    m_options.lastFromFolder.clear();
    m_tbFromFolder->clear();
    m_store.writeSetting(settingkeys::LastFromFolder, QString());
    m_options.toFolder.clear();
    m_options.lastToFolder.clear();
    m_tbToFolder->clear();
    m_store.writeSetting(settingkeys::LastToFolder, QString());
}

void frmRenamingUtility::rememberFolders()
{
    m_store.writeSetting(settingkeys::LastFromFolder, folderselection::folderOfBoxText(m_tbFromFolder->text()));
    m_store.writeSetting(settingkeys::LastToFolder, folderselection::folderOfBoxText(m_tbToFolder->text()));
}

void frmRenamingUtility::cmdReset_Click()
{
    forgetFolders();
    m_cmdRunQuillet->setEnabled(false);
    m_cmdSetFromFolder->setFocus();
}

void frmRenamingUtility::imgLogo_Click()
{
    // The keyboard comes back where it was when the help was asked for: on the logo, or
    // wherever F1 was pressed.
    QWidget *opener = sender() == m_imgLogo ? m_imgLogo : focusWidget();
    m_HelpWindowOpened = true;
    m_cmdSetFromFolder->setFocus();
    if (!m_helpWindow) {
        m_helpWindow = new frmHelpThem();
        m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_helpWindow, &frmHelpThem::closedByCloseButton, this, [this] { m_HelpWindowOpened = false; });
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

void frmRenamingUtility::timerGraceNote_Timer()
{
    if (m_lblStatus->text() != WelcomeText) {
        showStatus(WelcomeText);
    } else {
        showStatus(QString());
        m_timerGraceNote->stop();
    }
}

void frmRenamingUtility::cmdRunQuillet_Click()
{
    // Clicks that arrive while a run lets events through must not start another one.
    if (m_driver.running())
        return;
    // The run's first chance to let events through always takes it.
    m_sinceEventsRan.invalidate();
    // The status line's texts stay the run's own; why an error ending came is told beside
    // them, until the next run.
    m_lblStatus->setToolTip(QString());
    m_lblStatus->setAccessibleDescription(QString());
    m_spokenNotice->withdraw();
    m_pendingNotice.reset();
    m_runEnding.reset();
    const RunResult result = m_driver.run(m_options, m_state);
    showPendingStatus();
    const bool errorEnding = result.outcome == RunOutcome::Failed || result.outcome == RunOutcome::Refused;
    if (errorEnding && !result.errorCause.isEmpty()) {
        m_lblStatus->setToolTip(result.errorCause);
        m_lblStatus->setAccessibleDescription(result.errorCause);
    }
    // The ending stands on a status line that screen readers do not speak by themselves,
    // and the closing question took their attention meanwhile.
    if (result.outcome == RunOutcome::Done || errorEnding) {
        QString ending = result.outcome == RunOutcome::Done && m_runEnding ? *m_runEnding : m_lblStatus->text();
        // The cause as a sentence of its own after the ending's.
        if (errorEnding && !result.errorCause.isEmpty())
            ending += QLatin1Char(' ') + result.errorCause.at(0).toUpper() + result.errorCause.mid(1) + QLatin1Char('.');
        tellWhenActive(ending);
    }
}

void frmRenamingUtility::tellWhenActive(const QString &text)
{
    m_pendingNotice = text;
    // A screen reader speaks the window and its focus as the window comes back from a
    // closed box; told earlier, the notice would be cut off.
    if (isActiveWindow())
        tellPendingNotice();
}

void frmRenamingUtility::tellPendingNotice()
{
    if (!m_pendingNotice || m_closing)
        return;
    m_spokenNotice->tell(*std::exchange(m_pendingNotice, std::nullopt));
    // Showing it told the screen readers already; a listener hears of it here.
    if (m_screenReaderListener) {
        QAccessibleEvent shown(m_spokenNotice, QAccessible::ObjectShow);
        m_screenReaderListener(shown);
    }
}

void frmRenamingUtility::undoLastRun_Click()
{
    // Not under the warning, and not while a run lets events through: the journal is the
    // running run's.
    if (warningShown() || m_driver.running())
        return;
    const QString journalPath = m_journal ? m_journal->filePath() : QString();
    windowundo::undoLastRun(journalPath, homeTrashFolder(), m_fileSystem,
                            [this](const MessageBoxRequest &request) { return showMessage(request); });
}

void frmRenamingUtility::contextMenuEvent(QContextMenuEvent *event)
{
    // Controls with menus of their own (the text boxes) never pass theirs on; the other
    // controls do, and keep their place for what they are: only the bare surface, a caption
    // or the menu key on a button opens this one.
    QWidget *under = event->reason() == QContextMenuEvent::Mouse ? childAt(event->pos()) : nullptr;
    if (warningShown() || m_driver.running() || (under && !qobject_cast<QLabel *>(under))) {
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

void frmRenamingUtility::unload()
{
    rememberFolders();
    if (m_HelpWindowOpened && m_helpWindow)
        m_helpWindow->close();
}

bool frmRenamingUtility::event(QEvent *event)
{
    // A theme switched while the program runs gets the same treatment as the one at start.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    // After the screen readers' own account of the window coming back.
    if (event->type() == QEvent::WindowActivate && m_pendingNotice)
        QTimer::singleShot(0, this, &frmRenamingUtility::tellPendingNotice);
    return QWidget::event(event);
}

void frmRenamingUtility::showEvent(QShowEvent *event)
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

void frmRenamingUtility::closeEvent(QCloseEvent *event)
{
    // A run in progress sees this between two steps and stops there.
    m_closing = true;
    unload();
    event->accept();
}

void frmRenamingUtility::setStatus(const QString &text)
{
    if (m_driver.running())
        m_pendingStatus = text;
    else
        showStatus(text);
}

void frmRenamingUtility::showPendingStatus()
{
    if (m_pendingStatus)
        showStatus(*std::exchange(m_pendingStatus, std::nullopt));
}

MessageButton frmRenamingUtility::showMessage(const MessageBoxRequest &request)
{
    showPendingStatus();
    const MessageButton answer = m_messageBox ? m_messageBox(request) : nativedialogs::showMessageBox(this, request);
    // What came in while the box was up runs at the run's next chance, however soon after the
    // last turn of the event loop that comes and however fast the rest of the run then goes.
    m_sinceEventsRan.invalidate();
    return answer;
}

void frmRenamingUtility::processEvents()
{
    // The run asks after every file and every piece of a large copy, thousands of times a
    // second. Turning the event loop that often only repaints the status line for texts no
    // one can read (it costs more than copying small files); a turn every few milliseconds
    // still answers the user and a close at once.
    constexpr qint64 turnIntervalNs = 8'000'000;
    if (m_sinceEventsRan.isValid() && m_sinceEventsRan.nsecsElapsed() < turnIntervalNs)
        return;
    showPendingStatus();
    QCoreApplication::processEvents();
    m_sinceEventsRan.start();
}

// Each step shows on its control at once, raising the control's change handler as typing
// would.
void frmRenamingUtility::reported(const RunEvent &event)
{
    switch (event.kind) {
    case RunEvent::Kind::FilterCleaned:
        m_tbFilterOn->setText(event.text);
        break;
    case RunEvent::Kind::ExtensionCleaned:
        m_tbExtension->setText(event.text);
        break;
    case RunEvent::Kind::ClosingReached:
        // The completion text, as the status line has it now: the grace note may have
        // taken it away by the time the closing question is answered.
        m_runEnding = m_pendingStatus.value_or(m_lblStatus->text());
        m_timerGraceNote->start();
        break;
    case RunEvent::Kind::SettingsCleared:
        forgetFolders();
        break;
    case RunEvent::Kind::SettingsKept:
        rememberFolders();
        break;
    }
}

FolderBox *frmRenamingUtility::folderBox(Side side) const
{
    return side == Side::From ? m_tbFromFolder : m_tbToFolder;
}

bool frmRenamingUtility::chooseDirectory(Side side)
{
    QLineEdit *box = folderBox(side);
    const QString before = trimSpaces(box->text());
    const QString &remembered = side == Side::From ? m_options.lastFromFolder : m_options.lastToFolder;

    FolderDialogRequest request;
    request.title = side == Side::From ? folderselection::FromDialogTitle : folderselection::ToDialogTitle;
    request.startFolder = !remembered.isEmpty() && fileExists(m_fileSystem, remembered) ? remembered
                                                                                        : m_MyDocsFolder;
    request.filter = folderselection::DialogFilter;
    request.suggestedName = folderselection::SuggestedFileName;

    const std::optional<QString> chosen =
        m_chooseFolder ? m_chooseFolder(request) : nativedialogs::chooseFolder(this, request);
    const std::optional<QString> folder =
        chosen ? folderselection::folderOfChosenPath(*chosen) : std::optional<QString>();
    if (!folder) {
        box->setText(before);
        return false;
    }
    box->setText(*folder);
    return true;
}


void frmRenamingUtility::enableRunWhenBothFoldersSet()
{
    if (!trimSpaces(m_tbFromFolder->text()).isEmpty() && !trimSpaces(m_tbToFolder->text()).isEmpty())
        m_cmdRunQuillet->setEnabled(true);
}

void frmRenamingUtility::cmdSetFromFolder_Click()
{
    if (!chooseDirectory(Side::From))
        return;
    showStatus(QString());
    enableRunWhenBothFoldersSet();
}

void frmRenamingUtility::cmdSetToFolder_Click()
{
    if (chooseDirectory(Side::To))
        enableRunWhenBothFoldersSet();
}


void frmRenamingUtility::tbFromFolder_Change()
{
    m_options.fromFolder = folderselection::folderOfBoxText(m_tbFromFolder->text());
    m_options.lastFromFolder = m_options.fromFolder;
    m_store.writeSetting(settingkeys::LastFromFolder, m_options.lastFromFolder);
}

void frmRenamingUtility::tbToFolder_Change()
{
    m_options.toFolder = folderselection::folderOfBoxText(m_tbToFolder->text());
    m_options.lastToFolder = m_options.toFolder;
    m_store.writeSetting(settingkeys::LastToFolder, m_options.lastToFolder);
}

void frmRenamingUtility::folderBoxDrop(Side side, const QString &folder)
{
    folderBox(side)->setText(folder);
    if (!trimSpaces(m_tbFromFolder->text()).isEmpty() && !trimSpaces(m_tbToFolder->text()).isEmpty()) {
        m_cmdRunQuillet->setEnabled(true);
        QCoreApplication::processEvents();
    }
}

void frmRenamingUtility::tellFolderNotOpened(const QString &path, const QString &reason)
{
    MessageBoxRequest request;
    request.title = appinfo::name();
    request.text = QStringLiteral("The folder %1 cannot be opened: %2.").arg(path, reason);
    // Once the window is there to show it on.
    QTimer::singleShot(0, this, [this, request] { showMessage(request); });
}

bool frmRenamingUtility::openFolder(Side side, const QString &path)
{
    const std::optional<QString> folder = folderselection::folderOfDrop({QUrl::fromLocalFile(path)});
    if (!folder)
        return false;
    folderBoxDrop(side, *folder);
    return true;
}
