#include "windowrunfixture.h"

class tst_MainWindowUndo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void windowRunIsJournaledAndUndone();
    void undoFromTheWindow_data();
    void undoFromTheWindow();
    void undoWithNothingToTakeBack();
    void undoNamesOriginalsReplacedFilesAndCopiesApart_data();
    void undoNamesOriginalsReplacedFilesAndCopiesApart();
    void undoMenuByTheMenuKey_data();
    void undoMenuByTheMenuKey();

private:
    TestHome m_home;
};

void tst_MainWindowUndo::windowRunIsJournaledAndUndone()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("state"))));
    QVERIFY(writeFile(work.filePath(QStringLiteral("a.txt")), "A"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("b.txt")), "B"));
    const QString folder = work.path() + "/";

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    RunJournal journal(work.filePath(QStringLiteral("state")));
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);
    dismissWarning(*window);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCOMPARE(folderEntries(work.path()), QStringList({"01.txt", "02.txt", "a.txt", "b.txt", "state"}));

    UndoPlan plan = planUndo(journal.filePath(), work.filePath(QStringLiteral("trash")));
    carryOutUndo(plan);

    QVERIFY(undoComplete(plan));
    QCOMPARE(folderEntries(work.path()), QStringList({"a.txt", "b.txt", "state"}));
    QCOMPARE(QFile::permissions(journal.filePath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

void tst_MainWindowUndo::undoFromTheWindow_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<MessageButton>("answer");
    QTest::addColumn<bool>("copyChanged");
    QTest::addColumn<QStringList>("after");

    const QStringList before{"a.txt", "b.txt", "state"};
    const QStringList renamed{"01.txt", "02.txt", "state"};
    QTest::newRow("ctrl+z, yes") << "ctrl+z" << MessageButton::Yes << false << before;
    QTest::newRow("ctrl+z, no") << "ctrl+z" << MessageButton::No << false << renamed;
    QTest::newRow("menu on the surface, yes") << "menu" << MessageButton::Yes << false << before;
    QTest::newRow("menu key on a button, yes") << "menu key" << MessageButton::Yes << false << before;
    // The changed copy stays beside its original, back from the trash.
    QTest::newRow("a copy changed since") << "ctrl+z" << MessageButton::Yes << true
                                          << QStringList{"01.txt", "a.txt", "b.txt", "state"};
    // Ctrl+Z in a text box is the box's own; a right click on a control is the control's.
    QTest::newRow("ctrl+z in a text box") << "ctrl+z in prefix" << MessageButton::Yes << false << renamed;
    QTest::newRow("right click on a check box") << "menu on check box" << MessageButton::Yes << false << renamed;
}

void tst_MainWindowUndo::undoFromTheWindow()
{
    QFETCH(QString, way);
    QFETCH(MessageButton, answer);
    QFETCH(bool, copyChanged);
    QFETCH(QStringList, after);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("state"))));
    QVERIFY(writeFile(work.filePath(QStringLiteral("a.txt")), "A"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("b.txt")), "B"));
    const QString folder = work.path() + "/";

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    RunJournal journal(work.filePath(QStringLiteral("state")));
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    dismissWarning(*window);
    // Renamed in place, the originals sent to the trash.
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCOMPARE(folderEntries(work.path()), QStringList({"01.txt", "02.txt", "state"}));
    if (copyChanged)
        QVERIFY(writeFile(work.filePath(QStringLiteral("01.txt")), "changed"));
    boxes.asked.clear();
    boxes.answers = {answer, MessageButton::Ok};

    auto *run = child<QPushButton>(*window, "cmdRunQuillet");
    run->setFocus(Qt::TabFocusReason);
    if (way == QLatin1String("ctrl+z")) {
        QTest::keyClick(run, Qt::Key_Z, Qt::ControlModifier);
    } else if (way == QLatin1String("ctrl+z in prefix")) {
        auto *prefix = child<QLineEdit>(*window, "tbFilePrefix");
        prefix->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(prefix, QStringLiteral("x"));
        QTest::keyClick(prefix, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(prefix->text(), QString());
    } else {
        // The menu opens where the user pointed: the bare surface between the folder boxes
        // and the options, a check box, or the focused button by the menu key.
        const bool onBox = way == QLatin1String("menu on check box");
        QWidget *target = way == QLatin1String("menu key") ? static_cast<QWidget *>(run)
                        : onBox                            ? child<QWidget>(*window, "chbLimitZeros")
                                                           : window.get();
        const QPoint at = target == window.get() ? QPoint(5, 60) : QPoint(4, 4);
        QContextMenuEvent press(way == QLatin1String("menu key") ? QContextMenuEvent::Keyboard
                                                                 : QContextMenuEvent::Mouse,
                                at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &press);
        auto *menu = window->findChild<QMenu *>(QStringLiteral("surfaceMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->isVisible(), !onBox);
        if (menu->isVisible()) {
            // The undo first, then the numbering choices below a separator.
            QCOMPARE(menu->actions().size(), 5);
            QVERIFY(menu->actions().at(1)->isSeparator());
            QAction *undo = menu->actions().first();
            QCOMPARE(undo->text(), QStringLiteral("Undo Last Run..."));
            QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
            undo->trigger();
            menu->hide();
        }
    }

    if (after.contains(QStringLiteral("02.txt")) && answer == MessageButton::Yes) {
        // Not asked at all.
        QVERIFY(boxes.asked.isEmpty());
        QCOMPARE(folderEntries(work.path()), after);
        return;
    }
    QVERIFY(!boxes.asked.isEmpty());
    const MessageBoxRequest &question = boxes.asked.first();
    QCOMPARE(question.title, QStringLiteral("Undo Last Run"));
    QCOMPARE(question.buttons, MessageButtons::YesNo);
    QCOMPARE(question.defaultButton, MessageButton::No);
    QCOMPARE(question.icon, MessageIcon::Question);
    const QStringList steps = question.detailedText.split(u'\n');
    if (copyChanged) {
        QVERIFY2(question.text.startsWith(QStringLiteral(
                     "Undo the last run? This will put back 2 original files from the trash and remove the 1 copy it "
                     "made.\n\n1 step cannot be taken back.")),
                 qPrintable(question.text));
        QCOMPARE(steps.size(), 4);
        QVERIFY(steps.contains("Left " + folder + "01.txt: it changed since the run"));
    } else {
        QVERIFY2(question.text.startsWith(QStringLiteral(
                     "Undo the last run? This will put back 2 original files from the trash and remove the 2 copies "
                     "it made.")),
                 qPrintable(question.text));
        QCOMPARE(steps.size(), 4);
        QVERIFY(steps.contains("remove the copy " + folder + "01.txt"));
        QVERIFY(steps.contains("put back " + folder + "a.txt from the trash"));
    }
    if (answer == MessageButton::No) {
        QCOMPARE(folderEntries(work.path()), after);
        QCOMPARE(boxes.asked.size(), 1);
        return;
    }
    QCOMPARE(boxes.asked.size(), 2);
    const MessageBoxRequest &ending = boxes.asked.at(1);
    QCOMPARE(ending.title, QStringLiteral("Undo Last Run"));
    QCOMPARE(ending.buttons, MessageButtons::Ok);
    const QStringList told = ending.detailedText.split(u'\n');
    if (copyChanged) {
        QCOMPARE(ending.text, QStringLiteral("The last run is undone only in part: 1 copy removed and 2 original "
                                             "files put back; 1 step could not be. Show Details... says what and "
                                             "why."));
        QCOMPARE(told.size(), 4);
        QCOMPARE(told.first(), "Left " + folder + "01.txt: it changed since the run");
        QVERIFY(told.contains("Put back " + folder + "a.txt"));
        QVERIFY(told.contains("Removed the copy " + folder + "02.txt"));
    } else {
        QCOMPARE(ending.text, QStringLiteral("The last run is undone: 2 copies removed and 2 original files put back."));
        QCOMPARE(told.size(), 4);
        QVERIFY(told.contains("Removed the copy " + folder + "02.txt"));
        QVERIFY(told.contains("Put back " + folder + "b.txt"));
        // Taken back in full: a second undo finds nothing to do.
        boxes.asked.clear();
        child<QAction>(*window, "undoLastRun")->trigger();
        QCOMPARE(boxes.asked.size(), 1);
        QCOMPARE(boxes.asked.first().text, QStringLiteral("Nothing to undo: the last run was undone already."));
    }
    QCOMPARE(folderEntries(work.path()), after);
    QCOMPARE(readFile(work.filePath(QStringLiteral("a.txt"))), QByteArray("A"));
}

void tst_MainWindowUndo::undoWithNothingToTakeBack()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    WindowFixture fixture;
    ScriptedBoxes boxes;
    RunJournal journal(work.filePath(QStringLiteral("state")));
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);

    // Under the warning the window takes no undo.
    child<QAction>(*window, "undoLastRun")->trigger();
    QVERIFY(boxes.asked.isEmpty());
    dismissWarning(*window);
    child<QAction>(*window, "undoLastRun")->trigger();
    QCOMPARE(boxes.asked.size(), 1);
    QCOMPARE(boxes.asked.first().text, QStringLiteral("Nothing to undo: no run has been recorded."));
    QCOMPARE(boxes.asked.first().buttons, MessageButtons::Ok);
}

