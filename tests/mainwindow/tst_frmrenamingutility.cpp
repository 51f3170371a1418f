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
#include "startup/frmsplash.h"
#include "startup/windowlook.h"

namespace {
const QString Welcome = QStringLiteral("Welcome To Quillet ver. 1.1 Final");
// The review's sentences for the extension choice, as the review renders them.
const QString Maintain = extensionDescriptionFor(ExtensionMode::Maintain, QString());
const QString Replace = extensionDescriptionFor(ExtensionMode::Replace, QString());
} // namespace

namespace {
// The window, shown and holding the keyboard as after start.
std::unique_ptr<frmRenamingUtility> activeWindow(WindowFixture &fixture, ChooseFolderFn chooser = {},
                                                 MessageBoxFn messages = {})
{
    auto window = fixture.makeWindow(std::move(chooser), std::move(messages));
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("the main window never became active");
    return window;
}

QString focusName(QWidget &window) { return window.focusWidget() ? window.focusWidget()->objectName() : QString(); }

// The keys of one row: "Tab", "Backtab", "Space", "Return", "Enter", "Escape", "F1".
void pressKeys(QWidget &window, const QStringList &keys, QStringList *focusAfterEach = nullptr)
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
} // namespace

class tst_frmRenamingUtility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void firstStart();
    void controls_data();
    void controls();
    void tabOrder();
    void warningText();
    void warningTextIsReadOnly();
    void rememberedFolders_data();
    void rememberedFolders();
    void warningAcrossRestart_data();
    void warningAcrossRestart();
    void resetAfterChoices();
    void extensionSentenceFollowsKeystrokes();
    void extensionWrittenBackKeepsModeSentence_data();
    void extensionWrittenBackKeepsModeSentence();
    void optionClicksUpdateOptions();
    void graceNoteTimer_data();
    void graceNoteTimer();
    void closingStoresBothBoxes();
    void logoOpensHelpAndClosingClosesIt();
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
    void accessibleNames_data();
    void accessibleNames();
    void accessibleTree();
    void warningHeardAsADialog();
    void rightToLeftKeepsTheDesign_data();
    void rightToLeftKeepsTheDesign();
    void statusLineAnnounced();
    void folderBoxesDescribedApartAfterHover();
    void captionsFitDesignedBoxes_data();
    void captionsFitDesignedBoxes();
    void wholeWarningWithoutScrolling();
    void textBoxesTakeLongTexts_data();
    void textBoxesTakeLongTexts();

private:
    TestHome m_home;
};

void tst_frmRenamingUtility::firstStart()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();

    QCOMPARE(window->windowTitle(), QStringLiteral("Quillet"));
    QCOMPARE(window->size(), QSize(635, 163));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(child<QFrame>(*window, "fraWarning")->isVisible());
    QVERIFY(child<QPushButton>(*window, "cmdWarning")->isEnabled());
    QVERIFY(child<QCheckBox>(*window, "chbWarning")->isEnabled());
    QVERIFY(!child<QCheckBox>(*window, "chbWarning")->isChecked());

    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), QString());
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), QString());
    QVERIFY(!child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());
    QVERIFY(child<QRadioButton>(*window, "optFileExtensions0")->isChecked());
    QVERIFY(!child<QLineEdit>(*window, "tbExtension")->isEnabled());
    QVERIFY(!child<QLineEdit>(*window, "tbFilterOn")->isEnabled());
    QVERIFY(!child<QCheckBox>(*window, "chbFilterOn")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbLimitZeros")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbPreventOverwrite")->isChecked());
    QVERIFY(!child<QCheckBox>(*window, "chbDeleteAfterSuccess")->isChecked());
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), Welcome);

    const RenameOptions &options = window->options();
    QCOMPARE(options.extensionDescription, Maintain);
    QCOMPARE(options.extensionMode, ExtensionMode::Maintain);
    QVERIFY(options.limitZeros);
    QVERIFY(options.preventOverwrite);
    QVERIFY(!options.deleteAfterSuccess);
    QVERIFY(!options.filterOn);
    QVERIFY(options.showWarning);
    QCOMPARE(window->runState().digitClass, quint8(3));
    QVERIFY(!window->runState().sameFolder);

    // The design texts of the boxes were replaced, which stored the empty folders.
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder")), QStringLiteral("<none>"));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), QStringLiteral("<none>"));

    QVERIFY(window->timerGraceNote()->isActive());
    QCOMPARE(window->timerGraceNote()->interval(), 8000);
    tick(window->timerGraceNote());
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), QString());
}

