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

namespace {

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
void chooseFolders(frmRenamingUtility &window, std::optional<QString> &dialogAnswer, const QString &from,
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
void clickUndoInTheMenu(frmRenamingUtility &window)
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

} // namespace

class tst_MainWindowRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void completeRun_data();
    void completeRun();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void refusalIsARealOkBox();
    void detailsReadByKeyboard();
    void originalsNoTrashTakesEndInError();
    void errorCauseBesideTheStatusLine_data();
    void errorCauseBesideTheStatusLine();
    void typedFromFolderThatListsNothing_data();
    void typedFromFolderThatListsNothing();
    void typedRelativeToFolder();
    void endingSpokenAsANotification_data();
    void endingSpokenAsANotification();
    void windowRunIsJournaledAndUndone();
    void undoFromTheWindow_data();
    void undoFromTheWindow();
    void undoWithNothingToTakeBack();
    void undoNamesOriginalsReplacedFilesAndCopiesApart_data();
    void undoNamesOriginalsReplacedFilesAndCopiesApart();
    void undoMenuByTheMenuKey_data();
    void undoMenuByTheMenuKey();
    void windowRefusesARunWhileAnotherHoldsTheLock();
    void windowUndoHoldsTheLock_data();
    void windowUndoHoldsTheLock();
    void windowUndoRefusesAJournalItCannotTrust_data();
    void windowUndoRefusesAJournalItCannotTrust();
    void untitledBox();
    void secondClickAndEditsDuringRun();
    void closingDuringRun();
    void sameFolderCaseVariants_data();
    void sameFolderCaseVariants();
    void renameInPlaceGivesFreedNames();

private:
    TestHome m_home;
};

void tst_MainWindowRun::completeRun_data()
{
    QTest::addColumn<MessageButton>("clearAnswer");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("clear settings/yes") << MessageButton::Yes << true;
    QTest::newRow("clear settings/no") << MessageButton::No << false;
}

void tst_MainWindowRun::completeRun()
{
    QFETCH(MessageButton, clearAnswer);
    QFETCH(bool, cleared);

    const RunFolders folders;
    QVERIFY(folders.root.isValid());
    const QString from = folders.from.chopped(1);
    const QString to = folders.to.chopped(1);
    QVERIFY(writeFile(from + "/a.jpg", "AAA"));
    QVERIFY(writeFile(from + "/b.JPG", "BBB"));
    QVERIFY(writeFile(from + "/c.txt", "CCC"));
    QVERIFY(writeFile(to + "/Trip 01.png", "OLD"));

    WindowFixture fixture;
    std::optional<QString> dialogAnswer;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, clearAnswer};
    auto window = fixture.makeWindow([&](const FolderDialogRequest &) { return dialogAnswer; }, boxes.fn());
    dismissWarning(*window);
    // The status line is repainted at the run's turns only, yet every box finds it up to date.
    QStringList statusAtBoxes;
    boxes.onAsk = [&](const MessageBoxRequest &) { statusAtBoxes << child<QLabel>(*window, "lblStatus")->text(); };

    chooseFolders(*window, dialogAnswer, from, to);
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilterOn"), QStringLiteral("jpg"));
    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*window, "tbExtension"), QStringLiteral(".png"));
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), QStringLiteral("Trip "));
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    auto *run = child<QPushButton>(*window, "cmdRunQuillet");
    QVERIFY(run->isEnabled());

    QTest::mouseClick(run, Qt::LeftButton);

    QCOMPARE(boxes.asked.size(), 2);
    const MessageBoxRequest &review = boxes.asked.at(0);
    QCOMPARE(review.title, QStringLiteral("Review before proceeding ..."));
    QCOMPARE(review.buttons, MessageButtons::OkCancel);
    QCOMPARE(review.defaultButton, MessageButton::Ok);
    QCOMPARE(review.icon, MessageIcon::Question);
    QCOMPARE(review.text,
             QString("The files to be copied and renamed are from the folder:\r\n" + from +
                     "/\r\n\r\nThe renamed files will be placed in the folder:\r\n" + to +
                     "/\r\n\r\nOnly files of type(s) : jpg will be renamed\r\n\r\n"
                     "File extensions of the renamed files will be changed to: png\r\n\r\n"
                     "The renamed file's names will be pre-fixed with the string:\r\nTrip \r\n\r\n"
                     "The files in your target folder will not be overwritten by accident\r\n\r\n"
                     "Original files will be deleted after renamed copies are created\r\n"
                     "The number of zeros in the generated names will be limited to reflect the current number of "
                     "files being renamed."));
    QCOMPARE(boxes.asked.at(1).text, QStringLiteral("Clear current settings?"));
    QCOMPARE(boxes.asked.at(1).title, QStringLiteral("Clear settings ?"));
    QCOMPARE(boxes.asked.at(1).defaultButton, MessageButton::No);
    QCOMPARE(statusAtBoxes, QStringList({QStringLiteral("Preflight Check ..."), statustext::copyDone()}));

    // The cleaned extension went back into its box.
    QCOMPARE(child<QLineEdit>(*window, "tbExtension")->text(), QStringLiteral("png"));
    QCOMPARE(folderEntries(to), QStringList({"Trip 01.png", "Trip 02.png", "Trip 03.png"}));
    QCOMPARE(readFile(to + "/Trip 01.png"), QByteArray("OLD"));
    QCOMPARE(readFile(to + "/Trip 02.png"), QByteArray("AAA"));
    QCOMPARE(readFile(to + "/Trip 03.png"), QByteArray("BBB"));
    QCOMPARE(folderEntries(from), QStringList({"c.txt"}));
    const QString trash = m_home.trash() + QStringLiteral("/files/");
    QCOMPARE(readFile(trash + "a.jpg"), QByteArray("AAA"));
    QCOMPARE(readFile(trash + "b.JPG"), QByteArray("BBB"));

    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(),
             statustext::copyDone());
    QVERIFY(window->timerGraceNote()->isActive());
    QVERIFY(!window->running());
    QCOMPARE(window->runState().sequenceNumber, 0);

    const QString fromBox = cleared ? QString() : from + "/";
    const QString toBox = cleared ? QString() : to + "/";
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), fromBox);
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), toBox);
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder"), QString()), fromBox);
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder"), QString()), toBox);
    QCOMPARE(window->options().fromFolder.isEmpty(), cleared);
    QCOMPARE(window->options().lastFromFolder.isEmpty(), cleared);
    QCOMPARE(window->options().toFolder.isEmpty(), cleared);
    QCOMPARE(window->options().lastToFolder.isEmpty(), cleared);
    // The cleaned filter went back into its box and, through its change handler, the options.
    QCOMPARE(child<QLineEdit>(*window, "tbFilterOn")->text(), cleared ? QString() : QStringLiteral("jpg"));
    QCOMPARE(window->options().filterText, cleared ? QString() : QStringLiteral("jpg"));
    if (!cleared)
        QVERIFY(run->isEnabled());
    QCOMPARE(child<QRadioButton>(*window, "optFileExtensions0")->isChecked(), cleared);
    QCOMPARE(child<QCheckBox>(*window, "chbDeleteAfterSuccess")->isChecked(), !cleared);
    QCOMPARE(child<QLineEdit>(*window, "tbFilePrefix")->text(), cleared ? QString() : QStringLiteral("Trip "));
    QCOMPARE(window->options().filePrefix, cleared ? QString() : QStringLiteral("Trip "));
}

