#include "support/testhome.h"

#include "mainwindow/frmrenamingutility.h"
#include "platform/filesystem.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"
#include "help/frmhelpthem.h"
#include "help/helptexts.h"
#include "startup/windowlook.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The texts as the help window must hold them, line breaks CR LF.
const QString Answer0 = QStringLiteral(
            "Anyone who uses a digital camera which automatically gives the pictures such 'meaningful' names as D6783925.jpg or any person who has collected clip art from the internet for their own personal or business use could use it to organize their collection. They may have separated the artwork into folders like, 'Dogs', 'Architecture', 'Science', 'People with Hats' etc., but the files still have names like 'headerGQ3876(1).gif' or worse.\r\n"
            "\r\n"
            "A few clicks and all of the files in a 'picture' folder can be given meaningful sequential names like 'April 2003 Trip to Cincinatti 001.jpg', 'April 2003 Trip to Cincinatti 002.jpg', etc.\r\n"
            "Web designers or programmers who would like to either obscure the original names of graphic files or simplify the referencing of those files in their code can use the program to quickly rename all of the graphic files in a folder giving them obscured or descriptive names.\r\n"
            "\r\n"
            "There are, of course, many more uses. For example, an associate of mine is not allowed to keep MP3 files on his company's server but likes to have access to those files from his network share (at lunch time <g>) so ...\r\n"
            "With a few clicks, he changes the names and extensions en masse and then associates the new extension with his media player. BoogieMusic_by_CannedHeat.mp3 becomes StatisticalAnalysis0003.zt4 ... problem solved.");

const QString Answer1 = QStringLiteral(
            "This utility can perform various file renaming tasks en masse. It can rename all of the files in a folder either maintaining the extension (.bmp, .doc, .pdf, etc.) or it can either change or remove the extensions on the files it renames. It can either give the files names that are sequential numbers (001.jpg, 002.jpg, etc) or it can include a prefix to those numbers (Billys Birthday 001.jpg, Billys Birthday 002.jpg, etc.). \r\n"
            "It can change only the names of a certain type of file within a folder, like only the .jpg files or only the .jpg and .bmp files.When renaming files the renamed files can be added to a separate folder or renamed right in the folder where they currently reside.\r\n"
            "There are options to limit the number of unneeded 'zeros' in the sequential part of the names that are created and also to guarantee that files that are renamed never overwrite files that may happen to already have the same name.\r\n"
            "The program will never rename files whose attributes are set to Hidden, Read Only, or System.Lastly, the utility has an option to delete the original files once they has been renamed. Very useful when sending the renamed files to a separate folder.");

const QString Answer2 = QStringLiteral(
            "Yes, you can ... and although I can really sympathize with you ... I am not sure that there is much that I can do to help you.\r\n"
            "\r\n"
            ":)\r\n"
            "\r\n"
            "Quillet is simply a utility program meant to quickly perform what is usually a very long and boring task, that of renaming all of the files in a folder.\r\n"
            "If you are one of the people who needs it, you will find this small program quick, responsive and incredibly useful.");

const QString BasicUse = QStringLiteral(
            "If you are familar with Windows and consider yourself reasonably skilled then this section will probably tell you everything you need to know to begin using the Quillet program. If not, you will want to click on the button labeled Step by Step which will walk you through the process of using the program step by step. \r\n"
            "\r\n"
            "At the top of the screen are two text boxes with buttons to their left labeled 'From' and 'To'. The text boxes represent the path to the folder that contains the files you want to rename and the path to the folder where you would like the renamed files to be created. These can both be pointed to the same folder, the program works just the same either way. \r\n"
            "\r\n"
            "To select those folders, you can either click the button or the text box and a standard Windows dialog box will appear. Then, navigate to and open the folder that you want to set as the 'From' or 'To' folder and click the 'Save' button. You can also just drag any folder from Windows and drop it onto one of the two text boxes and the path will be entered automatically. This is the quickest way to set up the two paths required. The Quillet program can remember those paths and set them the next time you open the program and indeed will unless you choose to clear the settings after running a Rename or click the 'Reset' button. \r\n"
            "\r\n"
            "Explanations of the various options can be had by hovering the mouse over the part of the program that you would like to know more about. A 'Tooltip' will appear that gives a short explanation as to the purpose and use of that particular feature. \r\n"
            "\r\n"
            "It really is very simple to use. Once your options are set, click the button labeled 'Run Quillet' and a short synopsis of the options you have chosen will appear. After reviewing them, you can either click 'Okay' or 'Cancel' and the rename will either proceed or you are returned to the interface where you can then change your original options before trying it again or call the whole thing off by exiting the program.\r\n");

