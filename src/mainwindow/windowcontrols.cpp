#include "windowcontrols.h"

#include "fittedcontrols.h"
#include "folderbox.h"
#include "logobutton.h"
#include "run/appinfo.h"
#include "startup/appicon.h"
#include "startup/windowlook.h"
#include "spokennotice.h"
#include "warningpanel.h"
#include "windowparts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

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

QString welcomeText()
{
    return QStringLiteral("Welcome To %1 ver. %2 Final").arg(appinfo::name(), appinfo::version());
}

WindowControls WindowControls::create(QWidget *window)
{
    WindowControls ui;
    // Created first so that they lie below every control they surround.
    static constexpr const char *shapeNames[5] = {"Shape1_0", "Shape1_1", "Shape1_2", "Shape1_3", "Shape1_4"};
    for (int i = 0; i < 5; ++i) {
        QFrame *shape = place<QFrame>(window, shapeNames[i], layout::Shape1[i]);
        shape->setFrameStyle(QFrame::Box | QFrame::Plain);
        shape->setLineWidth(1);
        shape->setAttribute(Qt::WA_TransparentForMouseEvents);
        windowlook::markDecorative(shape);
        ui.groupFrames[i] = shape;
    }

    // The panel exists before the rows that sit on it; it is raised above the rest at the end.
    ui.warningPanel = new WarningPanel(window);
    windowlook::setCoveringPanel(window, ui.warningPanel);

    for (const Control &row : Controls)
        ui.tableControls.append(buildControl(window, ui.warningPanel, row));
    const auto control = [&ui]<typename Widget>(const char *name, Widget *&member) {
        const auto row = std::find_if(std::begin(Controls), std::end(Controls),
                                      [name](const Control &c) { return std::string_view(c.name) == name; });
        member = qobject_cast<Widget *>(ui.tableControls.at(row - std::begin(Controls)));
        Q_ASSERT(member);
    };
    control("cmdSetFromFolder", ui.fromButton);
    control("cmdSetToFolder", ui.toButton);
    control("chbFilterOn", ui.filterOn);
    control("tbFilterOn", ui.filterBox);
    control("optFileExtensions0", ui.extensionOptions[0]);
    control("optFileExtensions1", ui.extensionOptions[1]);
    control("optFileExtensions2", ui.extensionOptions[2]);
    control("tbExtension", ui.extensionBox);
    control("Label1_1", ui.prefixLabel);
    control("tbFilePrefix", ui.prefixBox);
    control("chbLimitZeros", ui.limitZeros);
    control("chbPreventOverwrite", ui.preventOverwrite);
    control("chbDeleteAfterSuccess", ui.deleteAfterSuccess);
    control("cmdRunQuillet", ui.runButton);
    control("chbWarning", ui.hideWarning);
    control("cmdWarning", ui.warningOkay);

    ui.filterBox->setEnabled(false);
    ui.extensionBox->setEnabled(false);
    ui.prefixLabel->setBuddy(ui.prefixBox);

    const auto makeFolderBox = [&](const char *name, const QRect &rect, const QString &text, const QString &tip) {
        auto *box = new FolderBox(text, tip, window);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(rect);
        return box;
    };
    ui.fromBox = makeFolderBox("tbFromFolder", layout::tbFromFolder, QStringLiteral("From Folder"),
                               QStringLiteral("The From Folder"));
    // The hint of both boxes turns into the same text at the first hover; a screen reader
    // keeps telling them apart.
    ui.fromBox->setAccessibleName(QStringLiteral("From folder"));
    ui.fromBox->setAccessibleDescription(
        QStringLiteral("The folder whose files are copied under their new names. Click to choose it, drop a "
                       "folder here, or type its path."));
    ui.toBox = makeFolderBox("tbToFolder", layout::tbToFolder, QStringLiteral("To Folder"),
                             QStringLiteral("The To Folder"));
    ui.toBox->setAccessibleName(QStringLiteral("To folder"));
    ui.toBox->setAccessibleDescription(
        QStringLiteral("The folder that receives the renamed files; it may be the From folder. Click to choose "
                       "it, drop a folder here, or type its path."));

    ui.logo = place<LogoButton>(window, "imgLogo", layout::imgLogo);
    ui.logo->setPicture(logoPicture);
    ui.logo->setToolTip(QStringLiteral("Click for help using %1 version %2").arg(appinfo::name(), appinfo::version()));
    ui.logo->setAccessibleName(QStringLiteral("Help"));

    // The middle goes first, so that a long path still shows the name at its end.
    ui.statusLine = new FittedLabel(window, Qt::ElideMiddle);
    ui.statusLine->setObjectName(QStringLiteral("lblStatus"));
    ui.statusLine->setGeometry(layout::lblStatus);
    ui.statusLine->setFont(namedFont(window->font(), QStringLiteral("Small Fonts"), 6.75, true));
    ui.statusLine->setText(welcomeText());
    ui.statusLine->setTextFormat(Qt::PlainText);

    ui.resetButton = place<QPushButton>(window, "cmdReset", layout::cmdReset);
    ui.resetButton->setFont(namedFont(window->font(), QStringLiteral("Small Fonts"), 6.75));
    ui.resetButton->setText(QStringLiteral("Reset"));
    ui.resetButton->setToolTip(QStringLiteral("Click here to clear the From and To folder path text boxes and "
                                              "reset the program to default options"));

    ui.spokenNotice = new SpokenNotice(window);

    ui.graceNoteTimer = new QTimer(window);
    ui.graceNoteTimer->setObjectName(QStringLiteral("timerGraceNote"));
    ui.graceNoteTimer->setInterval(8000);
    ui.graceNoteTimer->start();

    ui.warningPanel->takeAnswers(ui.hideWarning, ui.warningOkay);
    return ui;
}