void tst_MainWindowUndo::undoNamesOriginalsReplacedFilesAndCopiesApart_data()
{
    QTest::addColumn<bool>("deleteOriginals");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("ending");

    QTest::newRow("copies over older files")
        << false << "Undo the last run? This will put back 2 files its copies replaced and remove the 2 copies it made."
        << "The last run is undone: 2 copies removed and 2 replaced files put back.";
    QTest::newRow("copies over older files, originals to the trash")
        << true
        << "Undo the last run? This will put back 2 original files from the trash, put back 2 files its copies "
           "replaced and remove the 2 copies it made."
        << "The last run is undone: 2 copies removed, 2 original files put back and 2 replaced files put back.";
}

// A run that overwrote older files in the To folder: the undo's question and its ending name
// the run's originals, the files its copies replaced and the copies apart.
void tst_MainWindowUndo::undoNamesOriginalsReplacedFilesAndCopiesApart()
{
    QFETCH(bool, deleteOriginals);
    QFETCH(QString, question);
    QFETCH(QString, ending);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    for (const char *folder : {"state", "from", "to"})
        QVERIFY(QDir().mkpath(work.filePath(QString::fromLatin1(folder))));
    QVERIFY(writeFile(work.filePath(QStringLiteral("from/a.txt")), "A"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("from/b.txt")), "B"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("to/01.txt")), "old 1"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("to/02.txt")), "old 2"));

    WindowFixture fixture;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    RunJournal journal(work.filePath(QStringLiteral("state")));
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);
    dismissWarning(*window);
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), work.filePath(QStringLiteral("from/"))));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbToFolder"), work.filePath(QStringLiteral("to/"))));
    QTest::mouseClick(child<QCheckBox>(*window, "chbPreventOverwrite"), Qt::LeftButton);
    if (deleteOriginals)
        QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCOMPARE(readFile(work.filePath(QStringLiteral("to/01.txt"))), QByteArray("A"));

    boxes.asked.clear();
    boxes.answers = {MessageButton::Yes, MessageButton::Ok};
    child<QAction>(*window, "undoLastRun")->trigger();

    QCOMPARE(boxes.asked.size(), 2);
    QVERIFY2(boxes.asked.at(0).text.startsWith(question), qPrintable(boxes.asked.at(0).text));
    QCOMPARE(boxes.asked.at(1).text, ending);
    QCOMPARE(readFile(work.filePath(QStringLiteral("to/01.txt"))), QByteArray("old 1"));
    QCOMPARE(readFile(work.filePath(QStringLiteral("to/02.txt"))), QByteArray("old 2"));
    QCOMPARE(readFile(work.filePath(QStringLiteral("from/a.txt"))), QByteArray("A"));
}

