#include "mainwindowtest.h"

class tst_MainWindowKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void tabOrder();
    void warningKeepsTheKeyboard_data();
    void warningKeepsTheKeyboard();
    void helpFromTheKeyboard_data();
    void helpFromTheKeyboard();
    void startLeavesNoOptionUnderTheKeyboard_data();
    void startLeavesNoOptionUnderTheKeyboard();
    void tabEntersTheOptionsOnTheSelectedOne_data();
    void tabEntersTheOptionsOnTheSelectedOne();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();

private:
    TestHome m_home;
};

void tst_MainWindowKeyboard::tabOrder()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    const QStringList expected = {
        "tbExtension",        "chbPreventOverwrite", "tbFromFolder",       "tbToFolder",
        "cmdRunQuillet",      "tbFilePrefix",        "chbDeleteAfterSuccess", "optFileExtensions2",
        "optFileExtensions1", "optFileExtensions0",  "tbFilterOn",         "chbFilterOn",
        "cmdSetToFolder",     "cmdSetFromFolder",    "chbLimitZeros",      "tbWarning",
        "chbWarning",         "cmdWarning",          "cmdReset"};
    QStringList chain;
    QWidget *widget = child<QWidget>(*window, "tbExtension");
    do {
        if (expected.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget && widget->objectName() != QLatin1String("tbExtension"));
    QCOMPARE(chain, expected);
}

void tst_MainWindowKeyboard::warningKeepsTheKeyboard_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("warningAfter");
    QTest::addColumn<QString>("showWarningStored");

    QTest::newRow("space on Okay") << QStringList{"Space"} << false << "<none>";
    QTest::newRow("return") << QStringList{"Return"} << false << "<none>";
    QTest::newRow("keypad enter") << QStringList{"Enter"} << false << "<none>";
    QTest::newRow("escape") << QStringList{"Escape"} << false << "<none>";
    QTest::newRow("tab round the panel, space on each")
        << QStringList{"Tab", "Space", "Tab", "Space", "Tab", "Space"} << false << "False";
    QTest::newRow("tab many times, then enter") << QStringList(12, QStringLiteral("Tab")) + QStringList{"Return"}
                                                << false << "<none>";
    QTest::newRow("backtab many times, then escape")
        << QStringList(12, QStringLiteral("Backtab")) + QStringList{"Escape"} << false << "<none>";
    QTest::newRow("enter in the warning text") << QStringList{"Tab", "Return"} << false << "<none>";
    QTest::newRow("backtab to the box, space") << QStringList{"Backtab", "Space"} << true << "False";
    QTest::newRow("help key") << QStringList{"F1"} << true << "<none>";
}

void tst_MainWindowKeyboard::warningKeepsTheKeyboard()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, warningAfter);
    QFETCH(QString, showWarningStored);

    WindowFixture fixture;
    int chooserOpened = 0;
    auto window = activeWindow(fixture, [&chooserOpened](const FolderDialogRequest &) {
        ++chooserOpened;
        return std::optional<QString>();
    });
    QCOMPARE(focusName(*window), QStringLiteral("cmdWarning"));

    QStringList focusAfterEach;
    pressKeys(*window, keys, &focusAfterEach);
    if (window->helpWindow())
        window->activateWindow();
    if (!warningAfter) {
        // The first step of every task, as after Reset; the next Space only opens the
        // chooser, and changes no option.
        QCOMPARE(focusName(*window), QStringLiteral("cmdSetFromFolder"));
        QVERIFY(!child<QPushButton>(*window, "cmdWarning")->isEnabled());
        pressKeys(*window, {QStringLiteral("Space")});
        QCOMPARE(chooserOpened, 1);
    }
    QCOMPARE(window->options().preventOverwrite, true);
    QCOMPARE(window->options().limitZeros, true);
    QCOMPARE(window->options().deleteAfterSuccess, false);
    QCOMPARE(window->options().filterOn, false);

    // While the panel showed, the keyboard never rested on a control it hides.
    const QStringList panel{"tbWarning", "chbWarning", "cmdWarning"};
    for (qsizetype i = 0; i + 1 < focusAfterEach.size() || (warningAfter && i < focusAfterEach.size()); ++i)
        QVERIFY2(panel.contains(focusAfterEach[i]), qPrintable(keys[i] + QLatin1String(" -> ") + focusAfterEach[i]));
    // Nothing under it changed.
    QVERIFY(child<QCheckBox>(*window, "chbPreventOverwrite")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbLimitZeros")->isChecked());
    QVERIFY(!child<QCheckBox>(*window, "chbDeleteAfterSuccess")->isChecked());
    QVERIFY(child<QRadioButton>(*window, "optFileExtensions0")->isChecked());
    QCOMPARE(window->options().extensionMode, ExtensionMode::Maintain);
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), QString());
    QCOMPARE(child<QPlainTextEdit>(*window, "tbWarning")->document()->blockCount(), 8);

    QCOMPARE(child<QFrame>(*window, "fraWarning")->isVisible(), warningAfter);
    QCOMPARE(fixture.stored(QStringLiteral("ShowWarning")), showWarningStored);
    if (warningAfter)
        QVERIFY(panel.contains(focusName(*window)));
    else
        QCOMPARE(focusName(*window), QStringLiteral("cmdSetFromFolder"));
    window->close();
}