void WindowControls::fitCaptions() const
{
    for (std::size_t i = 0; i < std::size(Controls); ++i) {
        const Room room = Controls[i].room;
        if (room.left != 0 || room.right != 0)
            widenToFit(tableControls.at(qsizetype(i)), room.left, room.right);
    }
    warningPanel->raise();
}

void WindowControls::applyColours(QWidget *window) const
{
    const QPalette system = QApplication::palette();
    const QColor surfaceColour = system.color(QPalette::Midlight);
    window->setPalette(windowlook::surfacePalette(QPalette::Midlight));
    window->setAutoFillBackground(true);

    // Black lines, as designed, unless the surface is too dark to show them.
    for (QFrame *shape : groupFrames) {
        QPalette lines = shape->palette();
        lines.setColor(QPalette::WindowText, windowlook::readableOn(Qt::black, surfaceColour, windowlook::LineContrast));
        shape->setPalette(lines);
    }

    const QColor folderBackground = folderBoxBackground(system);
    for (QLineEdit *box : {static_cast<QLineEdit *>(fromBox), static_cast<QLineEdit *>(toBox)}) {
        QPalette grey = box->palette();
        grey.setColor(QPalette::Base, folderBackground);
        grey.setColor(QPalette::Text, windowlook::readableOn(system.color(QPalette::Text), folderBackground));
        box->setPalette(grey);
    }

    const QColor windowBackground = system.color(QPalette::Base);
    const QColor windowText = system.color(QPalette::Text);
    for (std::size_t i = 0; i < std::size(Controls); ++i) {
        QWidget *control = tableControls.at(qsizetype(i));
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
    for (QWidget *onWindow : {static_cast<QWidget *>(statusLine), static_cast<QWidget *>(warningPanel)})
        setColours(onWindow, windowBackground, windowText);
    warningPanel->applyColours(windowBackground);
}

void WindowControls::setTabOrder() const
{
    const QWidget *order[] = {extensionBox,        preventOverwrite,     fromBox,
                              toBox,               runButton,            prefixBox,
                              deleteAfterSuccess,  extensionOptions[2],  extensionOptions[1],
                              extensionOptions[0], filterBox,            filterOn,
                              toButton,            fromButton,           limitZeros,
                              warningPanel->textBox(), hideWarning,      warningOkay,
                              resetButton,
                              // Past the designed controls, so their order stays as it was.
                              logo};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
}