const QString StepByStep = QStringLiteral(
            "Step 1 - Choose the folder containing files to be re-named\r\n"
            "\r\n"
            "At the top of the program window is a text box with a button to it's left labeled 'From'. The 'From' folder is the folder containing the files to be re-named. There are three ways to assign the 'From' folder. Either click the 'From' button or the text box itself and a standard Windows Dialog box will appear. From there, simply navigate to the folder containing the files to be re-named. Once you have found them click the 'Save' button and the 'From' text box will display the path to that folder. The second, and faster, way to assign the 'From' folder is to simply Drag and Drop any folder onto the 'From' text box. This will cause the path to that folder to automatically appear in the 'From' text box.\r\n"
            "\r\n"
            "Step 2 - Choose the folder where you would like the re-named files to be created\r\n"
            "\r\n"
            "This is done exactly as in step 1 except using the 'To' button and text box. The 'To' and 'From' folders can both be set to the same folder, if you like.\r\n"
            "\r\n"
            "Step 3 - Setting the Options\r\n"
            "\r\n"
            "The options change the details of the re-naming process. Information about all of those various options can be had by hovering the mouse cursor over the option until a pop-up appears which describes it. They are all pretty straightforward and a few minutes of studying them will give you an idea of what the program can do.\r\n"
            "\r\n"
            "Step 4 - Running the re-naming routine\r\n"
            "\r\n"
            "Clicking the 'Run Quillet' button causes a summary window to appear from which you can review the settings and options you have chosen. At that point, either you can choose to either proceed or cancel the re-naming. If you choose to cancel you are returned to the program interface where you can make changes to the options and settings you had chosen and then try it again or close the program. If you choose to proceed the process takes a few seconds and after completing the program asks if you would like to clear the current settings. If you choose 'No' then the program will not clear the currently assigned 'From' and 'To' folders and will also maintain the other option settings, as well. This can be useful in reducing the number of changes needed when renaming the contents of several folders.");

// A text box shows a CR LF pair as one line break and hands it back as LF.
QString asShown(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The labels start in this colour, so that black after a hover cannot pass for it.
const QColor StartColour(40, 40, 40);
const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);

template <typename T>
T *child(QWidget *window, const QString &name)
{
    T *widget = window->findChild<T *>(name);
    if (!widget)
        qFatal("no control named %s", qPrintable(name));
    return widget;
}

QColor textColour(QWidget *window, int question)
{
    auto *label = child<QLabel>(window, QStringLiteral("lblIntroduction%1").arg(question));
    return label->palette().color(QPalette::WindowText);
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class tst_frmHelpThem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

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
    void aboutUsLinks_data();
    void aboutUsLinks();
    void aboutUsShowsItsWholeTextAndLicence();
    void questionClicks_data();
    void questionClicks();
    void hoverColours_data();
    void hoverColours();
    void sectionSwitching_data();
    void sectionSwitching();
    void shownSectionKeepsItsState();
    void textsTakeNoTyping_data();
    void textsTakeNoTyping();
    void keysOfTheWindow_data();
    void keysOfTheWindow();
    void tabOrder_data();
    void tabOrder();
    void questionsAndLinksByKeyboard_data();
    void questionsAndLinksByKeyboard();
    void accessibleTree();
    void closing_data();
    void closing();

    void logoOpensAFreshWindowEachTime();
    void mainWindowCloseAfterHelp_data();
    void mainWindowCloseAfterHelp();
    void closingGivesTheKeyboardBack_data();
    void closingGivesTheKeyboardBack();

private:
    frmHelpThem *openHelp();
    void perform(const QString &step);

    TestHome m_home;
    QPointer<frmHelpThem> m_help;
    QStringList m_opened;
};