void tst_frmRenamingUtility::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("cmdSetFromFolder") << "cmdSetFromFolder" << QRect(0, 2, 73, 25) << "From"
        << "Click here to choose the folder containing the files you would like to copy and rename";
    QTest::newRow("tbFromFolder") << "tbFromFolder" << QRect(72, 2, 561, 25) << "" << "The From Folder";
    QTest::newRow("cmdSetToFolder") << "cmdSetToFolder" << QRect(0, 32, 73, 25) << "To"
        << "Click here to choose the folder you would like to put the newly named files into. This can be the same "
           "folder as the From folder.";
    QTest::newRow("tbToFolder") << "tbToFolder" << QRect(72, 32, 561, 25) << "" << "The To Folder";
    QTest::newRow("chbFilterOn") << "chbFilterOn" << QRect(8, 69, 145, 13) << "Only Rename this type ..."
        << "This option is to fiter on only a certain type of file to copy and rename";
    QTest::newRow("tbFilterOn") << "tbFilterOn" << QRect(160, 64, 121, 19) << ""
        << "Type only the extension like jpg   Type comma separated values for multiple file types up to five like "
           "bmp,jpg,htm,html";
    QTest::newRow("optFileExtensions0") << "optFileExtensions0" << QRect(16, 91, 169, 17)
        << "Maintain File Extensions" << "This option will rename your files maintaining their individual extensions";
    QTest::newRow("optFileExtensions1") << "optFileExtensions1" << QRect(16, 108, 169, 17)
        << "Remove File Extensions" << "This option will rename your files removing the extension";
    QTest::newRow("optFileExtensions2") << "optFileExtensions2" << QRect(16, 125, 177, 17)
        << "Replace File Extensions with ..."
        << "This option will rename your files with the extension in the box to the right";
    QTest::newRow("tbExtension") << "tbExtension" << QRect(192, 124, 89, 17) << ""
        << "Type the extension that you would like to use when renaming  your files. Do not include the period.";
    QTest::newRow("Label1_1") << "Label1_1" << QRect(296, 72, 97, 17) << "File Prefix To Use :" << "";
    QTest::newRow("tbFilePrefix") << "tbFilePrefix" << QRect(392, 72, 73, 19) << ""
        << "Set a Prefix for your renamed files. You can use anything you like up to about 100 characters or you can "
           "leave this field blank and your files will have only numbers in their names.";
    QTest::newRow("chbLimitZeros") << "chbLimitZeros" << QRect(296, 96, 169, 17) << "Limit zeros in names"
        << "This option will limit the number of zeros in the incremented part of your file names";
    QTest::newRow("chbPreventOverwrite") << "chbPreventOverwrite" << QRect(296, 111, 169, 17)
        << "Prevent Overwriting Files"
        << "This option prevents the overwriting of files already in your destination folder";
    QTest::newRow("chbDeleteAfterSuccess/tip ends with a blank") << "chbDeleteAfterSuccess" << QRect(296, 127, 169, 17)
        << "Delete Original file when done"
        << "This option will delete the original file after successfully copying and renaming it to your "
           "destination folder ";
    QTest::newRow("cmdRunQuillet") << "cmdRunQuillet" << QRect(496, 71, 113, 25) << "Run Quillet"
        << "Click to review your settings and then run the renaming routine";
    QTest::newRow("imgLogo") << "imgLogo" << QRect(480, 112, 137, 25) << ""
        << "Click for help using Quillet version 1.1";
    QTest::newRow("lblStatus") << "lblStatus" << QRect(0, 147, 513, 17) << "Welcome To Quillet ver. 1.1 Final" << "";
    QTest::newRow("cmdReset") << "cmdReset" << QRect(576, 148, 49, 13) << "Reset"
        << "Click here to clear the From and To folder path text boxes and reset the program to default options";
    QTest::newRow("Shape1_0") << "Shape1_0" << QRect(0, 64, 289, 81) << "" << "";
    QTest::newRow("Shape1_1") << "Shape1_1" << QRect(288, 64, 337, 81) << "" << "";
    QTest::newRow("Shape1_2") << "Shape1_2" << QRect(472, 64, 153, 41) << "" << "";
    QTest::newRow("Shape1_3") << "Shape1_3" << QRect(472, 104, 153, 41) << "" << "";
    QTest::newRow("Shape1_4") << "Shape1_4" << QRect(0, 64, 289, 25) << "" << "";
    QTest::newRow("fraWarning") << "fraWarning" << QRect(0, 0, 633, 161) << "" << "";
    QTest::newRow("lblWarning") << "lblWarning" << QRect(24, 8, 33, 89) << "!" << "";
    QTest::newRow("tbWarning") << "tbWarning" << QRect(72, 8, 537, 121) << "" << "";
    QTest::newRow("chbWarning") << "chbWarning" << QRect(8, 144, 177, 17) << "Don't show this warning again" << "";
    QTest::newRow("cmdWarning") << "cmdWarning" << QRect(480, 136, 129, 25) << "Okay" << "";
}

void tst_frmRenamingUtility::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QWidget *control = child<QWidget>(*window, name.toLatin1().constData());
    // A caption may widen its box a little into free room, never narrow or move it.
    QCOMPARE(control->y(), geometry.y());
    QCOMPARE(control->height(), geometry.height());
    QVERIFY2(control->geometry().contains(geometry), qPrintable(QString::number(control->width())));
    QVERIFY(control->x() >= geometry.x() - 6);
    QCOMPARE(control->toolTip(), toolTip);
    QString text;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        text = button->text();
    else if (auto *label = qobject_cast<QLabel *>(control))
        text = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        text = edit->text();
    QCOMPARE(text, caption);
}

