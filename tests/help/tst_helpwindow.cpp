#include "helpwindowtest.h"

class tst_HelpWindow : public HelpWindowTest {
    Q_OBJECT
private slots:
    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void labelsShowTheirWholeText_data();
    void labelsShowTheirWholeText();
    void narrowFontIsNarrow_data();
    void narrowFontIsNarrow();
    void textsAsWritten_data();
    void textsAsWritten();
    void textsAtLoad_data();
    void textsAtLoad();
    void aboutUsShowsItsWholeTextAndLicence();
    void accessibleTree();
};

void tst_HelpWindow::controlsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("cmdHelp0") << "cmdHelp0" << QRect(5, 32, 81, 33) << "Introduction";
    QTest::newRow("cmdHelp1") << "cmdHelp1" << QRect(5, 72, 81, 33) << "Basic Use";
    QTest::newRow("cmdHelp2") << "cmdHelp2" << QRect(5, 112, 81, 33) << "Step by Step";
    QTest::newRow("cmdHelp3") << "cmdHelp3" << QRect(5, 152, 81, 33) << "About Us";
    QTest::newRow("cmdHelp4") << "cmdHelp4" << QRect(5, 312, 81, 33) << "Close";
    QTest::newRow("Shape1") << "Shape1" << QRect(88, 24, 593, 321) << "";
    QTest::newRow("lblHeader3") << "lblHeader3" << QRect(0, 0, 145, 25) << "Introduction";
    QTest::newRow("lblHeader2") << "lblHeader2" << QRect(0, 0, 145, 25) << "Basic Use";
    QTest::newRow("lblHeader1") << "lblHeader1" << QRect(0, 0, 145, 25) << "Step by Step";
    QTest::newRow("lblHeader0") << "lblHeader0" << QRect(0, 0, 145, 25) << "About Us";
}

void tst_HelpWindow::controlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    HelpWindow *help = openHelp();

    QCOMPARE(help->windowTitle(), QStringLiteral("Help File"));
    QVERIFY(help->windowFlags().testFlag(Qt::Tool));
    QCOMPARE(help->size(), QSize(685, 351));
    QCOMPARE(help->minimumSize(), QSize(685, 351));
    QCOMPARE(help->maximumSize(), QSize(685, 351));

    QWidget *control = child<QWidget>(help, name);
    QCOMPARE(control->geometry(), geometry);
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(child<QWidget>(help, QStringLiteral("fraHelp%1").arg(k))->geometry(), QRect(96, 32, 577, 305));
}

void tst_HelpWindow::labelsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("designBoxes");

    QTest::newRow("program font") << "" << false;
    // The design face is used whatever the desktop's font; without it, a narrow program
    // font fits every text into the boxes as designed.
    // (Liberation Sans Narrow, or where it is missing the design face condensed.)
    QTest::newRow("narrow font/design boxes") << "narrow" << !windowlook::designFaceInstalled();
    QTest::newRow("wide program font") << "DejaVu Sans" << false;
}

void tst_HelpWindow::labelsShowTheirWholeText()
{
    QFETCH(QString, family);
    QFETCH(bool, designBoxes);
    const QFont programFont = QApplication::font();
    if (family == QLatin1String("narrow")) {
        QApplication::setFont(windowlook::narrowFont(programFont.pointSizeF()));
    } else if (!family.isEmpty()) {
        if (!QFontDatabase::hasFamily(family))
            QSKIP("font not installed");
        QApplication::setFont(QFont(family));
    }
    HelpWindow *help = openHelp();
    QApplication::setFont(programFont);
    if (windowlook::designFaceInstalled()) {
        for (const char *name : {"cmdHelp0", "lblIntroduction0", "tbIntroduction", "lblAboutUs0", "lblHeader3"})
            QCOMPARE(child<QWidget>(help, QString::fromLatin1(name))->fontInfo().family(), "Liberation Sans");
    }

    const QStringList questionTexts{"Who might find this utility useful", "What exactly does it do",
                                    "Can't I just right click and choose Rename"};
    const QList<QRect> designQuestions{{16, 40, 153, 17}, {208, 40, 121, 17}, {352, 40, 201, 17}};
    QList<QLabel *> questions;
    for (int j = 0; j < 3; ++j) {
        questions << child<QLabel>(help, QStringLiteral("lblIntroduction%1").arg(j));
        QCOMPARE(questions[j]->text(), questionTexts[j]);
        QCOMPARE(questions[j]->toolTip(), QStringLiteral("Click me"));
        QCOMPARE(questions[j]->y(), 40);
        if (designBoxes)
            QCOMPARE(questions[j]->geometry(), designQuestions[j]);
    }
    QCOMPARE(questions[0]->x(), 16);
    QVERIFY(questions[0]->geometry().right() < questions[1]->x());
    QVERIFY(questions[1]->geometry().right() < questions[2]->x());
    QVERIFY(questions[2]->geometry().right() < 577);

    const QList<int> tops{136, 160, 184, 208};
    const QList<int> designDescriptionWidths{257, 257, 257, 297};
    int descriptionLeft = -1;
    for (int i = 0; i < 4; ++i) {
        auto *link = child<QLabel>(help, QStringLiteral("lblAboutUs%1").arg(i));
        auto *description = child<QLabel>(help, QStringLiteral("lblLinkLabels%1").arg(i));
        QCOMPARE(link->pos(), QPoint(8, tops[i]));
        QCOMPARE(description->y(), tops[i]);
        if (descriptionLeft < 0)
            descriptionLeft = description->x();
        QCOMPARE(description->x(), descriptionLeft);
        QVERIFY(descriptionLeft >= 176);
        QVERIFY(link->geometry().right() < descriptionLeft);
        QVERIFY(description->geometry().right() < 577);
        if (designBoxes) {
            QCOMPARE(link->width(), 145);
            QCOMPARE(description->geometry(), QRect(176, tops[i], designDescriptionWidths[i], 17));
        }
    }

    for (QLabel *label : help->findChildren<QLabel *>()) {
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(label->objectName()));
    }
}

