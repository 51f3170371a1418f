#include "helpwindowtest.h"

class tst_HelpWindowUse : public HelpWindowTest {
    Q_OBJECT
private slots:
    void aboutUsLinks_data();
    void aboutUsLinks();
    void questionClicks_data();
    void questionClicks();
    void hoverColours_data();
    void hoverColours();
    void sectionSwitching_data();
    void sectionSwitching();
    void shownSectionKeepsItsState();
    void textsTakeNoTyping_data();
    void textsTakeNoTyping();
};

void tst_HelpWindowUse::aboutUsLinks_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("top");

    QTest::newRow("lblAboutUs0") << 0 << "www.example.com" << 136;
    QTest::newRow("lblAboutUs1") << 1 << "www.example.org" << 160;
    QTest::newRow("lblAboutUs2") << 2 << "docs.example.net" << 184;
    QTest::newRow("lblAboutUs3") << 3 << "support.example.com" << 208;
}

void tst_HelpWindowUse::aboutUsLinks()
{
    QFETCH(int, index);
    QFETCH(QString, address);
    QFETCH(int, top);
    HelpWindow *help = openHelp();
    QTest::mouseClick(child<QPushButton>(help, QStringLiteral("cmdHelp3")), Qt::LeftButton);

    auto *link = child<QLabel>(help, QStringLiteral("lblAboutUs%1").arg(index));
    QVERIFY(link->isVisible());
    QCOMPARE(link->text(), address);
    QCOMPARE(link->toolTip(), QStringLiteral("Click to visit ") + address);
    QCOMPARE(link->palette().color(QPalette::WindowText), Blue);
    QCOMPARE(link->pos(), QPoint(8, top));
    auto *description = child<QLabel>(help, QStringLiteral("lblLinkLabels%1").arg(index));
    QVERIFY(!description->text().isEmpty());
    const QString aboutUs = child<QPlainTextEdit>(help, QStringLiteral("tbAboutUs"))->toPlainText();
    QVERIFY(!aboutUs.isEmpty());
    QVERIFY(aboutUs.endsWith(QLatin1Char('\n')) && !aboutUs.endsWith(QStringLiteral("\n\n")));

    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{address});
    // A click on the description beside it opens nothing.
    QTest::mouseClick(description, Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{address});
}

void tst_HelpWindowUse::questionClicks_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("question 1") << QStringList{"click lblIntroduction1"} << Answer1;
    QTest::newRow("question 2") << QStringList{"click lblIntroduction2"} << Answer2;
    QTest::newRow("question 0 after 2/text of the load")
        << QStringList{"click lblIntroduction2", "click lblIntroduction0"} << Answer0;
    QTest::newRow("same question twice") << QStringList{"click lblIntroduction1", "click lblIntroduction1"}
                                         << Answer1;
    QTest::newRow("typing then question/typing overwritten")
        << QStringList{"type tbIntroduction my own notes", "click lblIntroduction1"} << Answer1;
    QTest::newRow("question then typing/typing takes no hold")
        << QStringList{"click lblIntroduction2", "type tbIntroduction !"} << Answer2;
}

void tst_HelpWindowUse::questionClicks()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    HelpWindow *help = openHelp();

    for (const QString &step : steps)
        perform(step);

    QCOMPARE(child<QPlainTextEdit>(help, QStringLiteral("tbIntroduction"))->toPlainText(), asShown(expected));
    QVERIFY(child<QWidget>(help, QStringLiteral("fraHelp0"))->isVisible());
}