void tst_frmRenamingUtility::tabOrder()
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

void tst_frmRenamingUtility::warningText()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    auto *text = child<QPlainTextEdit>(*window, "tbWarning");
    // Seven lines, each broken, the last one too.
    QCOMPARE(text->document()->blockCount(), 8);
    QCOMPARE(text->document()->findBlockByNumber(1).text(),
             QStringLiteral("with the ability to delete files, as well. It's functionality can be very useful "));
    QCOMPARE(text->document()->findBlockByNumber(6).text(),
             QStringLiteral("try to rename the contents of a program directory, like C:\\Program Files\\ Microsoft "
                            "Word. "));
    QCOMPARE(text->document()->findBlockByNumber(7).text(), QString());
}

void tst_frmRenamingUtility::warningTextIsReadOnly()
{
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    auto *text = child<QPlainTextEdit>(*window, "tbWarning");
    const QString before = text->toPlainText();
    pressKeys(*window, {QStringLiteral("Tab")});
    QCOMPARE(focusName(*window), QStringLiteral("tbWarning"));
    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), before);
    // Still selectable by keyboard and mouse, as a screen reader and a copy need.
    QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("T"));
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(text);
    QVERIFY(accessible);
    QVERIFY(accessible->state().readOnly);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Warning text"));
    QVERIFY(accessible->textInterface());
    QCOMPARE(accessible->textInterface()->text(0, 10), QStringLiteral("The Quille"));
    window->close();
}

void tst_frmRenamingUtility::rememberedFolders_data()
{
    QTest::addColumn<QString>("lastFrom");
    QTest::addColumn<QString>("lastTo");
    QTest::addColumn<QString>("fromBox");
    QTest::addColumn<QString>("toBox");
    QTest::addColumn<bool>("runEnabled");
    QTest::addColumn<bool>("sameFolder");

    // <tmp> stands for the test's folder; photos/ and out/ hold a file, bare/ holds none.
    QTest::newRow("both existing") << "<tmp>/photos/" << "<tmp>/out/" << "<tmp>/photos/" << "<tmp>/out/" << true
                                   << false;
    QTest::newRow("from missing") << "<tmp>/gone/" << "<tmp>/out/" << "" << "<tmp>/out/" << false << false;
    QTest::newRow("to missing") << "<tmp>/photos/" << "<tmp>/gone/" << "<tmp>/photos/" << "" << false << false;
    QTest::newRow("to folder without files") << "<tmp>/photos/" << "<tmp>/bare/" << "<tmp>/photos/" << "" << false
                                             << false;
    QTest::newRow("one never stored") << "" << "<tmp>/out/" << "" << "<tmp>/out/" << false << false;
    QTest::newRow("same folder") << "<tmp>/photos/" << "<tmp>/photos/" << "<tmp>/photos/" << "<tmp>/photos/" << true
                                 << true;
    QTest::newRow("from longer than 149 characters")
        << "<tmp>/<long>/" << "<tmp>/out/" << "" << "<tmp>/out/" << false << false;
}

void tst_frmRenamingUtility::rememberedFolders()
{
    QFETCH(QString, lastFrom);
    QFETCH(QString, lastTo);
    QFETCH(QString, fromBox);
    QFETCH(QString, toBox);
    QFETCH(bool, runEnabled);
    QFETCH(bool, sameFolder);

    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const QString longName(150, QLatin1Char('x'));
    for (const QString &sub : {QStringLiteral("photos"), QStringLiteral("out"), longName})
        QVERIFY(QDir(folders.path()).mkpath(sub) && writeFile(folders.filePath(sub + "/a.jpg"), "a"));
    QVERIFY(QDir(folders.path()).mkpath(QStringLiteral("bare")));
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("<tmp>"), folders.path()).replace(QLatin1String("<long>"), longName);
    };

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), expand(lastFrom));
    fixture.storeSetting(QStringLiteral("LastToFolder"), expand(lastTo));
    auto window = fixture.makeWindow();

    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), expand(fromBox));
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), expand(toBox));
    QCOMPARE(child<QPushButton>(*window, "cmdRunQuillet")->isEnabled(), runEnabled);
    QCOMPARE(window->runState().sameFolder, sameFolder);
    QCOMPARE(window->options().fromFolder, expand(fromBox));
    QCOMPARE(window->options().lastToFolder, expand(toBox));
    // A folder not restored is forgotten for the next start as well.
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder"), QString()), expand(fromBox));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder"), QString()), expand(toBox));
}