void tst_MainWindowRun::realMessageBoxes_data()
{
    QTest::addColumn<bool>("reviewOk");
    QTest::addColumn<bool>("clearYes");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("status");

    QTest::newRow("ok, then escape means no") << true << false << QStringList{"01.txt", "x.txt"}
                                              << "Successful Rename Completed. Congratulations";
    QTest::newRow("escape means cancel, then yes") << false << true << QStringList{"x.txt"} << "";
}

void tst_MainWindowRun::realMessageBoxes()
{
    QFETCH(bool, reviewOk);
    QFETCH(bool, clearYes);
    QFETCH(QStringList, files);
    QFETCH(QString, status);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(writeFile(work.filePath(QStringLiteral("x.txt")), "X"));
    const QString folder = work.path() + "/";

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    bool reviewSeen = false;
    bool clearSeen = false;
    answerNextMessageBox([&](QMessageBox *box) {
        reviewSeen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Review before proceeding ..."));
        QVERIFY(box->text().startsWith(QString("The files to be renamed are from the folder:\r\n" + folder)));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
        QCOMPARE(box->icon(), QMessageBox::Question);
        // The plan waits behind Qt's own details button, folded away until asked for.
        QCOMPARE(box->detailedText(), QString::fromUtf8("x.txt → 01.txt"));
        QAbstractButton *details = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                details = button;
        }
        QVERIFY(details);
        auto *planView = box->findChild<QTextEdit *>();
        QVERIFY(planView && !planView->isVisible());
        QTest::mouseClick(details, Qt::LeftButton);
        QVERIFY(planView->isVisible());
        QCOMPARE(planView->toPlainText(), QString::fromUtf8("x.txt → 01.txt"));
        QCOMPARE(QAccessible::queryAccessibleInterface(planView)->text(QAccessible::Name), QStringLiteral("Details"));

        answerNextMessageBox([&](QMessageBox *question) {
            clearSeen = true;
            QCOMPARE(question->windowTitle(), QStringLiteral("Clear settings ?"));
            QCOMPARE(question->text(), QStringLiteral("Clear current settings?"));
            QCOMPARE(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
            QCOMPARE(question->icon(), QMessageBox::NoIcon);
            // The short question must not leave the title cut by the window manager.
            QFont titleFont = question->font();
            titleFont.setBold(true);
            QVERIFY(question->width() >= QFontMetrics(titleFont).horizontalAdvance(question->windowTitle()) + 100);
            if (clearYes)
                QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
            else
                QTest::keyClick(question, Qt::Key_Escape);
        });
        if (reviewOk)
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QVERIFY(reviewSeen);
    QVERIFY(clearSeen);
    QCOMPARE(folderEntries(work.path()), files);
    QCOMPARE(readFile(work.filePath(QStringLiteral("x.txt"))), QByteArray("X"));
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), status);
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder"), QString()), clearYes ? QString() : folder);
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder"), QString()), clearYes ? QString() : folder);
}