void tst_HelpWindowUse::hoverColours_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QColor>>("expected");

    const QList<QColor> untouched{StartColour, StartColour, StartColour};
    const QList<QColor> allBlack{Black, Black, Black};

    QTest::newRow("at load") << QStringList() << untouched;
    QTest::newRow("question 1") << QStringList{"move lblIntroduction1"}
                                << QList<QColor>{StartColour, Blue, StartColour};
    QTest::newRow("question 0 then 2/both blue")
        << QStringList{"move lblIntroduction0", "move lblIntroduction2"} << QList<QColor>{Blue, StartColour, Blue};
    QTest::newRow("question then panel")
        << QStringList{"move lblIntroduction1", "between lblIntroduction0 lblIntroduction1"} << allBlack;
    QTest::newRow("question then answer box") << QStringList{"move lblIntroduction0", "move tbIntroduction"}
                                              << allBlack;
    QTest::newRow("question then window background") << QStringList{"move lblIntroduction2", "move window 40,250"}
                                                     << allBlack;
    QTest::newRow("question then outline/part of the background")
        << QStringList{"move lblIntroduction2", "move window 88,200"} << allBlack;
    QTest::newRow("background alone/black, not the starting colour") << QStringList{"move window 40,250"}
                                                                     << allBlack;
    QTest::newRow("across the panel to the next question")
        << QStringList{"move lblIntroduction0", "between lblIntroduction0 lblIntroduction1", "move lblIntroduction1"}
        << QList<QColor>{Black, Blue, Black};
    QTest::newRow("question then button/unchanged") << QStringList{"move lblIntroduction1", "move cmdHelp2"}
                                                    << QList<QColor>{StartColour, Blue, StartColour};
    QTest::newRow("question then heading/unchanged") << QStringList{"move lblIntroduction1", "move lblHeader3"}
                                                     << QList<QColor>{StartColour, Blue, StartColour};
    QTest::newRow("question then drag on heading/unchanged")
        << QStringList{"move lblIntroduction1", "press lblHeader3", "move lblHeader3 20,10", "release lblHeader3"}
        << QList<QColor>{StartColour, Blue, StartColour};
    QTest::newRow("other section's text box/unchanged")
        << QStringList{"move lblIntroduction1", "click cmdHelp1", "move tbBasicUse"}
        << QList<QColor>{StartColour, Blue, StartColour};
    QTest::newRow("About Us link and description/unchanged")
        << QStringList{"move lblIntroduction1", "click cmdHelp3", "move lblAboutUs2", "move lblLinkLabels2",
                       "move tbAboutUs"}
        << QList<QColor>{StartColour, Blue, StartColour};
    QTest::newRow("other section's panel") << QStringList{"move lblIntroduction1", "click cmdHelp3",
                                                          "move fraHelp3 400,280"}
                                           << allBlack;
}

void tst_HelpWindowUse::hoverColours()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<QColor>, expected);
    HelpWindow *help = openHelp();

    for (const QString &step : steps)
        perform(step);

    const QList<QColor> colours{textColour(help, 0), textColour(help, 1), textColour(help, 2)};
    QCOMPARE(colours, expected);
}

void tst_HelpWindowUse::sectionSwitching_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("shown");

    QTest::newRow("at load") << QStringList() << 0;
    QTest::newRow("basic use") << QStringList{"click cmdHelp1"} << 1;
    QTest::newRow("step by step") << QStringList{"click cmdHelp2"} << 2;
    QTest::newRow("about us") << QStringList{"click cmdHelp3"} << 3;
    QTest::newRow("back to introduction") << QStringList{"click cmdHelp3", "click cmdHelp0"} << 0;
    QTest::newRow("same section twice") << QStringList{"click cmdHelp2", "click cmdHelp2"} << 2;
    QTest::newRow("introduction while shown") << QStringList{"click cmdHelp0"} << 0;
}

void tst_HelpWindowUse::sectionSwitching()
{
    QFETCH(QStringList, steps);
    QFETCH(int, shown);
    HelpWindow *help = openHelp();

    for (const QString &step : steps)
        perform(step);

    for (int k = 0; k < 4; ++k)
        QCOMPARE(child<QWidget>(help, QStringLiteral("fraHelp%1").arg(k))->isVisible(), k == shown);
    QVERIFY(help->isVisible());
}