void tst_frmRenamingUtility::warningAcrossRestart_data()
{
    QTest::addColumn<int>("clicksOnDontShow");
    QTest::addColumn<QString>("storedShowWarning");
    QTest::addColumn<bool>("shownAtRestart");

    QTest::newRow("checked") << 1 << "False" << false;
    QTest::newRow("checked then unchecked") << 2 << "True" << true;
    QTest::newRow("left alone") << 0 << "<none>" << true;
}

void tst_frmRenamingUtility::warningAcrossRestart()
{
    QFETCH(int, clicksOnDontShow);
    QFETCH(QString, storedShowWarning);
    QFETCH(bool, shownAtRestart);

    WindowFixture fixture;
    {
        auto window = fixture.makeWindow();
        auto *dontShow = child<QCheckBox>(*window, "chbWarning");
        for (int i = 0; i < clicksOnDontShow; ++i)
            QTest::mouseClick(dontShow, Qt::LeftButton);
        QCOMPARE(fixture.stored(QStringLiteral("ShowWarning")), storedShowWarning);

        QTest::mouseClick(child<QPushButton>(*window, "cmdWarning"), Qt::LeftButton);
        QVERIFY(!child<QFrame>(*window, "fraWarning")->isVisible());
        QVERIFY(!child<QPushButton>(*window, "cmdWarning")->isEnabled());
        QVERIFY(!dontShow->isEnabled());
        // "Okay" stores nothing of its own.
        QCOMPARE(fixture.stored(QStringLiteral("ShowWarning")), storedShowWarning);
        window->close();
    }
    auto restarted = fixture.makeWindow();
    QCOMPARE(child<QFrame>(*restarted, "fraWarning")->isVisible(), shownAtRestart);
    QCOMPARE(child<QPushButton>(*restarted, "cmdWarning")->isEnabled(), shownAtRestart);
    QVERIFY(!child<QCheckBox>(*restarted, "chbWarning")->isChecked());
}

void tst_frmRenamingUtility::resetAfterChoices()
{
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    QVERIFY(writeFile(folders.filePath(QStringLiteral("a.jpg")), "a"));
    const QString folder = folders.path() + QLatin1Char('/');

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    QVERIFY(child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());

    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*window, "tbExtension"), QStringLiteral("gif"));
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilterOn"), QStringLiteral("jpg"));
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), QStringLiteral("Trip "));
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbLimitZeros"), Qt::LeftButton);
    QCOMPARE(window->options().filePrefix, QStringLiteral("Trip "));
    QVERIFY(window->options().filterOn);

    QTest::mouseClick(child<QPushButton>(*window, "cmdReset"), Qt::LeftButton);

    QVERIFY(child<QRadioButton>(*window, "optFileExtensions0")->isChecked());
    auto *extension = child<QLineEdit>(*window, "tbExtension");
    QVERIFY(!extension->isEnabled());
    QCOMPARE(extension->text(), QStringLiteral("gif"));
    QVERIFY(!child<QCheckBox>(*window, "chbFilterOn")->isChecked());
    QVERIFY(!child<QLineEdit>(*window, "tbFilterOn")->isEnabled());
    QCOMPARE(child<QLineEdit>(*window, "tbFilterOn")->text(), QString());
    QCOMPARE(child<QLineEdit>(*window, "tbFilePrefix")->text(), QString());
    QVERIFY(!child<QCheckBox>(*window, "chbDeleteAfterSuccess")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbLimitZeros")->isChecked());
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), QString());
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), QString());
    QVERIFY(!child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());
    QCOMPARE(window->focusWidget(), child<QWidget>(*window, "cmdSetFromFolder"));

    const RenameOptions &options = window->options();
    QCOMPARE(options.extensionMode, ExtensionMode::Maintain);
    QCOMPARE(options.extensionDescription, Maintain);
    QCOMPARE(options.filePrefix, QString());
    QCOMPARE(options.filterText, QString());
    QVERIFY(!options.filterOn);
    QVERIFY(!options.deleteAfterSuccess);
    QVERIFY(options.limitZeros);
    QCOMPARE(options.fromFolder, QString());
    QCOMPARE(options.lastToFolder, QString());
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder")), QStringLiteral("<none>"));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), QStringLiteral("<none>"));
}

void tst_frmRenamingUtility::extensionSentenceFollowsKeystrokes()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *extension = child<QLineEdit>(*window, "tbExtension");

    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    QVERIFY(extension->isEnabled());
    QCOMPARE(window->options().extensionMode, ExtensionMode::Replace);
    QCOMPARE(window->options().extensionDescription, Replace);

    const QStringList afterEachKey = {Replace + "g", Replace + "gi", Replace + "gif"};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(extension, QStringLiteral("gif").at(i).toLatin1());
        QCOMPARE(window->options().extensionDescription, afterEachKey.at(i));
    }
    QTest::keyClick(extension, Qt::Key_Backspace);
    QCOMPARE(window->options().extensionDescription, QString(Replace + "gi"));

    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions1"), Qt::LeftButton);
    QVERIFY(!extension->isEnabled());
    QCOMPARE(window->options().extensionMode, ExtensionMode::Remove);
    QCOMPARE(window->options().extensionDescription,
             QStringLiteral("File extensions of the renamed files will be removed."));
    QCOMPARE(extension->text(), QStringLiteral("gi"));

    // Back to Replace: the text kept in the box is in the sentence at once.
    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    QCOMPARE(window->options().extensionDescription, QString(Replace + "gi"));
}