// The narrow face, installed or made by condensing the design face (as where Liberation Sans
// Narrow is missing), takes less room than the design face for the same text at the same size.
void tst_HelpWindow::narrowFontIsNarrow_data()
{
    QTest::addColumn<bool>("condensed");
    QTest::newRow("narrow face of this system") << false;
    QTest::newRow("design face condensed") << true;
}

void tst_HelpWindow::narrowFontIsNarrow()
{
    QFETCH(bool, condensed);
    const QString text = QStringLiteral("Can't I just right click and choose Rename");
    const QFont design = windowlook::designFont(8);
    QFont narrow = windowlook::narrowFont(8);
    if (condensed) {
        narrow = design;
        narrow.setStretch(windowlook::NarrowStretch);
    }
    const QFontMetricsF designMetrics(design);
    const QFontMetricsF narrowMetrics(narrow);
    QVERIFY2(narrowMetrics.horizontalAdvance(text) < 0.9 * designMetrics.horizontalAdvance(text),
             qPrintable(QStringLiteral("%1 (%2 %): %3 against %4")
                            .arg(QFontInfo(narrow).family())
                            .arg(narrow.stretch())
                            .arg(narrowMetrics.horizontalAdvance(text))
                            .arg(designMetrics.horizontalAdvance(text))));
    QCOMPARE(QFontInfo(narrow).pointSizeF(), QFontInfo(design).pointSizeF());
}

void tst_HelpWindow::textsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("answer 0") << helptexts::introductionAnswer(0) << Answer0;
    QTest::newRow("answer 1") << helptexts::introductionAnswer(1) << Answer1;
    QTest::newRow("answer 2") << helptexts::introductionAnswer(2) << Answer2;
    QTest::newRow("basic use") << helptexts::basicUse() << BasicUse;
    QTest::newRow("step by step") << helptexts::stepByStep() << StepByStep;
}

// Line breaks included: each one is a CR LF pair.
void tst_HelpWindow::textsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void tst_HelpWindow::textsAtLoad_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tbIntroduction/answer 0") << "tbIntroduction" << Answer0;
    QTest::newRow("tbBasicUse") << "tbBasicUse" << BasicUse;
    QTest::newRow("tbStepByStep") << "tbStepByStep" << StepByStep;
}

void tst_HelpWindow::textsAtLoad()
{
    QFETCH(QString, box);
    QFETCH(QString, expected);
    HelpWindow *help = openHelp();

    auto *textBox = child<QPlainTextEdit>(help, box);
    QCOMPARE(textBox->toPlainText(), asShown(expected));
    QVERIFY(textBox->isReadOnly());
    QCOMPARE(textBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void tst_HelpWindow::aboutUsShowsItsWholeTextAndLicence()
{
    HelpWindow *help = openHelp();
    perform(QStringLiteral("click cmdHelp3"));
    auto *about = child<QPlainTextEdit>(help, QStringLiteral("tbAboutUs"));
    QVERIFY(about->toPlainText().contains(QStringLiteral("GNU General Public License, version 3 or later")));
    // The box has no scroll bar: its text, up to the break that ends it, must be in view.
    QTextCursor end(about->document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::PreviousCharacter);
    QVERIFY(about->cursorRect(end).bottom() < about->viewport()->height());
}

void tst_HelpWindow::accessibleTree()
{
    HelpWindow *help = openHelp();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(help);
    QVERIFY(window);
    QStringList reported;
    for (int i = 0; i < window->childCount(); ++i)
        reported << window->child(i)->object()->objectName();
    // The outline is only a drawing.
    QVERIFY2(!reported.contains(QStringLiteral("Shape1")), qPrintable(reported.join(u' ')));
    QVERIFY(reported.contains(QStringLiteral("fraHelp0")));
    const QList<std::pair<const char *, const char *>> names{
        {"fraHelp0", "Introduction"}, {"fraHelp1", "Basic Use"}, {"fraHelp2", "Step by Step"},
        {"fraHelp3", "About Us"},     {"tbIntroduction", "Answer"}, {"tbBasicUse", "Basic Use"},
        {"tbStepByStep", "Step by Step"}, {"tbAboutUs", "About Us"}};
    for (const auto &[object, name] : names) {
        QAccessibleInterface *accessible =
            QAccessible::queryAccessibleInterface(child<QWidget>(help, QString::fromLatin1(object)));
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(name));
    }
}

QTEST_MAIN(tst_HelpWindow)
#include "tst_helpwindow.moc"