void tst_HelpWindowUse::shownSectionKeepsItsState()
{
    HelpWindow *help = openHelp();
    perform(QStringLiteral("click cmdHelp1"));
    auto *basicUse = child<QPlainTextEdit>(help, QStringLiteral("tbBasicUse"));
    perform(QStringLiteral("type tbBasicUse Noted."));
    const int caret = basicUse->textCursor().position();
    QCOMPARE(caret, asShown(BasicUse).size());
    basicUse->verticalScrollBar()->setValue(basicUse->verticalScrollBar()->maximum());
    const int scrolled = basicUse->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    perform(QStringLiteral("click cmdHelp2"));
    perform(QStringLiteral("click cmdHelp1"));

    QCOMPARE(basicUse->toPlainText(), asShown(BasicUse));
    QCOMPARE(basicUse->textCursor().position(), caret);
    QCOMPARE(basicUse->verticalScrollBar()->value(), scrolled);
}

void tst_HelpWindowUse::textsTakeNoTyping_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("allSelected");

    const QList<std::pair<int, const char *>> boxes{
        {0, "tbIntroduction"}, {1, "tbBasicUse"}, {2, "tbStepByStep"}, {3, "tbAboutUs"}};
    for (const auto &[section, box] : boxes) {
        QTest::addRow("%s/letters", box) << section << box << "letters" << false;
        QTest::addRow("%s/select all, delete", box) << section << box << "select all, delete" << true;
        QTest::addRow("%s/select all, backspace", box) << section << box << "select all, backspace" << true;
        QTest::addRow("%s/select all, cut", box) << section << box << "select all, cut" << true;
        QTest::addRow("%s/paste", box) << section << box << "paste" << false;
        QTest::addRow("%s/return", box) << section << box << "return" << false;
    }
}

// The texts are there to be read, also by keyboard: the caret moves and the text can be
// selected, but no key changes it.
void tst_HelpWindowUse::textsTakeNoTyping()
{
    QFETCH(int, section);
    QFETCH(QString, box);
    QFETCH(QString, keys);
    QFETCH(bool, allSelected);
    HelpWindow *help = openHelp();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    perform(QStringLiteral("click cmdHelp%1").arg(section));
    auto *textBox = child<QPlainTextEdit>(help, box);
    const QString before = textBox->toPlainText();
    textBox->setFocus(Qt::TabFocusReason);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    if (keys.startsWith(QLatin1String("select all")))
        QTest::keyClick(textBox, Qt::Key_A, Qt::ControlModifier);
    if (keys == QLatin1String("letters"))
        QTest::keyClicks(textBox, QStringLiteral("my notes"));
    else if (keys.endsWith(QLatin1String("delete")))
        QTest::keyClick(textBox, Qt::Key_Delete);
    else if (keys.endsWith(QLatin1String("backspace")))
        QTest::keyClick(textBox, Qt::Key_Backspace);
    else if (keys.endsWith(QLatin1String("cut")))
        QTest::keyClick(textBox, Qt::Key_X, Qt::ControlModifier);
    else if (keys == QLatin1String("paste"))
        QTest::keyClick(textBox, Qt::Key_V, Qt::ControlModifier);
    else if (keys == QLatin1String("return"))
        QTest::keyClick(textBox, Qt::Key_Return);

    QCOMPARE(textBox->toPlainText(), before);
    QCOMPARE(textBox->textCursor().selectedText().size(), allSelected ? before.size() : 0);
    // The caret still walks the text, for a screen reader to read it by.
    textBox->moveCursor(QTextCursor::Start);
    QTest::keyClick(textBox, Qt::Key_Down);
    QVERIFY(textBox->textCursor().position() > 0);
    QVERIFY(help->isVisible());
}

QTEST_MAIN(tst_HelpWindowUse)
#include "tst_helpwindowuse.moc"