void tst_frmRenamingUtility::extensionWrittenBackKeepsModeSentence_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("maintain") << 0 << Maintain;
    QTest::newRow("remove") << 1 << extensionDescriptionFor(ExtensionMode::Remove, QString());
    QTest::newRow("replace") << 2 << extensionDescriptionFor(ExtensionMode::Replace, QStringLiteral("png"));
}

void tst_frmRenamingUtility::extensionWrittenBackKeepsModeSentence()
{
    QFETCH(int, option);
    QFETCH(QString, sentence);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    const QByteArray name = "optFileExtensions" + QByteArray::number(option);
    QTest::mouseClick(child<QRadioButton>(*window, name.constData()), Qt::LeftButton);
    // What a run reports of its cleaned text.
    window->reported({RunEvent::Kind::ExtensionCleaned, QStringLiteral("png")});
    QCOMPARE(window->options().extensionDescription, sentence);
    QCOMPARE(child<QLineEdit>(*window, "tbExtension")->text(), QStringLiteral("png"));
}

void tst_frmRenamingUtility::optionClicksUpdateOptions()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    QTest::mouseClick(child<QCheckBox>(*window, "chbLimitZeros"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbPreventOverwrite"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    auto *filter = child<QLineEdit>(*window, "tbFilterOn");
    QVERIFY(filter->isEnabled());
    QTest::keyClicks(filter, QStringLiteral(" jpg,png"));
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), QStringLiteral(" Trip "));

    const RenameOptions &options = window->options();
    QVERIFY(!options.limitZeros);
    QVERIFY(!options.preventOverwrite);
    QVERIFY(options.deleteAfterSuccess);
    QVERIFY(options.filterOn);
    QCOMPARE(options.filterText, QStringLiteral(" jpg,png"));
    QCOMPARE(options.filePrefix, QStringLiteral(" Trip "));

    // Unticking the filter disables its box and keeps its text.
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    QVERIFY(!filter->isEnabled());
    QVERIFY(!options.filterOn);
    QCOMPARE(filter->text(), QStringLiteral(" jpg,png"));
}

void tst_frmRenamingUtility::graceNoteTimer_data()
{
    QTest::addColumn<QString>("statusBefore");
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<bool>("runningAfter");

    QTest::newRow("welcome shown/empties and stops") << Welcome << "" << false;
    QTest::newRow("empty/welcome again") << "" << Welcome << true;
    QTest::newRow("completion text/welcome")
        << "Successful Copy and Rename Completed. Congratulations" << Welcome << true;
    QTest::newRow("welcome with a blank/welcome") << Welcome + " " << Welcome << true;
}

void tst_frmRenamingUtility::graceNoteTimer()
{
    QFETCH(QString, statusBefore);
    QFETCH(QString, statusAfter);
    QFETCH(bool, runningAfter);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->setStatus(statusBefore);
    window->reported({RunEvent::Kind::ClosingReached, QString()});
    tick(window->timerGraceNote());
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), statusAfter);
    QCOMPARE(window->timerGraceNote()->isActive(), runningAfter);
}

void tst_frmRenamingUtility::closingStoresBothBoxes()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *to = child<QLineEdit>(*window, "tbToFolder");
    to->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(to, QStringLiteral(" /typed/to "));
    child<QLineEdit>(*window, "tbFromFolder")->setText(QStringLiteral("/chosen/from/"));
    // Something else wrote the store meanwhile; closing must put the boxes' texts back.
    fixture.storeSetting(QStringLiteral("LastFromFolder"), QStringLiteral("/elsewhere/"));
    fixture.storeSetting(QStringLiteral("LastToFolder"), QStringLiteral("/elsewhere/"));

    QVERIFY(window->close());
    QVERIFY(window->stopRequested());
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder")), QStringLiteral("/chosen/from/"));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), QStringLiteral("/typed/to"));
}

void tst_frmRenamingUtility::logoOpensHelpAndClosingClosesIt()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    QTest::mouseClick(child<QWidget>(*window, "imgLogo"), Qt::LeftButton);
    QPointer<frmHelpThem> help = window->helpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(help->isWindow());
    QCOMPARE(help->parentWidget(), nullptr);
    QVERIFY(window->helpWindowOpened());
    QCOMPARE(window->focusWidget(), child<QWidget>(*window, "cmdSetFromFolder"));

    // A second click brings the same window back instead of opening another.
    QTest::mouseClick(child<QWidget>(*window, "imgLogo"), Qt::LeftButton);
    QCOMPARE(window->helpWindow(), help.data());

    window->close();
    QVERIFY(!help || !help->isVisible());
}