void tst_frmHelpThem::initTestCase()
{
    QVERIFY(m_home.enter());

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, StartColour);
    QApplication::setPalette(palette);
}

void tst_frmHelpThem::init()
{
    m_opened.clear();
    // Away from every window, so that the first move of a test is a real move.
    QCursor::setPos(2000, 2000);
}

void tst_frmHelpThem::cleanup()
{
    delete m_help;
    flushDeletes();
}

frmHelpThem *tst_frmHelpThem::openHelp()
{
    m_help = new frmHelpThem([this](const QString &target) { m_opened << target; });
    m_help->show();
    if (!QTest::qWaitForWindowExposed(m_help))
        qFatal("the help window was never exposed");
    return m_help;
}

// One user action on the open help window: "click cmdHelp2", "click lblIntroduction1",
// "press <control>" and "release <control>" with the left button,
// "type tbBasicUse <text>" at the end of the text, "move <control>" to its centre,
// "move <control> x,y", or "between <control> <control>" to the bare panel half-way
// between two controls of one panel.
void tst_frmHelpThem::perform(const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    const QString &action = words.at(0);
    QWidget *target = words.at(1) == QLatin1String("window") ? m_help.data() : child<QWidget>(m_help, words.at(1));
    if (action == QLatin1String("click")) {
        QTest::mouseClick(target, Qt::LeftButton);
    } else if (action == QLatin1String("press")) {
        QTest::mousePress(target, Qt::LeftButton);
    } else if (action == QLatin1String("release")) {
        QTest::mouseRelease(target, Qt::LeftButton);
    } else if (action == QLatin1String("type")) {
        auto *box = qobject_cast<QPlainTextEdit *>(target);
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, words.mid(2).join(QLatin1Char(' ')));
    } else if (action == QLatin1String("between")) {
        QWidget *other = child<QWidget>(m_help, words.at(2));
        const QPoint at((target->geometry().right() + other->geometry().left()) / 2, target->geometry().center().y());
        QVERIFY2(!target->parentWidget()->childAt(at), "no bare panel between those controls");
        QTest::mouseMove(target->parentWidget(), at);
    } else if (action == QLatin1String("move")) {
        QPoint at = target->rect().center();
        if (words.size() > 2) {
            const QStringList xy = words.at(2).split(QLatin1Char(','));
            at = QPoint(xy.at(0).toInt(), xy.at(1).toInt());
        }
        QTest::mouseMove(target, at);
    } else {
        qFatal("unknown step %s", qPrintable(step));
    }
}

void tst_frmHelpThem::controlsAsDesigned_data()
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

void tst_frmHelpThem::controlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    frmHelpThem *help = openHelp();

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

void tst_frmHelpThem::labelsShowTheirWholeText_data()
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

// The narrow face, installed or made by condensing the design face (as where Liberation Sans
// Narrow is missing), takes less room than the design face for the same text at the same size.
void tst_frmHelpThem::narrowFontIsNarrow_data()
{
    QTest::addColumn<bool>("condensed");
    QTest::newRow("narrow face of this system") << false;
    QTest::newRow("design face condensed") << true;
}

void tst_frmHelpThem::narrowFontIsNarrow()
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

void tst_frmHelpThem::labelsShowTheirWholeText()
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
    frmHelpThem *help = openHelp();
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