// The plan behind "Show Details..." is longer than its view: Tab reaches it and the keys
// scroll it, as they scroll any text, and change none of it.
void tst_MainWindowRun::detailsReadByKeyboard()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    for (int i = 0; i < 30; ++i)
        QVERIFY(writeFile(work.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), "X"));
    const QString folder = work.path() + "/";

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    bool reviewSeen = false;
    answerNextMessageBox([&](QMessageBox *box) {
        reviewSeen = true;
        // Cancelled, and the settings kept at the question that follows.
        const auto cancel = qScopeGuard([box] {
            answerNextMessageBox([](QMessageBox *question) { question->button(QMessageBox::No)->click(); });
            box->button(QMessageBox::Cancel)->click();
        });
        auto *planView = box->findChild<QTextEdit *>();
        QVERIFY(planView);
        const QString plan = planView->toPlainText();
        // To the details button by Tab, and Space on it.
        QAbstractButton *details = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                details = button;
        }
        QVERIFY(details);
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        for (int presses = 0; presses < 8 && box->focusWidget() != details; ++presses)
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        QCOMPARE(box->focusWidget(), details);
        QTest::keyClick(details, Qt::Key_Space);
        QVERIFY(planView->isVisible());
        for (int presses = 0; presses < 8 && box->focusWidget() != planView; ++presses)
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        QCOMPARE(box->focusWidget(), planView);

        QScrollBar *bar = planView->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(planView, Qt::Key_PageDown);
        const int paged = bar->value();
        QVERIFY(paged > 0);
        QTest::keyClick(planView, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(bar->value() > paged);
        QVERIFY(planView->textCursor().atEnd());
        QTest::keyClick(planView, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(planView, QStringLiteral("zq"));
        QTest::keyClick(planView, Qt::Key_Delete);
        QCOMPARE(planView->toPlainText(), plan);
        // Tab goes on from the view, rather than into its text.
        QTest::keyClick(planView, Qt::Key_Tab);
        QVERIFY(box->focusWidget() != planView);
    });
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QVERIFY(reviewSeen);
    QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("photo00.jpg"))));
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("01.jpg"))));
}

void tst_MainWindowRun::endingSpokenAsANotification_data()
{
    QTest::addColumn<QString>("fromFolder"); // under the work folder
    QTest::addColumn<QString>("toFolder");
    QTest::addColumn<MessageButton>("reviewAnswer");
    QTest::addColumn<QString>("spoken"); // {work} stands for the work folder; empty: nothing
    QTest::addColumn<int>("graceTicks"); // while the closing question is up

    QTest::newRow("copied") << "card/" << "album/" << MessageButton::Ok << statustext::copyDone() << 0;
    // The status line has gone back to the welcome text, and then to nothing.
    QTest::newRow("copied, closing question answered late")
        << "card/" << "album/" << MessageButton::Ok << statustext::copyDone() << 2;
    QTest::newRow("renamed in place") << "card/" << "card/" << MessageButton::Ok << statustext::renameDone() << 0;
    QTest::newRow("missing From folder, with its cause")
        << "missing/" << "album/" << MessageButton::Ok
        << statustext::errorEnding() + " The From folder {work}/missing/ does not exist." << 0;
    QTest::newRow("cancelled at the review") << "card/" << "album/" << MessageButton::Cancel << "" << 0;
}

// The status line's ending is the run's answer; a screen reader hears it as a notification
// once the run is over, while the window shows what it showed.
void tst_MainWindowRun::endingSpokenAsANotification()
{
    QFETCH(QString, fromFolder);
    QFETCH(QString, toFolder);
    QFETCH(MessageButton, reviewAnswer);
    QFETCH(QString, spoken);
    QFETCH(int, graceTicks);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("card"))));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("album"))));
    QVERIFY(writeFile(work.filePath(QStringLiteral("card/a.jpg")), "AAA"));
    spoken.replace(QStringLiteral("{work}"), work.path());

    WindowFixture fixture;
    ScriptedBoxes boxes;
    boxes.answers = {reviewAnswer, MessageButton::No};
    auto window = fixture.makeWindow({}, boxes.fn());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    dismissWarning(*window);
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), work.path() + u'/' + fromFolder));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbToFolder"), work.path() + u'/' + toFolder));

    // What a screen reader would hear of a notification that appears, as it appears.
    QStringList notices;
    window->listenAsScreenReader([&notices](QAccessibleEvent &event) {
        if (event.type() != QAccessible::ObjectShow)
            return;
        QAccessibleInterface *shown = event.accessibleInterface();
        if (shown && shown->role() == QAccessible::Notification && !shown->state().invisible)
            notices << shown->text(QAccessible::Name);
    });
    auto *status = child<QLabel>(*window, "lblStatus");
    boxes.onAsk = [&](const MessageBoxRequest &request) {
        if (request.text != QLatin1String("Clear current settings?"))
            return;
        for (int i = 0; i < graceTicks; ++i)
            tick(window->timerGraceNote());
    };
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCoreApplication::processEvents();

    QCOMPARE(notices, spoken.isEmpty() ? QStringList() : QStringList{spoken});
    // The window's own texts are the run's, whatever was spoken.
    if (!spoken.isEmpty() && graceTicks == 0)
        QVERIFY(spoken.startsWith(status->text()));
    if (graceTicks == 2)
        QCOMPARE(status->text(), QString());
    // The notice takes no room of the window's own.
    auto *notice = window->findChild<QWidget *>(QStringLiteral("spokenNotice"));
    QVERIFY(notice);
    QVERIFY(notice->width() <= 1 && notice->height() <= 1);
    QCOMPARE(notice->focusPolicy(), Qt::NoFocus);

    // The next run withdraws it, and speaks its own ending.
    notices.clear();
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), work.filePath(QStringLiteral("card/"))));
    boxes.answers = {MessageButton::Cancel};
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QVERIFY(notices.isEmpty());
    QVERIFY(notice->isHidden());
}