void tst_frmRenamingUtility::warningKeepsTheKeyboard_data()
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

void tst_frmRenamingUtility::warningKeepsTheKeyboard()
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

void tst_frmRenamingUtility::helpFromTheKeyboard_data()
{
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("F1") << QStringList{"F1"};
    // The logo follows Reset, after every designed control.
    QTest::newRow("tab to the logo, space") << QStringList{"Backtab", "Space"};
    QTest::newRow("tab to the logo, return") << QStringList{"Backtab", "Return"};
}

void tst_frmRenamingUtility::helpFromTheKeyboard()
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

void tst_frmRenamingUtility::startLeavesNoOptionUnderTheKeyboard_data()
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
void tst_frmRenamingUtility::startLeavesNoOptionUnderTheKeyboard()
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

void tst_frmRenamingUtility::tabEntersTheOptionsOnTheSelectedOne_data()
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
void tst_frmRenamingUtility::tabEntersTheOptionsOnTheSelectedOne()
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

void tst_frmRenamingUtility::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");

    for (const char *key : {"Return", "Enter"}) {
        for (const char *button : {"cmdSetFromFolder", "cmdSetToFolder", "cmdRunQuillet", "cmdReset", "imgLogo"})
            QTest::addRow("%s/%s", button, key) << button << key;
    }
}

// Enter and the keypad's Enter press the button that holds the keyboard, as Space does.
void tst_frmRenamingUtility::enterPressesTheFocusedButton()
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

void tst_frmRenamingUtility::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<int>("role");

    QTest::newRow("window") << "frmRenamingUtility" << "Quillet" << int(QAccessible::Window);
    QTest::newRow("tbFromFolder") << "tbFromFolder" << "From folder" << int(QAccessible::EditableText);
    QTest::newRow("tbToFolder") << "tbToFolder" << "To folder" << int(QAccessible::EditableText);
    QTest::newRow("tbFilterOn") << "tbFilterOn" << "File types to rename" << int(QAccessible::EditableText);
    QTest::newRow("tbExtension") << "tbExtension" << "Replacement extension" << int(QAccessible::EditableText);
    QTest::newRow("tbFilePrefix") << "tbFilePrefix" << "File prefix" << int(QAccessible::EditableText);
    QTest::newRow("imgLogo") << "imgLogo" << "Help" << int(QAccessible::Button);
    QTest::newRow("help window") << "frmHelpThem" << "Help File" << int(QAccessible::Window);
}

void tst_frmRenamingUtility::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QFETCH(int, role);
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    QTest::mouseClick(child<QWidget>(*window, "imgLogo"), Qt::LeftButton);

    QObject *object = name == QLatin1String("frmRenamingUtility") ? static_cast<QObject *>(window.get())
                    : name == QLatin1String("frmHelpThem")        ? static_cast<QObject *>(window->helpWindow())
                                                                  : child<QWidget>(*window, name.toLatin1().constData());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    QCOMPARE(int(accessible->role()), role);
    window->close();
}

namespace {
QStringList reportedChildren(QWidget *window)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window);
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->object()->objectName();
    return names;
}
} // namespace

void tst_frmRenamingUtility::accessibleTree()
{
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window.get());
    QVERIFY(accessible);

    // While the panel covers the window, it is all there is, and it says what it is.
    QCOMPARE(reportedChildren(window.get()), QStringList{"fraWarning"});
    QAccessibleInterface *panel = accessible->child(0);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Warning"));
    QStringList onPanel;
    for (int i = 0; i < panel->childCount(); ++i)
        onPanel << panel->child(i)->object()->objectName();
    for (const char *name : {"tbWarning", "chbWarning", "cmdWarning"})
        QVERIFY2(onPanel.contains(QLatin1String(name)), qPrintable(onPanel.join(u' ')));
    auto *run = child<QWidget>(*window, "cmdRunQuillet");
    QAccessibleInterface *runAccessible = QAccessible::queryAccessibleInterface(run);
    QCOMPARE(accessible->indexOfChild(runAccessible), -1);
    const QPoint overRun = run->mapToGlobal(run->rect().center());
    QCOMPARE(accessible->childAt(overRun.x(), overRun.y()), panel);

    dismissWarning(*window);
    const QStringList reported = reportedChildren(window.get());
    for (const char *name : {"cmdSetFromFolder", "tbFromFolder", "cmdRunQuillet", "chbPreventOverwrite", "lblStatus",
                             "cmdReset", "imgLogo"})
        QVERIFY2(reported.contains(QLatin1String(name)), qPrintable(reported.join(u' ')));
    // Decoration and the focus ring are drawings, not controls.
    for (const QString &name : reported)
        QVERIFY2(!name.startsWith(QLatin1String("Shape1")) && name != QLatin1String("focusRing"), qPrintable(name));
    QVERIFY(accessible->indexOfChild(runAccessible) >= 0);
    QCOMPARE(accessible->childAt(overRun.x(), overRun.y()), runAccessible);
    window->close();
}

