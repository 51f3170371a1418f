#pragma once

// What the tests of runs started from the main window share: the window's fixture, boxes
// answered from a script, and the clicks that choose the folders and undo the last run.
#include "windowfixture.h"

#include "run/statustexts.h"

#include "support/inplacejob.h"
#include "support/runfolders.h"
#include "support/runlockstates.h"

#include <QAccessible>

#include "run/runjournal.h"
#include "run/runlock.h"
#include "run/undolastrun.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextEdit>
#include <QWindow>

#include <optional>

#include <unistd.h>

// Answers the run's boxes in order and records what they asked.
struct ScriptedBoxes {
    QList<MessageBoxRequest> asked;
    QList<MessageButton> answers;
    std::function<void(const MessageBoxRequest &)> onAsk;
    MessageBoxFn fn()
    {
        return [this](const MessageBoxRequest &request) {
            asked << request;
            if (onAsk)
                onAsk(request);
            return answers.isEmpty() ? MessageButton::Cancel : answers.takeFirst();
        };
    }
};

// Chooses both folders the way a user does: the buttons and the dialog.
inline void chooseFolders(MainWindow &window, std::optional<QString> &dialogAnswer, const QString &from,
                   const QString &to)
{
    dialogAnswer = from + QStringLiteral("/Just open the folder you want to use.");
    QTest::mouseClick(child<QPushButton>(window, "cmdSetFromFolder"), Qt::LeftButton);
    dialogAnswer = to + QStringLiteral("/Just open the folder you want to use.");
    QTest::mouseClick(child<QPushButton>(window, "cmdSetToFolder"), Qt::LeftButton);
}

// Right-clicks the window's bare surface and clicks "Undo Last Run..." in the menu that opens,
// as a user's pointer does, through the window system. Newer Qt's menus close on a press
// unless the pointer has travelled since the menu opened, so that the right click itself chooses
// nothing; events sent straight to a widget never tell it where the pointer stood.
inline void clickUndoInTheMenu(MainWindow &window)
{
    const QPoint at(5, 60);
    QTest::mouseMove(window.windowHandle(), at);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
    auto *menu = window.findChild<QMenu *>(QStringLiteral("surfaceMenu"));
    QVERIFY(menu && menu->isVisible());
    QAction *undo = child<QAction>(window, "undoLastRun");
    QVERIFY(menu->actions().contains(undo));
    QVERIFY(menu->windowHandle());
    const QPoint entry = menu->actionGeometry(undo).center();
    QTest::mouseMove(menu->windowHandle(), entry);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, entry);
    QVERIFY(!menu->isVisible());
}