void tst_MainWindowRun::windowRunIsJournaledAndUndone()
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

// Copies made and originals left beside them, for no trash took them: the error ending, not
// the success text, and no question after it.
void tst_MainWindowRun::originalsNoTrashTakesEndInError()
{
    const RunFolders folders;
    QVERIFY(folders.root.isValid());
    const QString from = folders.from.chopped(1);
    const QString to = folders.to.chopped(1);
    QVERIFY(writeFile(from + "/a.jpg", "AAA"));
    const BlockedTrash blocked(m_home);
    QVERIFY(blocked.isValid());

    WindowFixture fixture;
    std::optional<QString> dialogAnswer;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    auto window = fixture.makeWindow([&](const FolderDialogRequest &) { return dialogAnswer; }, boxes.fn());
    dismissWarning(*window);
    chooseFolders(*window, dialogAnswer, from, to);
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QCOMPARE(boxes.asked.size(), 1);
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(),
             statustext::errorEnding());
    QVERIFY(!window->running());
    const QStringList copies = folderEntries(to);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readFile(to + "/" + copies.front()), QByteArray("AAA"));
    QCOMPARE(readFile(from + "/a.jpg"), QByteArray("AAA"));
}

void tst_MainWindowRun::undoFromTheWindow_data()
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

void tst_MainWindowRun::undoFromTheWindow()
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
            QCOMPARE(menu->actions().size(), 1);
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

void tst_MainWindowRun::undoNamesOriginalsReplacedFilesAndCopiesApart_data()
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
void tst_MainWindowRun::undoNamesOriginalsReplacedFilesAndCopiesApart()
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

void tst_MainWindowRun::undoMenuByTheMenuKey_data()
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
void tst_MainWindowRun::undoMenuByTheMenuKey()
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
    QCOMPARE(accessible->childCount(), 1);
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

void tst_MainWindowRun::undoWithNothingToTakeBack()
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

void tst_MainWindowRun::windowRefusesARunWhileAnotherHoldsTheLock()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(writeFile(work.filePath(QStringLiteral("a.txt")), "A"));
    const QString folder = work.path() + "/";
    const QString state = work.filePath(QStringLiteral("state"));
    const RunLock other(state);
    QCOMPARE(other.state(), RunLock::State::Held);

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    RunJournal journal(state);
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);
    dismissWarning(*window);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QCOMPARE(boxes.asked.size(), 1);
    QVERIFY(boxes.asked.first().text.contains(QStringLiteral("another run is in progress")));
    QCOMPARE(boxes.asked.first().buttons, MessageButtons::Ok);
    QCOMPARE(folderEntries(work.path()), QStringList({"a.txt", "state"}));
}

void tst_MainWindowRun::windowUndoHoldsTheLock_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("why"); // {lock} stands for the lock's path; none when the undo goes ahead
    QTest::newRow("free") << "free" << QString();
    QTest::newRow("held by another process") << "held" << "another run is in progress. Try again once it has ended.";
    QTest::newRow("a folder") << "folder"
                              << "the lock that lets one run at a time cannot be held: {lock} is a folder.";
    QTest::newRow("a fifo") << "fifo"
                            << "the lock that lets one run at a time cannot be held: {lock} is not a regular file.";
    QTest::newRow("a dangling link")
        << "dangling link" << "the lock that lets one run at a time cannot be held: {lock} is a symbolic link.";
}

