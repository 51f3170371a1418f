#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <array>

class FittedLabel;
class FolderBox;
class LogoButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;
class SpokenNotice;
class WarningPanel;

// The main window's controls, as its fixed design places them; the window gives them their
// behaviour. Object names are the design's (cmdRunQuillet, tbFromFolder, ...), which tests
// and the accessibility tree find them by.
struct WindowControls {
    static constexpr QSize ClientSize{635, 163};

    QPushButton *fromButton = nullptr;
    FolderBox *fromBox = nullptr;
    QPushButton *toButton = nullptr;
    FolderBox *toBox = nullptr;
    QCheckBox *filterOn = nullptr;
    QLineEdit *filterBox = nullptr;
    std::array<QRadioButton *, 3> extensionOptions{}; // maintain, remove, replace
    QLineEdit *extensionBox = nullptr;
    QLabel *prefixLabel = nullptr;
    QLineEdit *prefixBox = nullptr;
    QCheckBox *limitZeros = nullptr;
    QCheckBox *preventOverwrite = nullptr;
    QCheckBox *deleteAfterSuccess = nullptr;
    QPushButton *runButton = nullptr;
    LogoButton *logo = nullptr;
    FittedLabel *statusLine = nullptr;
    QPushButton *resetButton = nullptr;
    QTimer *graceNoteTimer = nullptr;
    SpokenNotice *spokenNotice = nullptr;
    std::array<QFrame *, 5> groupFrames{};
    WarningPanel *warningPanel = nullptr;
    QCheckBox *hideWarning = nullptr;
    QPushButton *warningOkay = nullptr;
    // The ordinary controls, in the order of the control table.
    QList<QWidget *> tableControls;

    // Builds every control on the window, with the warning panel over them.
    static WindowControls create(QWidget *window);
    // Widens the captions that need it into their free room, and lays the warning panel
    // over everything the window holds by then.
    void fitCaptions() const;
    // The colours of the window and its controls, taken from the application's palette.
    void applyColours(QWidget *window) const;
    // The tab order of the design, with the logo after its controls.
    void setTabOrder() const;
};

// The status line's greeting, back after every run's ending until the grace note takes it away.
QString welcomeText();