void tst_MainWindowKeyboard::helpFromTheKeyboard_data()
{
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("F1") << QStringList{"F1"};
    // The logo follows Reset, after every designed control.
    QTest::newRow("tab to the logo, space") << QStringList{"Backtab", "Space"};
    QTest::newRow("tab to the logo, return") << QStringList{"Backtab", "Return"};
}

void tst_MainWindowKeyboard::helpFromTheKeyboard()
{
    QFETCH(QStringList, keys);
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    dismissWarning(*window);
    child<QWidget>(*window, "tbExtension")->setEnabled(true);
    child<QWidget>(*window, "tbExtension")->setFocus(Qt::TabFocusReason);

    pressKeys(*window, keys.mid(0, 1));
    if (keys.size() > 1) {
        QCOMPARE(focusName(*window), QStringLiteral("imgLogo"));
        QVERIFY(!window->helpWindow());
        pressKeys(*window, keys.mid(1));
    }

    QVERIFY(window->helpWindow());
    QVERIFY(window->helpWindow()->isVisible());
    QVERIFY(window->helpWindowOpened());
    QCOMPARE(focusName(*window), QStringLiteral("cmdSetFromFolder"));
    window->close();
}

void tst_MainWindowKeyboard::startLeavesNoOptionUnderTheKeyboard_data()
{
    QTest::addColumn<bool>("warningOn");
    QTest::addColumn<bool>("foldersRemembered");
    QTest::addColumn<QStringList>("answerToWarning");

    QTest::newRow("warning off") << false << false << QStringList();
    QTest::newRow("warning off, folders remembered") << false << true << QStringList();
    QTest::newRow("warning answered by space") << true << false << QStringList{"Space"};
    QTest::newRow("warning answered by return, folders remembered") << true << true << QStringList{"Return"};
}

// However the window starts, the keyboard rests on "From": a Space there opens the chooser
// and changes no option.
void tst_MainWindowKeyboard::startLeavesNoOptionUnderTheKeyboard()
{
    QFETCH(bool, warningOn);
    QFETCH(bool, foldersRemembered);
    QFETCH(QStringList, answerToWarning);
    WindowFixture fixture;
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("a.jpg")), "a"));
    if (!warningOn)
        fixture.storeSetting(QStringLiteral("ShowWarning"), QStringLiteral("False"));
    if (foldersRemembered) {
        fixture.storeSetting(QStringLiteral("LastFromFolder"), folder.path() + QLatin1Char('/'));
        fixture.storeSetting(QStringLiteral("LastToFolder"), folder.path() + QLatin1Char('/'));
    }
    int chooserOpened = 0;
    auto window = activeWindow(fixture, [&chooserOpened](const FolderDialogRequest &) {
        ++chooserOpened;
        return std::optional<QString>();
    });
    QCOMPARE(child<QFrame>(*window, "fraWarning")->isVisible(), warningOn);
    pressKeys(*window, answerToWarning);

    QCOMPARE(focusName(*window), QStringLiteral("cmdSetFromFolder"));
    pressKeys(*window, {QStringLiteral("Space")});
    QCOMPARE(chooserOpened, 1);
    QVERIFY(child<QCheckBox>(*window, "chbPreventOverwrite")->isChecked());
    QCOMPARE(window->options().preventOverwrite, true);
    QCOMPARE(window->options().limitZeros, true);
    QCOMPARE(window->options().deleteAfterSuccess, false);
    QCOMPARE(window->options().filterOn, false);
    QCOMPARE(window->options().extensionMode, ExtensionMode::Maintain);
    window->close();
}

void tst_MainWindowKeyboard::tabEntersTheOptionsOnTheSelectedOne_data()
{
    QTest::addColumn<QStringList>("before"); // "click <option>", "reset", or keys
    QTest::addColumn<QString>("from");       // where Tab or Backtab starts
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("selected");

    QTest::newRow("as started, tab") << QStringList() << "chbDeleteAfterSuccess" << "Tab" << 0;
    QTest::newRow("as started, backtab") << QStringList() << "chbFilterOn" << "Backtab" << 0;
    QTest::newRow("Remove clicked, tab") << QStringList{"click optFileExtensions1"} << "chbDeleteAfterSuccess"
                                         << "Tab" << 1;
    QTest::newRow("Replace clicked, backtab") << QStringList{"click optFileExtensions2"} << "chbFilterOn"
                                              << "Backtab" << 2;
    QTest::newRow("arrows to Replace, tab") << QStringList{"tab in", "Down", "Down"} << "chbDeleteAfterSuccess"
                                            << "Tab" << 2;
    // Code selects Maintain again while the focus is away from the options.
    QTest::newRow("arrows to Remove, then Reset") << QStringList{"tab in", "Down", "reset"}
                                                  << "chbDeleteAfterSuccess" << "Tab" << 0;
}