void tst_frmHelpThem::textsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("answer 0") << HelpTexts::introductionAnswer(0) << Answer0;
    QTest::newRow("answer 1") << HelpTexts::introductionAnswer(1) << Answer1;
    QTest::newRow("answer 2") << HelpTexts::introductionAnswer(2) << Answer2;
    QTest::newRow("basic use") << HelpTexts::basicUse() << BasicUse;
    QTest::newRow("step by step") << HelpTexts::stepByStep() << StepByStep;
}

// Line breaks included: each one is a CR LF pair.
void tst_frmHelpThem::textsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void tst_frmHelpThem::textsAtLoad_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tbIntroduction/answer 0") << "tbIntroduction" << Answer0;
    QTest::newRow("tbBasicUse") << "tbBasicUse" << BasicUse;
    QTest::newRow("tbStepByStep") << "tbStepByStep" << StepByStep;
}

void tst_frmHelpThem::textsAtLoad()
{
    QFETCH(QString, box);
    QFETCH(QString, expected);
    frmHelpThem *help = openHelp();

    auto *textBox = child<QPlainTextEdit>(help, box);
    QCOMPARE(textBox->toPlainText(), asShown(expected));
    QVERIFY(textBox->isReadOnly());
    QCOMPARE(textBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void tst_frmHelpThem::aboutUsShowsItsWholeTextAndLicence()
{
    frmHelpThem *help = openHelp();
    perform(QStringLiteral("click cmdHelp3"));
    auto *about = child<QPlainTextEdit>(help, QStringLiteral("tbAboutUs"));
    QVERIFY(about->toPlainText().contains(QStringLiteral("GNU General Public License, version 3 or later")));
    // The box has no scroll bar: its text, up to the break that ends it, must be in view.
    QTextCursor end(about->document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::PreviousCharacter);
    QVERIFY(about->cursorRect(end).bottom() < about->viewport()->height());
}

void tst_frmHelpThem::aboutUsLinks_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("top");

    QTest::newRow("lblAboutUs0") << 0 << "www.example.com" << 136;
    QTest::newRow("lblAboutUs1") << 1 << "www.example.org" << 160;
    QTest::newRow("lblAboutUs2") << 2 << "docs.example.net" << 184;
    QTest::newRow("lblAboutUs3") << 3 << "support.example.com" << 208;
}

void tst_frmHelpThem::aboutUsLinks()
{
    QFETCH(int, index);
    QFETCH(QString, address);
    QFETCH(int, top);
    frmHelpThem *help = openHelp();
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

void tst_frmHelpThem::questionClicks_data()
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

void tst_frmHelpThem::questionClicks()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    frmHelpThem *help = openHelp();

    for (const QString &step : steps)
        perform(step);

    QCOMPARE(child<QPlainTextEdit>(help, QStringLiteral("tbIntroduction"))->toPlainText(), asShown(expected));
    QVERIFY(child<QWidget>(help, QStringLiteral("fraHelp0"))->isVisible());
}

void tst_frmHelpThem::hoverColours_data()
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

void tst_frmHelpThem::hoverColours()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<QColor>, expected);
    frmHelpThem *help = openHelp();

    for (const QString &step : steps)
        perform(step);

    const QList<QColor> colours{textColour(help, 0), textColour(help, 1), textColour(help, 2)};
    QCOMPARE(colours, expected);
}

void tst_frmHelpThem::sectionSwitching_data()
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

void tst_frmHelpThem::sectionSwitching()
{
    QFETCH(QStringList, steps);
    QFETCH(int, shown);
    frmHelpThem *help = openHelp();

    for (const QString &step : steps)
        perform(step);

    for (int k = 0; k < 4; ++k)
        QCOMPARE(child<QWidget>(help, QStringLiteral("fraHelp%1").arg(k))->isVisible(), k == shown);
    QVERIFY(help->isVisible());
}