// The window's undo holds the run lock from its question to its ending, so that no terminal
// run writes the journal it reads and no other undo takes back the same steps; while another
// holds the lock, or it cannot be held, one box says why and nothing changes.
void tst_MainWindowRun::windowUndoHoldsTheLock()
{
    QFETCH(QString, lock);
    QFETCH(QString, why);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString state = work.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(state));
    QVERIFY(writeFile(work.filePath(QStringLiteral("a.txt")), "A"));
    QVERIFY(writeFile(work.filePath(QStringLiteral("b.txt")), "B"));
    const QString folder = work.path() + "/";
    const QString dangling = work.filePath(QStringLiteral("nowhere"));
    why.replace(QStringLiteral("{lock}"), state + QStringLiteral("/run.lock"));

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    RunJournal journal(state);
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    dismissWarning(*window);
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCOMPARE(folderEntries(work.path()), QStringList({"01.txt", "02.txt", "state"}));
    const QByteArray journalBefore = readFile(journal.filePath());
    const QStringList trashBefore = folderEntries(homeTrashFolder() + QStringLiteral("/files"));
    QVERIFY(trashBefore.contains(QStringLiteral("a.txt")));

    boxes.asked.clear();
    boxes.answers = {MessageButton::Yes, MessageButton::Ok};
    // What a terminal run would find at each box.
    QList<RunLock::State> lockAtBoxes;
    boxes.onAsk = [&](const MessageBoxRequest &) { lockAtBoxes << RunLock(state).state(); };
    {
        const RunLockState other(QFile::encodeName(state), lock, QFile::encodeName(dangling));
        QVERIFY(other.isValid());
        clickUndoInTheMenu(*window);
    }

    if (why.isEmpty()) {
        QCOMPARE(boxes.asked.size(), 2);
        QVERIFY2(boxes.asked.at(1).text.startsWith(QStringLiteral("The last run is undone: ")),
                 qPrintable(boxes.asked.at(1).text));
        QCOMPARE(lockAtBoxes, QList<RunLock::State>({RunLock::State::Busy, RunLock::State::Busy}));
        QCOMPARE(folderEntries(work.path()), QStringList({"a.txt", "b.txt", "state"}));
        QCOMPARE(RunLock(state).state(), RunLock::State::Held);
        return;
    }
    QCOMPARE(boxes.asked.size(), 1);
    const MessageBoxRequest &box = boxes.asked.first();
    QCOMPARE(box.title, QStringLiteral("Undo Last Run"));
    QCOMPARE(box.text, QStringLiteral("Nothing was undone: ") + why);
    QCOMPARE(box.buttons, MessageButtons::Ok);
    QCOMPARE(folderEntries(work.path()), QStringList({"01.txt", "02.txt", "state"}));
    QCOMPARE(readFile(work.filePath(QStringLiteral("01.txt"))), QByteArray("A"));
    QCOMPARE(folderEntries(homeTrashFolder() + QStringLiteral("/files")), trashBefore);
    QCOMPARE(readFile(journal.filePath()), journalBefore);
    QVERIFY(!QFileInfo::exists(dangling));
}

void tst_MainWindowRun::windowUndoRefusesAJournalItCannotTrust_data()
{
    QTest::addColumn<QByteArray>("journalText"); // written as the journal, or empty for the run's own
    QTest::addColumn<bool>("openToOthers");
    QTest::addColumn<QString>("why"); // {journal} stands for its path
    QTest::newRow("others can write it") << QByteArray() << true
                                         << "{journal} or its folder can be written by other users";
    QTest::newRow("another version's") << QByteArray("quillet-journal 9\nfrom 1:/\n") << false
                                       << "{journal} was written by another version of Quillet, which this one "
                                          "cannot read";
    QTest::newRow("cut short before its folders") << QByteArray("quillet-journal 2\nfrom 3:/a") << false
                                                  << "{journal} is cut short before it names the run's folders";
}

// A journal the undo cannot trust is neither taken back nor marked as undone, and the box says
// why, as the terminal does.
void tst_MainWindowRun::windowUndoRefusesAJournalItCannotTrust()
{
    QFETCH(QByteArray, journalText);
    QFETCH(bool, openToOthers);
    QFETCH(QString, why);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString state = work.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(state));
    QVERIFY(writeFile(work.filePath(QStringLiteral("a.txt")), "A"));
    const QString folder = work.path() + "/";

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    RunJournal journal(state);
    auto window = fixture.makeWindow({}, boxes.fn(), &journal);
    dismissWarning(*window);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCOMPARE(folderEntries(work.path()), QStringList({"01.txt", "a.txt", "state"}));
    const QByteArray path = QFile::encodeName(journal.filePath());
    if (!journalText.isEmpty())
        QVERIFY(::unlink(path.constData()) == 0 && writeFile(path, journalText, 0600));
    if (openToOthers)
        QVERIFY(::chmod(path.constData(), 0666) == 0);
    const QByteArray before = readFile(journal.filePath());
    why.replace(QStringLiteral("{journal}"), journal.filePath());

    boxes.asked.clear();
    boxes.answers = {MessageButton::Yes, MessageButton::Ok};
    clickUndoInTheMenu(*window);

    QCOMPARE(boxes.asked.size(), 1);
    QCOMPARE(boxes.asked.first().title, QStringLiteral("Undo Last Run"));
    QCOMPARE(boxes.asked.first().text, QStringLiteral("Nothing was undone: ") + why + u'.');
    QCOMPARE(boxes.asked.first().buttons, MessageButtons::Ok);
    QCOMPARE(folderEntries(work.path()), QStringList({"01.txt", "a.txt", "state"}));
    QCOMPARE(readFile(journal.filePath()), before);
}

void tst_MainWindowRun::refusalIsARealOkBox()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("empty"))));
    const QString empty = work.filePath(QStringLiteral("empty/"));

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), empty));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbToFolder"), empty));

    bool seen = false;
    answerNextMessageBox([&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Quillet"));
        QCOMPARE(box->text(), QString("There are no files in " + empty));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QVERIFY(seen);
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(),
             statustext::errorEnding());
}

void tst_MainWindowRun::errorCauseBesideTheStatusLine_data()
{
    QTest::addColumn<QString>("fromFolder"); // under the work folder
    QTest::addColumn<bool>("preventOverwrite");
    QTest::addColumn<QString>("cause");      // {work} stands for the work folder
    QTest::newRow("missing From folder") << "missing/" << true << "the From folder {work}/missing/ does not exist";
    QTest::newRow("new name its own, in place") << "card/" << false << "01.jpg: its new name is its own";
}

