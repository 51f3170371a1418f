#include "helpwindowtest.h"

class tst_HelpWindowKeys : public HelpWindowTest {
    Q_OBJECT
private slots:
    void keysOfTheWindow_data();
    void keysOfTheWindow();
    void tabOrder_data();
    void tabOrder();
    void questionsAndLinksByKeyboard_data();
    void questionsAndLinksByKeyboard();
    void closing_data();
    void closing();
    void logoOpensAFreshWindowEachTime();
    void mainWindowCloseAfterHelp_data();
    void mainWindowCloseAfterHelp();
    void closingGivesTheKeyboardBack_data();
    void closingGivesTheKeyboardBack();
};

void tst_HelpWindowKeys::keysOfTheWindow_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("sectionAfter"); // -1: the window closed
    QTest::addColumn<bool>("byCloseButton");

    for (const auto &[keyName, key] : {std::pair{"return", Qt::Key_Return}, std::pair{"enter", Qt::Key_Enter}}) {
        for (int i = 0; i < 4; ++i)
            QTest::addRow("cmdHelp%d/%s", i, keyName) << QStringLiteral("cmdHelp%1").arg(i) << int(key) << i << false;
        QTest::addRow("Close/%s", keyName) << "cmdHelp4" << int(key) << -1 << true;
    }
    for (const char *focused : {"cmdHelp0", "cmdHelp4", "lblIntroduction1", "tbIntroduction"})
        QTest::addRow("escape on %s", focused) << focused << int(Qt::Key_Escape) << -1 << false;
}

// Enter presses the focused button as Space does, and Escape closes the window as its close
// box does.
void tst_HelpWindowKeys::keysOfTheWindow()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, sectionAfter);
    QFETCH(bool, byCloseButton);
    HelpWindow *help = openHelp();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QSignalSpy closedByButton(help, &HelpWindow::closedByCloseButton);
    if (focused.startsWith(QLatin1String("cmdHelp")))
        perform(QStringLiteral("click cmdHelp2"));
    child<QWidget>(help, focused)->setFocus(Qt::TabFocusReason);

    QTest::keyClick(child<QWidget>(help, focused), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    flushDeletes();
    QCOMPARE(closedByButton.size(), byCloseButton ? 1 : 0);
    if (sectionAfter < 0) {
        QVERIFY(m_help.isNull());
        return;
    }
    QVERIFY(help->isVisible());
    for (int k = 0; k < 4; ++k)
        QCOMPARE(child<QWidget>(help, QStringLiteral("fraHelp%1").arg(k))->isVisible(), k == sectionAfter);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(help, focused));
}

void tst_HelpWindowKeys::tabOrder_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("introduction") << 0
                                  << QStringList{"cmdHelp1",         "cmdHelp2",         "cmdHelp3",
                                                 "lblIntroduction0", "lblIntroduction1", "lblIntroduction2",
                                                 "tbIntroduction",   "cmdHelp4",         "cmdHelp0"};
    QTest::newRow("about us") << 3
                              << QStringList{"cmdHelp1",    "cmdHelp2",    "cmdHelp3",    "tbAboutUs",   "lblAboutUs0",
                                             "lblAboutUs1", "lblAboutUs2", "lblAboutUs3", "cmdHelp4",    "cmdHelp0"};
}

void tst_HelpWindowKeys::tabOrder()
{
    QFETCH(int, section);
    QFETCH(QStringList, expected);
    HelpWindow *help = openHelp();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QTest::mouseClick(child<QPushButton>(help, QStringLiteral("cmdHelp%1").arg(section)), Qt::LeftButton);
    child<QWidget>(help, QStringLiteral("cmdHelp0"))->setFocus();

    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }

    QCOMPARE(visited, expected);
    QCOMPARE(child<QPlainTextEdit>(help, QStringLiteral("tbIntroduction"))->toPlainText(), asShown(Answer0));
    QVERIFY(m_opened.isEmpty());
}

void tst_HelpWindowKeys::questionsAndLinksByKeyboard_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("opened");

    const QStringList addresses = helptexts::aboutUsAddresses();
    for (const auto &[keyName, key] : {std::pair{"space", Qt::Key_Space}, std::pair{"return", Qt::Key_Return},
                                       std::pair{"enter", Qt::Key_Enter}}) {
        QTest::addRow("question 1/%s", keyName) << 0 << "lblIntroduction1" << int(key) << Answer1 << "";
        QTest::addRow("question 2/%s", keyName) << 0 << "lblIntroduction2" << int(key) << Answer2 << "";
        for (int i = 0; i < 4; ++i)
            QTest::addRow("link %d/%s", i, keyName) << 3 << QStringLiteral("lblAboutUs%1").arg(i) << int(key)
                                                    << Answer0 << addresses[i];
    }
    // Answer 0 again, after another answer.
    QTest::newRow("question 0 after 2") << 0 << "lblIntroduction0" << int(Qt::Key_Space) << Answer0 << "";
}