void tst_frmRenamingUtility::rightToLeftKeepsTheDesign_data()
{
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("replaceChosen");

    QTest::newRow("warning") << true << false;
    QTest::newRow("options") << false << false;
    QTest::newRow("options, Replace chosen") << false << true;
}

// Started right to left (-reverse), the window keeps its fixed design: every control where
// it was, no caption run into the box beside it.
void tst_frmRenamingUtility::rightToLeftKeepsTheDesign()
{
    QFETCH(bool, warning);
    QFETCH(bool, replaceChosen);
    const auto picture = [&](Qt::LayoutDirection direction) {
        QApplication::setLayoutDirection(direction);
        WindowFixture fixture;
        // As the program starts its windows.
        delete new frmSplash(*fixture.store, [] { return true; }, [] { return nullptr; });
        auto window = fixture.makeWindow();
        if (!warning)
            dismissWarning(*window);
        if (replaceChosen) {
            QTest::mouseClick(child<QWidget>(*window, "optFileExtensions2"), Qt::LeftButton);
            QTest::keyClicks(child<QWidget>(*window, "tbExtension"), QStringLiteral("png"));
        }
        window->timerGraceNote()->stop();
        QImage image = window->grab().toImage();
        // The warning's large "!" and its text box draw their glyphs a little differently from
        // one window to the next, whatever the direction; the text's lines must run left to
        // right as the rest.
        if (warning) {
            auto *text = child<QPlainTextEdit>(*window, "tbWarning");
            if (text->layoutDirection() != Qt::LeftToRight
                || text->document()->firstBlock().textDirection() != Qt::LeftToRight)
                return QImage();
            QPainter painter(&image);
            for (QWidget *glyphs : {static_cast<QWidget *>(text), child<QWidget>(*window, "lblWarning")})
                painter.fillRect(QRect(glyphs->mapTo(window.get(), QPoint(0, 0)), glyphs->size()), Qt::magenta);
        }
        window->close();
        return image;
    };
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    const QImage leftToRight = picture(Qt::LeftToRight);
    const QImage rightToLeft = picture(Qt::RightToLeft);
    QVERIFY(!leftToRight.isNull() && !rightToLeft.isNull());
    QCOMPARE(rightToLeft.size(), leftToRight.size());
    QVERIFY(rightToLeft == leftToRight);
}

// When the keyboard enters the warning, a screen reader hears a dialog and its whole text,
// before the button it lands on.
void tst_frmRenamingUtility::warningHeardAsADialog()
{
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    QCOMPARE(focusName(*window), QStringLiteral("cmdWarning"));
    QAccessibleInterface *okay = QAccessible::queryAccessibleInterface(window->focusWidget());
    QVERIFY(okay);
    QAccessibleInterface *panel = okay->parent();
    QVERIFY(panel);
    QCOMPARE(panel->object()->objectName(), QStringLiteral("fraWarning"));
    QCOMPARE(panel->role(), QAccessible::Dialog);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Warning"));
    const QString whole = child<QPlainTextEdit>(*window, "tbWarning")->toPlainText().simplified();
    QVERIFY(whole.endsWith(QLatin1String("Microsoft Word.")));
    QCOMPARE(panel->text(QAccessible::Description), whole);
    // The "!" is a picture of what the role says; the answers are there.
    QStringList onPanel;
    for (int i = 0; i < panel->childCount(); ++i)
        onPanel << panel->child(i)->object()->objectName();
    onPanel.sort();
    QCOMPARE(onPanel, (QStringList{"chbWarning", "cmdWarning", "tbWarning"}));
    QCOMPARE(panel->child(panel->indexOfChild(okay)), okay);
    window->close();
}

namespace {
// What a screen reader was told of the status line.
QStringList statusEvents;

void recordStatusEvent(QAccessibleEvent &event)
{
    if (!event.object() || event.object()->objectName() != QLatin1String("lblStatus"))
        return;
    if (event.type() == QAccessible::NameChanged)
        statusEvents << QStringLiteral("name: ") + event.accessibleInterface()->text(QAccessible::Name);
    else if (event.type() == QAccessible::TextUpdated)
        statusEvents << QStringLiteral("text: ") + static_cast<QAccessibleTextUpdateEvent &>(event).textInserted();
}
} // namespace

void tst_frmRenamingUtility::statusLineAnnounced()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    statusEvents.clear();
    window->listenAsScreenReader(recordStatusEvent);

    window->setStatus(QStringLiteral("Successful Rename Completed"));
    window->setStatus(statustext::errorEnding());
    tick(window->timerGraceNote());
    tick(window->timerGraceNote());

    QCOMPARE(statusEvents,
             (QStringList{"name: Successful Rename Completed", "text: Successful Rename Completed",
                          "name: Possible Error. Please check your results and run again if neccessary.",
                          "text: Possible Error. Please check your results and run again if neccessary.",
                          "name: " + Welcome, "text: " + Welcome, "name: ", "text: "}));
    window->close();
}