void tst_MainWindowRun::errorCauseBesideTheStatusLine()
{
    QFETCH(QString, fromFolder);
    QFETCH(bool, preventOverwrite);
    QFETCH(QString, cause);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("card"))));
    QVERIFY(writeFile(work.filePath(QStringLiteral("card/01.jpg")), "AAA"));
    const QString from = work.path() + u'/' + fromFolder;
    cause.replace(QStringLiteral("{work}"), work.path());

    WindowFixture fixture;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    auto window = fixture.makeWindow({}, boxes.fn());
    dismissWarning(*window);
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), from));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbToFolder"), from));
    if (!preventOverwrite)
        QTest::mouseClick(child<QCheckBox>(*window, "chbPreventOverwrite"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    // The status line's own text stays; the cause is told beside it.
    auto *status = child<QLabel>(*window, "lblStatus");
    QCOMPARE(status->text(), statustext::errorEnding());
    QCOMPARE(status->toolTip(), cause);
    QCOMPARE(status->accessibleDescription(), cause);
    QCOMPARE(readFile(work.filePath(QStringLiteral("card/01.jpg"))), QByteArray("AAA"));

    // The next run that ends well leaves no cause behind.
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("album"))));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), work.filePath(QStringLiteral("card/"))));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbToFolder"), work.filePath(QStringLiteral("album/"))));
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCOMPARE(status->toolTip(), QString());
    QCOMPARE(status->accessibleDescription(), QString());
}

void tst_MainWindowRun::typedFromFolderThatListsNothing_data()
{
    QTest::addColumn<QString>("typed"); // {work} stands for the work folder, the test's working folder
    QTest::addColumn<QString>("cause"); // empty: the box says all there is to say

    // The work folder holds card/a.jpg and an empty folder; the window's working folder is
    // the work folder, so that a relative text would find card/ if it were taken from there.
    QTest::newRow("missing folder") << "{work}/missing" << "the From folder {work}/missing does not exist";
    QTest::newRow("missing folder, relative")
        << "missing" << "the From folder missing is not a whole path (starting at / or ~)";
    QTest::newRow("folder there, relative")
        << "card" << "the From folder card is not a whole path (starting at / or ~)";
    QTest::newRow("folder there, relative with ./")
        << "./card/" << "the From folder ./card/ is not a whole path (starting at / or ~)";
    QTest::newRow("a file for the folder") << "{work}/card/a.jpg" << "{work}/card/a.jpg is not a folder";
    QTest::newRow("unreadable folder") << "{work}/locked/" << "the From folder {work}/locked/ cannot be read";
    QTest::newRow("empty folder") << "{work}/empty/" << "";
}

// A From folder typed into its box that gives the run no file ends as the window's refusal
// does, and the cause is told beside the status line and spoken after the ending.
void tst_MainWindowRun::typedFromFolderThatListsNothing()
{
    QFETCH(QString, typed);
    QFETCH(QString, cause);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("card"))));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("empty"))));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("album"))));
    QVERIFY(writeFile(work.filePath(QStringLiteral("card/a.jpg")), "AAA"));
    if (typed.contains(QLatin1String("locked"))) {
        if (::geteuid() == 0)
            QSKIP("root reads every folder, so none is unreadable");
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("locked"))));
        QVERIFY(writeFile(work.filePath(QStringLiteral("locked/b.jpg")), "BBB"));
        QVERIFY(QFile::setPermissions(work.filePath(QStringLiteral("locked")), QFileDevice::WriteOwner));
    }
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(work.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    typed.replace(QStringLiteral("{work}"), work.path());
    cause.replace(QStringLiteral("{work}"), work.path());

    WindowFixture fixture;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    auto window = fixture.makeWindow({}, boxes.fn());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    dismissWarning(*window);
    QStringList notices;
    window->listenAsScreenReader([&notices](QAccessibleEvent &event) {
        QAccessibleInterface *shown = event.accessibleInterface();
        if (event.type() == QAccessible::ObjectShow && shown && shown->role() == QAccessible::Notification)
            notices << shown->text(QAccessible::Name);
    });
    // Both folders chosen once, which lets the run start; then the From folder typed over.
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), work.filePath(QStringLiteral("card/"))));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbToFolder"), work.filePath(QStringLiteral("album/"))));
    auto *from = child<QLineEdit>(*window, "tbFromFolder");
    from->setFocus(Qt::TabFocusReason);
    QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(from, typed);
    QCOMPARE(from->text(), typed);
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
    QCoreApplication::processEvents();

    // The design's box and ending, word for word; nothing reviewed.
    QCOMPARE(boxes.asked.size(), 1);
    QCOMPARE(boxes.asked.first().text, "There are no files in " + typed);
    auto *status = child<QLabel>(*window, "lblStatus");
    QCOMPARE(status->text(), statustext::errorEnding());
    QCOMPARE(status->toolTip(), cause);
    QCOMPARE(status->accessibleDescription(), cause);
    const QString spoken = cause.isEmpty()
        ? statustext::errorEnding()
        : statustext::errorEnding() + u' ' + cause.at(0).toUpper() + cause.mid(1) + u'.';
    QCOMPARE(notices, QStringList{spoken});
    QCOMPARE(folderEntries(work.filePath(QStringLiteral("album"))), QStringList());
    QCOMPARE(folderEntries(work.filePath(QStringLiteral("card"))), QStringList{"a.jpg"});
}

