#pragma once

// What the help window's tests share: its texts as written, its colours, the window opened
// for each test and the steps a user takes on it.
#include "support/testhome.h"

#include "mainwindow/mainwindow.h"
#include "platform/filesystem.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"
#include "help/helpwindow.h"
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

// The texts as the help window must hold them, line breaks CR LF.
inline const QString Answer0 = QStringLiteral(
            "Anyone who uses a digital camera which automatically gives the pictures such 'meaningful' names as D6783925.jpg or any person who has collected clip art from the internet for their own personal or business use could use it to organize their collection. They may have separated the artwork into folders like, 'Dogs', 'Architecture', 'Science', 'People with Hats' etc., but the files still have names like 'headerGQ3876(1).gif' or worse.\r\n"
            "\r\n"
            "A few clicks and all of the files in a 'picture' folder can be given meaningful sequential names like 'April 2003 Trip to Cincinatti 001.jpg', 'April 2003 Trip to Cincinatti 002.jpg', etc.\r\n"
            "Web designers or programmers who would like to either obscure the original names of graphic files or simplify the referencing of those files in their code can use the program to quickly rename all of the graphic files in a folder giving them obscured or descriptive names.\r\n"
            "\r\n"
            "There are, of course, many more uses. For example, an associate of mine is not allowed to keep MP3 files on his company's server but likes to have access to those files from his network share (at lunch time <g>) so ...\r\n"
            "With a few clicks, he changes the names and extensions en masse and then associates the new extension with his media player. BoogieMusic_by_CannedHeat.mp3 becomes StatisticalAnalysis0003.zt4 ... problem solved.");

inline const QString Answer1 = QStringLiteral(
            "This utility can perform various file renaming tasks en masse. It can rename all of the files in a folder either maintaining the extension (.bmp, .doc, .pdf, etc.) or it can either change or remove the extensions on the files it renames. It can either give the files names that are sequential numbers (001.jpg, 002.jpg, etc) or it can include a prefix to those numbers (Billys Birthday 001.jpg, Billys Birthday 002.jpg, etc.). \r\n"
            "It can change only the names of a certain type of file within a folder, like only the .jpg files or only the .jpg and .bmp files.When renaming files the renamed files can be added to a separate folder or renamed right in the folder where they currently reside.\r\n"
            "There are options to limit the number of unneeded 'zeros' in the sequential part of the names that are created and also to guarantee that files that are renamed never overwrite files that may happen to already have the same name.\r\n"
            "The program will never rename files whose attributes are set to Hidden, Read Only, or System.Lastly, the utility has an option to delete the original files once they has been renamed. Very useful when sending the renamed files to a separate folder.");

inline const QString Answer2 = QStringLiteral(
            "Yes, you can ... and although I can really sympathize with you ... I am not sure that there is much that I can do to help you.\r\n"
            "\r\n"
            ":)\r\n"
            "\r\n"
            "Quillet is simply a utility program meant to quickly perform what is usually a very long and boring task, that of renaming all of the files in a folder.\r\n"
            "If you are one of the people who needs it, you will find this small program quick, responsive and incredibly useful.");

inline const QString BasicUse = QStringLiteral(
            "If you are familar with Windows and consider yourself reasonably skilled then this section will probably tell you everything you need to know to begin using the Quillet program. If not, you will want to click on the button labeled Step by Step which will walk you through the process of using the program step by step. \r\n"
            "\r\n"
            "At the top of the screen are two text boxes with buttons to their left labeled 'From' and 'To'. The text boxes represent the path to the folder that contains the files you want to rename and the path to the folder where you would like the renamed files to be created. These can both be pointed to the same folder, the program works just the same either way. \r\n"
            "\r\n"
            "To select those folders, you can either click the button or the text box and a standard Windows dialog box will appear. Then, navigate to and open the folder that you want to set as the 'From' or 'To' folder and click the 'Save' button. You can also just drag any folder from Windows and drop it onto one of the two text boxes and the path will be entered automatically. This is the quickest way to set up the two paths required. The Quillet program can remember those paths and set them the next time you open the program and indeed will unless you choose to clear the settings after running a Rename or click the 'Reset' button. \r\n"
            "\r\n"
            "Explanations of the various options can be had by hovering the mouse over the part of the program that you would like to know more about. A 'Tooltip' will appear that gives a short explanation as to the purpose and use of that particular feature. \r\n"
            "\r\n"
            "It really is very simple to use. Once your options are set, click the button labeled 'Run Quillet' and a short synopsis of the options you have chosen will appear. After reviewing them, you can either click 'Okay' or 'Cancel' and the rename will either proceed or you are returned to the interface where you can then change your original options before trying it again or call the whole thing off by exiting the program.\r\n");

inline const QString StepByStep = QStringLiteral(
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
inline QString asShown(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The labels start in this colour, so that black after a hover cannot pass for it.
inline const QColor StartColour(40, 40, 40);
inline const QColor Blue(0, 0, 255);
inline const QColor Black(0, 0, 0);

template <typename T>
inline T *child(QWidget *window, const QString &name)
{
    T *widget = window->findChild<T *>(name);
    if (!widget)
        qFatal("no control named %s", qPrintable(name));
    return widget;
}

inline QColor textColour(QWidget *window, int question)
{
    auto *label = child<QLabel>(window, QStringLiteral("lblIntroduction%1").arg(question));
    return label->palette().color(QPalette::WindowText);
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The help window opened by itself, each test with a fresh one and the links it opened.
class HelpWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    HelpWindow *openHelp();
    void perform(const QString &step);

    TestHome m_home;
    QPointer<HelpWindow> m_help;
    QStringList m_opened;
};

inline void HelpWindowTest::initTestCase()
{
    QVERIFY(m_home.enter());

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, StartColour);
    QApplication::setPalette(palette);
}

inline void HelpWindowTest::init()
{
    m_opened.clear();
    // Away from every window, so that the first move of a test is a real move.
    QCursor::setPos(2000, 2000);
}

inline void HelpWindowTest::cleanup()
{
    delete m_help;
    flushDeletes();
}

inline HelpWindow *HelpWindowTest::openHelp()
{
    m_help = new HelpWindow([this](const QString &target) { m_opened << target; });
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
inline void HelpWindowTest::perform(const QString &step)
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