void tst_frmRenamingUtility::folderBoxesDescribedApartAfterHover()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *from = child<QLineEdit>(*window, "tbFromFolder");
    auto *to = child<QLineEdit>(*window, "tbToFolder");
    QTest::mouseMove(from);
    QTest::mouseMove(to);
    QCOMPARE(from->toolTip(), to->toolTip());

    const QString fromDescription = QAccessible::queryAccessibleInterface(from)->text(QAccessible::Description);
    const QString toDescription = QAccessible::queryAccessibleInterface(to)->text(QAccessible::Description);
    QVERIFY(!fromDescription.isEmpty());
    QVERIFY(fromDescription != toDescription);

    // The prefix label names its box.
    QCOMPARE(child<QLabel>(*window, "Label1_1")->buddy(), child<QWidget>(*window, "tbFilePrefix"));
    const auto labels = QAccessible::queryAccessibleInterface(child<QWidget>(*window, "tbFilePrefix"))
                            ->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("File Prefix To Use :"));
}

void tst_frmRenamingUtility::captionsFitDesignedBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("chbFilterOn") << "chbFilterOn" << QRect(8, 69, 145, 13);
    QTest::newRow("optFileExtensions0") << "optFileExtensions0" << QRect(16, 91, 169, 17);
    QTest::newRow("optFileExtensions1") << "optFileExtensions1" << QRect(16, 108, 169, 17);
    QTest::newRow("optFileExtensions2") << "optFileExtensions2" << QRect(16, 125, 177, 17);
    QTest::newRow("Label1_1") << "Label1_1" << QRect(296, 72, 97, 17);
    QTest::newRow("chbLimitZeros") << "chbLimitZeros" << QRect(296, 96, 169, 17);
    QTest::newRow("chbPreventOverwrite") << "chbPreventOverwrite" << QRect(296, 111, 169, 17);
    QTest::newRow("chbDeleteAfterSuccess") << "chbDeleteAfterSuccess" << QRect(296, 127, 169, 17);
    QTest::newRow("chbWarning") << "chbWarning" << QRect(8, 144, 177, 17);
}

void tst_frmRenamingUtility::captionsFitDesignedBoxes()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    if (!windowlook::designFaceInstalled())
        QSKIP("Liberation Sans (fonts-liberation) is not installed");
    // Whatever the desktop's own font.
    const QFont programFont = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QApplication::setFont(programFont);

    QWidget *control = child<QWidget>(*window, name.toLatin1().constData());
    QCOMPARE(control->fontInfo().family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(control->geometry(), geometry);
    // Painted whole: the style leaves the caption room for every letter.
    const auto *button = qobject_cast<QAbstractButton *>(control);
    const QString caption = button ? button->text() : qobject_cast<QLabel *>(control)->text();
    QStyleOptionButton option;
    option.initFrom(control);
    option.rect = control->rect();
    const QRect room = !button ? control->contentsRect()
                     : control->style()->subElementRect(qobject_cast<const QRadioButton *>(button)
                                                            ? QStyle::SE_RadioButtonContents
                                                            : QStyle::SE_CheckBoxContents,
                                                        &option, control);
    QVERIFY2(control->fontMetrics().horizontalAdvance(caption) <= room.width(), qPrintable(caption));
}

void tst_frmRenamingUtility::wholeWarningWithoutScrolling()
{
    if (!windowlook::designFaceInstalled())
        QSKIP("Liberation Sans (fonts-liberation) is not installed");
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *text = child<QPlainTextEdit>(*window, "tbWarning");
    QVERIFY(!text->verticalScrollBar()->isVisible());
    QVERIFY(!text->horizontalScrollBar()->isVisible());
    // No line is broken, and the last one with text ends inside the box.
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
        QCOMPARE(block.layout()->lineCount(), 1);
    const QTextBlock last = text->document()->findBlockByNumber(6);
    QCOMPARE(last.text().left(14), QStringLiteral("try to rename "));
    const QTextCursor atEnd(last);
    QTextCursor end = atEnd;
    end.movePosition(QTextCursor::EndOfBlock);
    QVERIFY(text->cursorRect(end).bottom() < text->viewport()->height());
    QVERIFY(text->cursorRect(end).right() < text->viewport()->width());
}

void tst_frmRenamingUtility::textBoxesTakeLongTexts_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"tbFromFolder", "tbToFolder", "tbFilterOn", "tbExtension", "tbFilePrefix"})
        QTest::newRow(name) << name;
}

void tst_frmRenamingUtility::textBoxesTakeLongTexts()
{
    QFETCH(QString, name);
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    auto *box = child<QLineEdit>(*window, name.toLatin1().constData());
    box->setEnabled(true);
    // Past Qt's default limit of 32,767 characters, as a paste would bring it.
    box->clear();
    box->insert(QString(40000, QLatin1Char('a')));
    QCOMPARE(box->text().size(), 40000);
}

QTEST_MAIN(tst_frmRenamingUtility)
#include "tst_frmrenamingutility.moc"