void tst_frmHelpThem::shownSectionKeepsItsState()
{
    frmHelpThem *help = openHelp();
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

void tst_frmHelpThem::textsTakeNoTyping_data()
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
void tst_frmHelpThem::textsTakeNoTyping()
{
    QFETCH(int, section);
    QFETCH(QString, box);
    QFETCH(QString, keys);
    QFETCH(bool, allSelected);
    frmHelpThem *help = openHelp();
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

void tst_frmHelpThem::keysOfTheWindow_data()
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
void tst_frmHelpThem::keysOfTheWindow()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, sectionAfter);
    QFETCH(bool, byCloseButton);
    frmHelpThem *help = openHelp();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QSignalSpy closedByButton(help, &frmHelpThem::closedByCloseButton);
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

void tst_frmHelpThem::tabOrder_data()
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

void tst_frmHelpThem::tabOrder()
{
    QFETCH(int, section);
    QFETCH(QStringList, expected);
    frmHelpThem *help = openHelp();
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

void tst_frmHelpThem::questionsAndLinksByKeyboard_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("opened");

    const QStringList addresses = HelpTexts::aboutUsAddresses();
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

void tst_frmHelpThem::questionsAndLinksByKeyboard()
{
    QFETCH(int, section);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, answer);
    QFETCH(QString, opened);
    frmHelpThem *help = openHelp();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QTest::mouseClick(child<QPushButton>(help, QStringLiteral("cmdHelp%1").arg(section)), Qt::LeftButton);
    if (control == QLatin1String("lblIntroduction0"))
        help->lblIntroduction_Click(2);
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
    help->lblIntroduction_Click(0);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(child<QPlainTextEdit>(help, QStringLiteral("tbIntroduction"))->toPlainText(), asShown(answer));
    QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void tst_frmHelpThem::accessibleTree()
{
    frmHelpThem *help = openHelp();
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

void tst_frmHelpThem::closing_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<bool>("openedAfter");

    QTest::newRow("Close button") << true << false;
    QTest::newRow("title bar close box") << false << true;
}

void tst_frmHelpThem::closing()
{
    QFETCH(bool, closeButton);
    QFETCH(bool, openedAfter);
    frmHelpThem *help = openHelp();
    QSignalSpy closedByButton(help, &frmHelpThem::closedByCloseButton);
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
    QPointer<frmRenamingUtility> window;

    MainWindowFixture()
    {
        store.setUpKeys();
        window = new frmRenamingUtility(store, *fileSystem, {}, [](const MessageBoxRequest &) {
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

    frmHelpThem *clickLogo()
    {
        QTest::mouseClick(child<QWidget>(window, QStringLiteral("imgLogo")), Qt::LeftButton);
        return window->helpWindow();
    }
};

} // namespace

void tst_frmHelpThem::logoOpensAFreshWindowEachTime()
{
    MainWindowFixture main;
    QPointer<frmHelpThem> help = main.clickLogo();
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

    QPointer<frmHelpThem> again = main.clickLogo();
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

void tst_frmHelpThem::mainWindowCloseAfterHelp_data()
{
    QTest::addColumn<QString>("helpClosedBy");
    QTest::addColumn<bool>("openedAfterHelpClosed");

    QTest::newRow("help left open") << "" << true;
    QTest::newRow("help closed by its Close button") << "cmdHelp4" << false;
    QTest::newRow("help closed by its close box") << "close box" << true;
}

void tst_frmHelpThem::mainWindowCloseAfterHelp()
{
    QFETCH(QString, helpClosedBy);
    QFETCH(bool, openedAfterHelpClosed);
    MainWindowFixture main;
    QPointer<frmHelpThem> help = main.clickLogo();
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

void tst_frmHelpThem::closingGivesTheKeyboardBack_data()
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

void tst_frmHelpThem::closingGivesTheKeyboardBack()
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
    QPointer<frmHelpThem> help = main.window->helpWindow();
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

QTEST_MAIN(tst_frmHelpThem)
#include "tst_frmhelpthem.moc"