// A relative To text is no folder either: the review says the run will stop, and it does,
// before anything is written where the working folder would have put the copies.
void tst_MainWindowRun::typedRelativeToFolder()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("card"))));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("album"))));
    QVERIFY(writeFile(work.filePath(QStringLiteral("card/a.jpg")), "AAA"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString cause = QStringLiteral("the To folder album is not a whole path (starting at / or ~)");

    WindowFixture fixture;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    auto window = fixture.makeWindow({}, boxes.fn());
    dismissWarning(*window);
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbFromFolder"), work.filePath(QStringLiteral("card/"))));
    QVERIFY(dropOn(child<QLineEdit>(*window, "tbToFolder"), work.filePath(QStringLiteral("album/"))));
    auto *to = child<QLineEdit>(*window, "tbToFolder");
    to->setFocus(Qt::TabFocusReason);
    QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(to, QStringLiteral("album"));
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QCOMPARE(boxes.asked.size(), 1);
    QCOMPARE(boxes.asked.first().detailedText, "The run stops before the first file: " + cause);
    auto *status = child<QLabel>(*window, "lblStatus");
    QCOMPARE(status->text(), statustext::errorEnding());
    QCOMPARE(status->toolTip(), cause);
    QCOMPARE(folderEntries(work.filePath(QStringLiteral("album"))), QStringList());
    QCOMPARE(folderEntries(work.filePath(QStringLiteral("card"))), QStringList{"a.jpg"});
}

void tst_MainWindowRun::untitledBox()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    MessageBoxRequest request;
    request.text = QStringLiteral("Something to know");
    request.buttons = MessageButtons::OkCancel;
    request.defaultButton = MessageButton::Cancel;
    request.icon = MessageIcon::Question;
    bool seen = false;
    answerNextMessageBox([&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Quillet"));
        QCOMPARE(box->text(), QStringLiteral("Something to know"));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        QCOMPARE(box->icon(), QMessageBox::Question);
        box->close();
    });
    QCOMPARE(window->showMessage(request), MessageButton::Cancel);
    QVERIFY(seen);
}

void tst_MainWindowRun::secondClickAndEditsDuringRun()
{
    const RunFolders folders;
    QVERIFY(folders.root.isValid());
    const QString from = folders.from.chopped(1);
    const QString to = folders.to.chopped(1);
    for (int i = 1; i <= 300; ++i)
        QVERIFY(writeFile(from + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')),
                          "content " + QByteArray::number(i)));

    WindowFixture fixture;
    std::optional<QString> dialogAnswer;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    std::unique_ptr<frmRenamingUtility> window;
    bool editedDuringRun = false;
    boxes.onAsk = [&](const MessageBoxRequest &request) {
        if (request.title != QLatin1String("Review before proceeding ..."))
            return;
        // Runs at the first moment the run lets events through.
        QTimer::singleShot(0, window.get(), [&] {
            QVERIFY(window->running());
            editedDuringRun = true;
            QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
            QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
            QTest::mouseClick(child<QCheckBox>(*window, "chbLimitZeros"), Qt::LeftButton);
            QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions1"), Qt::LeftButton);
            QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), QStringLiteral("X"));
        });
    };
    window = fixture.makeWindow([&](const FolderDialogRequest &) { return dialogAnswer; }, boxes.fn());
    dismissWarning(*window);
    chooseFolders(*window, dialogAnswer, from, to);

    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QVERIFY(editedDuringRun);
    // One review and one closing question: the second click started nothing.
    QCOMPARE(boxes.asked.size(), 2);
    const QStringList copies = folderEntries(to);
    QCOMPARE(copies.size(), 300);
    QCOMPARE(copies.first(), QStringLiteral("001.txt"));
    QCOMPARE(copies.last(), QStringLiteral("300.txt"));
    QCOMPARE(readFile(to + "/001.txt"), QByteArray("content 1"));
    QCOMPARE(readFile(to + "/300.txt"), QByteArray("content 300"));
    QCOMPARE(folderEntries(from).size(), 300);
    QCOMPARE(readFile(from + "/f300.txt"), QByteArray("content 300"));
    // The edits are kept for the next run.
    QVERIFY(window->options().deleteAfterSuccess);
    QCOMPARE(window->options().filePrefix, QStringLiteral("X"));
    QCOMPARE(window->options().extensionMode, ExtensionMode::Remove);
}