// Tab reaches the group of extension options on its selected option, and a Space there
// changes nothing; the arrows move within the group.
void tst_MainWindowKeyboard::tabEntersTheOptionsOnTheSelectedOne()
{
    QFETCH(QStringList, before);
    QFETCH(QString, from);
    QFETCH(QString, key);
    QFETCH(int, selected);
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    dismissWarning(*window);
    for (const QString &step : before) {
        if (step.startsWith(QLatin1String("click "))) {
            QTest::mouseClick(child<QWidget>(*window, step.mid(6).toLatin1().constData()), Qt::LeftButton);
        } else if (step == QLatin1String("reset")) {
            QTest::mouseClick(child<QWidget>(*window, "cmdReset"), Qt::LeftButton);
        } else if (step == QLatin1String("tab in")) {
            child<QWidget>(*window, "chbDeleteAfterSuccess")->setFocus(Qt::TabFocusReason);
            pressKeys(*window, {QStringLiteral("Tab")});
        } else {
            pressKeys(*window, {step});
        }
    }
    const QString selectedName = QStringLiteral("optFileExtensions%1").arg(selected);
    QVERIFY(child<QRadioButton>(*window, selectedName.toLatin1().constData())->isChecked());

    child<QWidget>(*window, from.toLatin1().constData())->setFocus(Qt::TabFocusReason);
    pressKeys(*window, {key});
    QCOMPARE(focusName(*window), selectedName);
    pressKeys(*window, {QStringLiteral("Space")});
    QCOMPARE(int(window->options().extensionMode), selected);
    QVERIFY(child<QRadioButton>(*window, selectedName.toLatin1().constData())->isChecked());

    // Tab goes on out of the group, past the other two options.
    pressKeys(*window, {key});
    QVERIFY2(!focusName(*window).startsWith(QLatin1String("optFileExtensions")), qPrintable(focusName(*window)));
    QCOMPARE(int(window->options().extensionMode), selected);

    // Inside the group the arrows move to the option above or below and select it.
    child<QWidget>(*window, selectedName.toLatin1().constData())->setFocus(Qt::TabFocusReason);
    const int next = selected == 2 ? 1 : selected + 1;
    pressKeys(*window, {selected == 2 ? QStringLiteral("Up") : QStringLiteral("Down")});
    QCOMPARE(focusName(*window), QStringLiteral("optFileExtensions%1").arg(next));
    QCOMPARE(int(window->options().extensionMode), next);
    window->close();
}

void tst_MainWindowKeyboard::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");

    for (const char *key : {"Return", "Enter"}) {
        for (const char *button : {"cmdSetFromFolder", "cmdSetToFolder", "cmdRunQuillet", "cmdReset", "imgLogo"})
            QTest::addRow("%s/%s", button, key) << button << key;
    }
}

// Enter and the keypad's Enter press the button that holds the keyboard, as Space does.
void tst_MainWindowKeyboard::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    WindowFixture fixture;
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("a.jpg")), "a"));
    QStringList chosen;
    QStringList asked;
    auto window = activeWindow(
        fixture,
        [&](const FolderDialogRequest &request) {
            chosen << request.title;
            return std::optional<QString>(folder.filePath(QStringLiteral("a.jpg")));
        },
        [&asked](const MessageBoxRequest &request) {
            asked << request.text;
            return MessageButton::Cancel;
        });
    dismissWarning(*window);
    // Both folders chosen, so that the run button is there to press.
    QTest::mouseClick(child<QWidget>(*window, "cmdSetFromFolder"), Qt::LeftButton);
    QTest::mouseClick(child<QWidget>(*window, "cmdSetToFolder"), Qt::LeftButton);
    QVERIFY(child<QWidget>(*window, "cmdRunQuillet")->isEnabled());
    chosen.clear();

    child<QWidget>(*window, button.toLatin1().constData())->setFocus(Qt::TabFocusReason);
    pressKeys(*window, {key});

    if (button == QLatin1String("cmdSetFromFolder"))
        QCOMPARE(chosen, QStringList{folderselection::FromDialogTitle});
    else if (button == QLatin1String("cmdSetToFolder"))
        QCOMPARE(chosen, QStringList{folderselection::ToDialogTitle});
    else
        QVERIFY(chosen.isEmpty());
    // The run shows its review first, which the test cancels.
    if (button == QLatin1String("cmdRunQuillet"))
        QVERIFY(!asked.isEmpty() && asked.first().contains(folder.path()));
    else
        QCOMPARE(asked, QStringList());
    const bool reset = button == QLatin1String("cmdReset");
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text().isEmpty(), reset);
    QCOMPARE(window->helpWindow() != nullptr, button == QLatin1String("imgLogo"));
    window->close();
}

QTEST_MAIN(tst_MainWindowKeyboard)
#include "tst_mainwindowkeyboard.moc"