void tst_HelpWindowKeys::questionsAndLinksByKeyboard()
{
    QFETCH(int, section);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, answer);
    QFETCH(QString, opened);
    HelpWindow *help = openHelp();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QTest::mouseClick(child<QPushButton>(help, QStringLiteral("cmdHelp%1").arg(section)), Qt::LeftButton);
    if (control == QLatin1String("lblIntroduction0"))
        help->showAnswer(2);
    child<QWidget>(help, QStringLiteral("cmdHelp3"))->setFocus();

    // By Tab only, as a keyboard user gets there.
    for (int presses = 0; presses < 12 && QApplication::focusWidget()->objectName() != control; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), control);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    QCOMPARE(child<QPlainTextEdit>(help, QStringLiteral("tbIntroduction"))->toPlainText(), asShown(answer));
    QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
    // The key did nothing else: the section and the focus stay.
    QVERIFY(child<QWidget>(help, QStringLiteral("fraHelp%1").arg(section))->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), control);

    // A screen reader presses it as a link, by its caption.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Link);
    QCOMPARE(accessible->text(QAccessible::Name), child<QLabel>(help, control)->text());
    QVERIFY(accessible->actionInterface());
    m_opened.clear();
    help->showAnswer(0);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(child<QPlainTextEdit>(help, QStringLiteral("tbIntroduction"))->toPlainText(), asShown(answer));
    QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void tst_HelpWindowKeys::closing_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<bool>("openedAfter");

    QTest::newRow("Close button") << true << false;
    QTest::newRow("title bar close box") << false << true;
}

void tst_HelpWindowKeys::closing()
{
    QFETCH(bool, closeButton);
    QFETCH(bool, openedAfter);
    HelpWindow *help = openHelp();
    QSignalSpy closedByButton(help, &HelpWindow::closedByCloseButton);
    perform(QStringLiteral("click cmdHelp2"));

    if (closeButton)
        perform(QStringLiteral("click cmdHelp4"));
    else
        help->windowHandle()->close();

    QCOMPARE(closedByButton.isEmpty(), openedAfter);
    if (m_help) {
        QVERIFY(!m_help->isVisible());
        if (closeButton) {
            for (int k = 0; k < 4; ++k)
                QVERIFY(!child<QWidget>(m_help, QStringLiteral("fraHelp%1").arg(k))->isVisibleTo(m_help));
        }
    }
    flushDeletes();
    QVERIFY(m_help.isNull());
}

namespace {

// A fresh store and the real file system, as the start-up gives them to the main window.
struct MainWindowFixture {
    QTemporaryDir storeDir;
    std::unique_ptr<platform::Registry> registry = platform::makeUserRegistry(storeDir.path().toStdString());
    SettingsStore store{*registry};
    std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    QPointer<MainWindow> window;

    MainWindowFixture()
    {
        store.setUpKeys();
        window = new MainWindow(store, *fileSystem, {}, [](const MessageBoxRequest &) {
            return MessageButton::Ok;
        });
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            qFatal("the main window was never exposed");
        // The start-up warning covers the window until it is dismissed.
        auto *okay = window->findChild<QPushButton *>(QStringLiteral("cmdWarning"));
        if (okay && okay->isVisible())
            QTest::mouseClick(okay, Qt::LeftButton);
    }
    ~MainWindowFixture() { delete window; }

    HelpWindow *clickLogo()
    {
        QTest::mouseClick(child<QWidget>(window, QStringLiteral("imgLogo")), Qt::LeftButton);
        return window->helpWindow();
    }
};

} // namespace