void tst_MainWindowUndo::undoMenuByTheMenuKey_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("key");

    for (const char *key : {"Return", "Enter"}) {
        QTest::addRow("on From/%s", key) << "cmdSetFromFolder" << key;
        QTest::addRow("on Reset/%s", key) << "cmdReset" << key;
    }
}

// The Menu key opens the window's menu on its command, selected and named, so that a screen
// reader says where the keyboard is and Enter runs it.
void tst_MainWindowUndo::undoMenuByTheMenuKey()
{
    QFETCH(QString, focused);
    QFETCH(QString, key);
    WindowFixture fixture;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok};
    QTemporaryDir state;
    RunJournal journal(state.path());
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    dismissWarning(*window);
    auto *target = child<QWidget>(*window, focused.toLatin1().constData());
    target->setFocus(Qt::TabFocusReason);

    // What the window system makes of the Menu key on the focused control.
    const QPoint at = target->rect().center();
    QContextMenuEvent press(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &press);

    auto *menu = window->findChild<QMenu *>(QStringLiteral("surfaceMenu"));
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Undo Last Run..."));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::PopupMenu);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Quillet"));
    // The undo, a separator and the three numbering choices.
    QCOMPARE(accessible->childCount(), 5);
    QAccessibleInterface *item = accessible->child(0);
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Undo Last Run..."));
    QVERIFY(item->state().focused);

    if (key == QLatin1String("Enter"))
        QTest::keyClick(menu, Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.asked.isEmpty(), 5000);
    // Nothing ran yet: the undo says so.
    QCOMPARE(boxes.asked.first().title, QStringLiteral("Undo Last Run"));
    QVERIFY(!menu->isVisible());
}

QTEST_MAIN(tst_MainWindowUndo)
#include "tst_mainwindowundo.moc"
