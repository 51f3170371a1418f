#pragma once

// What the tests of the main window itself share: its start-up texts, the window shown and
// active, and keys pressed as a user presses them.
#include "windowfixture.h"

#include "run/statustexts.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QAccessible>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QPainter>
#include <QScopeGuard>

#include "run/reviewsummary.h"
#include "startup/splashscreen.h"
#include "startup/windowlook.h"

inline const QString Welcome = QStringLiteral("Welcome To Quillet ver. 1.1 Final");
// The review's sentences for the extension choice, as the review renders them.
inline const QString Maintain = extensionDescriptionFor(ExtensionMode::Maintain, QString());
inline const QString Replace = extensionDescriptionFor(ExtensionMode::Replace, QString());

// The window, shown and holding the keyboard as after start.
inline std::unique_ptr<MainWindow> activeWindow(WindowFixture &fixture, ChooseFolderFn chooser = {},
                                               MessageBoxFn messages = {})
{
    auto window = fixture.makeWindow(std::move(chooser), std::move(messages));
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("the main window never became active");
    return window;
}

inline QString focusName(QWidget &window) { return window.focusWidget() ? window.focusWidget()->objectName() : QString(); }

// The keys of one row: "Tab", "Backtab", "Space", "Return", "Enter", "Escape", "F1".
inline void pressKeys(QWidget &window, const QStringList &keys, QStringList *focusAfterEach = nullptr)
{
    static const QHash<QString, Qt::Key> named{{"Tab", Qt::Key_Tab},       {"Backtab", Qt::Key_Backtab},
                                               {"Space", Qt::Key_Space},   {"Return", Qt::Key_Return},
                                               {"Enter", Qt::Key_Enter},   {"Escape", Qt::Key_Escape},
                                               {"F1", Qt::Key_F1},         {"Up", Qt::Key_Up},
                                               {"Down", Qt::Key_Down}};
    for (const QString &key : keys) {
        QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(target, named.value(key), key == QLatin1String("Enter") ? Qt::KeypadModifier : Qt::NoModifier);
        if (focusAfterEach)
            *focusAfterEach << focusName(window);
    }
}