void tst_HelpWindowKeys::logoOpensAFreshWindowEachTime()
{
    MainWindowFixture main;
    QPointer<HelpWindow> help = main.clickLogo();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(main.window->helpWindowOpened());

    QTest::mouseClick(child<QLabel>(help, QStringLiteral("lblIntroduction2")), Qt::LeftButton);
    child<QPlainTextEdit>(help, QStringLiteral("tbIntroduction"))->appendPlainText(QStringLiteral("typed"));
    QTest::mouseClick(child<QPushButton>(help, QStringLiteral("cmdHelp2")), Qt::LeftButton);
    child<QPlainTextEdit>(help, QStringLiteral("tbStepByStep"))->setPlainText(QStringLiteral("typed"));
    help->windowHandle()->close();
    flushDeletes();
    QVERIFY(help.isNull());

    QPointer<HelpWindow> again = main.clickLogo();
    QVERIFY(again);
    QVERIFY(again->isVisible());
    QVERIFY(child<QWidget>(again, QStringLiteral("fraHelp0"))->isVisible());
    QVERIFY(!child<QWidget>(again, QStringLiteral("fraHelp2"))->isVisible());
    QCOMPARE(child<QPlainTextEdit>(again, QStringLiteral("tbIntroduction"))->toPlainText(), asShown(Answer0));
    QCOMPARE(child<QPlainTextEdit>(again, QStringLiteral("tbStepByStep"))->toPlainText(), asShown(StepByStep));

    // A click while it is open brings up the same window, unchanged.
    QTest::mouseClick(child<QPushButton>(again, QStringLiteral("cmdHelp3")), Qt::LeftButton);
    QCOMPARE(main.clickLogo(), again.data());
    QVERIFY(child<QWidget>(again, QStringLiteral("fraHelp3"))->isVisible());
    again->windowHandle()->close();
    flushDeletes();
}

void tst_HelpWindowKeys::mainWindowCloseAfterHelp_data()
{
    QTest::addColumn<QString>("helpClosedBy");
    QTest::addColumn<bool>("openedAfterHelpClosed");

    QTest::newRow("help left open") << "" << true;
    QTest::newRow("help closed by its Close button") << "cmdHelp4" << false;
    QTest::newRow("help closed by its close box") << "close box" << true;
}

void tst_HelpWindowKeys::mainWindowCloseAfterHelp()
{
    QFETCH(QString, helpClosedBy);
    QFETCH(bool, openedAfterHelpClosed);
    MainWindowFixture main;
    QPointer<HelpWindow> help = main.clickLogo();
    QVERIFY(help);

    if (helpClosedBy == QLatin1String("cmdHelp4"))
        QTest::mouseClick(child<QPushButton>(help, QStringLiteral("cmdHelp4")), Qt::LeftButton);
    else if (helpClosedBy == QLatin1String("close box"))
        help->windowHandle()->close();
    flushDeletes();
    QCOMPARE(main.window->helpWindowOpened(), openedAfterHelpClosed);
    QCOMPARE(help.isNull(), !helpClosedBy.isEmpty());

    QVERIFY(main.window->close());

    flushDeletes();
    QVERIFY(help.isNull());
    QVERIFY(!main.window->isVisible());
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
}

void tst_HelpWindowKeys::closingGivesTheKeyboardBack_data()
{
    QTest::addColumn<QString>("openedBy");
    QTest::addColumn<QString>("closedBy");
    QTest::addColumn<QString>("focusAfter");

    for (const char *closedBy : {"Close button", "escape", "close box"}) {
        QTest::addRow("logo clicked/%s", closedBy) << "logo click" << closedBy << "imgLogo";
        QTest::addRow("logo by keyboard/%s", closedBy) << "logo space" << closedBy << "imgLogo";
        QTest::addRow("F1 in the prefix box/%s", closedBy) << "F1" << closedBy << "tbFilePrefix";
    }
}

void tst_HelpWindowKeys::closingGivesTheKeyboardBack()
{
    QFETCH(QString, openedBy);
    QFETCH(QString, closedBy);
    QFETCH(QString, focusAfter);
    MainWindowFixture main;
    main.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.window));
    auto *logo = child<QWidget>(main.window, QStringLiteral("imgLogo"));
    if (openedBy == QLatin1String("logo click")) {
        QTest::mouseClick(logo, Qt::LeftButton);
    } else if (openedBy == QLatin1String("logo space")) {
        logo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(logo, Qt::Key_Space);
    } else {
        auto *prefix = child<QWidget>(main.window, QStringLiteral("tbFilePrefix"));
        prefix->setFocus(Qt::TabFocusReason);
        QTest::keyClick(prefix, Qt::Key_F1);
    }
    QPointer<HelpWindow> help = main.window->helpWindow();
    QVERIFY(help);
    // While the help is open the main window's keyboard rests on "From".
    QCOMPARE(main.window->focusWidget(), child<QWidget>(main.window, QStringLiteral("cmdSetFromFolder")));
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));

    if (closedBy == QLatin1String("Close button")) {
        auto *close = child<QWidget>(help, QStringLiteral("cmdHelp4"));
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Space);
    } else if (closedBy == QLatin1String("escape")) {
        QTest::keyClick(child<QWidget>(help, QStringLiteral("cmdHelp1")), Qt::Key_Escape);
    } else {
        help->windowHandle()->close();
    }
    flushDeletes();
    QVERIFY(help.isNull());
    QCOMPARE(main.window->focusWidget()->objectName(), focusAfter);
}

QTEST_MAIN(tst_HelpWindowKeys)
#include "tst_helpwindowkeys.moc"