void tst_MainWindowRun::closingDuringRun()
{
    const RunFolders folders;
    QVERIFY(folders.root.isValid());
    const QString from = folders.from.chopped(1);
    const QString to = folders.to.chopped(1);
    // Listed first, and large enough to be copied in many pieces.
    const QByteArray big(48 * 1024 * 1024, 'b');
    QVERIFY(writeFile(from + "/a big.bin", big));
    for (int i = 1; i <= 200; ++i)
        QVERIFY(writeFile(from + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')),
                          "content " + QByteArray::number(i)));

    WindowFixture fixture;
    std::optional<QString> dialogAnswer;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    std::unique_ptr<frmRenamingUtility> window;
    bool closedDuringRun = false;
    boxes.onAsk = [&](const MessageBoxRequest &request) {
        if (request.title != QLatin1String("Review before proceeding ..."))
            return;
        QTimer::singleShot(0, window.get(), [&] {
            closedDuringRun = window->running();
            window->close();
        });
    };
    window = fixture.makeWindow([&](const FolderDialogRequest &) { return dialogAnswer; }, boxes.fn());
    dismissWarning(*window);
    chooseFolders(*window, dialogAnswer, from, to);

    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QVERIFY(closedDuringRun);
    QVERIFY(!window->isVisible());
    QVERIFY(!window->running());
    // Stopped at once: no closing question.
    QCOMPARE(boxes.asked.size(), 1);
    // The close came while the large first file was being copied: it was abandoned there,
    // and nothing under a new name, whole or partial, nor any temporary file is left.
    QCOMPARE(folderEntries(to), QStringList());
    QCOMPARE(folderEntries(from).size(), 201);
    QVERIFY(readFile(from + "/a big.bin") == big);
    QCOMPARE(readFile(from + "/f200.txt"), QByteArray("content 200"));
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder")), QString(from + "/"));
}

void tst_MainWindowRun::sameFolderCaseVariants_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("trashed");

    // p03.txt has not had its turn when P03.txt's new name comes up: copying onto it would
    // lose it for good, though P03.TXT, which folds to the same name, has been copied.
    QTest::newRow("three variants of a new name")
        << QStringList{"a.txt", "P03.TXT", "P03.txt", "p03.txt"}
        << statustext::errorEnding()
        << QStringList{"P03.txt=P03.txt", "p01.txt=a.txt", "p02.txt=P03.TXT", "p03.txt=p03.txt"}
        << QStringList{"P03.TXT", "a.txt"};
    QTest::newRow("three variants of another name")
        << QStringList{"a.txt", "Q03.TXT", "Q03.txt", "q03.txt"}
        << statustext::renameDone()
        << QStringList{"p01.txt=a.txt", "p02.txt=Q03.TXT", "p03.txt=Q03.txt", "p04.txt=q03.txt"}
        << QStringList{"Q03.TXT", "Q03.txt", "a.txt", "q03.txt"};
}

void tst_MainWindowRun::sameFolderCaseVariants()
{
    QFETCH(QStringList, files);
    QFETCH(QString, status);
    QFETCH(QStringList, after);
    QFETCH(QStringList, trashed);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("photos"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : files)
        QVERIFY(writeFile(folder + u'/' + name, name.toUtf8()));
    const QString trash = m_home.trash();
    QVERIFY(QDir(trash).removeRecursively());

    WindowFixture fixture;
    std::optional<QString> dialogAnswer;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    auto window = fixture.makeWindow([&](const FolderDialogRequest &) { return dialogAnswer; }, boxes.fn());
    dismissWarning(*window);
    chooseFolders(*window, dialogAnswer, folder, folder);
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), QStringLiteral("p"));
    auto *prevent = child<QCheckBox>(*window, "chbPreventOverwrite");
    if (prevent->isChecked())
        QTest::mouseClick(prevent, Qt::LeftButton);
    QVERIFY(!prevent->isChecked());
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);

    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), status);
    QCOMPARE(folderContents(folder), after);
    QCOMPARE(folderEntries(trash + "/files"), trashed);
}

// The job the terminal has too: one folder as From and To, the To box naming it another way.
// A name an original freed by going to the trash is given to a later file, in the plan as in
// the run, and the names are the terminal's.
void tst_MainWindowRun::renameInPlaceGivesFreedNames()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("From"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(inplacejob::make(folder));
    QVERIFY(QDir(m_home.trash()).removeRecursively());

    WindowFixture fixture;
    std::optional<QString> dialogAnswer;
    ScriptedBoxes boxes;
    boxes.answers = {MessageButton::Ok, MessageButton::No};
    auto window = fixture.makeWindow([&](const FolderDialogRequest &) { return dialogAnswer; }, boxes.fn());
    dismissWarning(*window);
    chooseFolders(*window, dialogAnswer, folder, work.path() + QStringLiteral("/./From"));
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), work.path() + QStringLiteral("/./From/"));
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), inplacejob::prefix());
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilterOn"), inplacejob::filter());
    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions1"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(*window, "chbLimitZeros")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbPreventOverwrite")->isChecked());
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);

    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), statustext::copyDone());
    QStringList planned;
    for (const QString &line : inplacejob::after()) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !line.startsWith(u'.'))
            planned << line.mid(equals + 1) + QStringLiteral(" \u2192 ") + line.left(equals);
    }
    QCOMPARE(boxes.asked.value(0).detailedText.split(u'\n'), planned);
    QCOMPARE(folderContents(folder), inplacejob::after());
    QCOMPARE(folderEntries(m_home.trash() + QStringLiteral("/files")).size(), inplacejob::files().size());
}

QTEST_MAIN(tst_MainWindowRun)
#include "tst_mainwindowrun.moc"
