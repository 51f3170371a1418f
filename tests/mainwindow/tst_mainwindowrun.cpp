#include "windowfixture.h"

#include "run/runjournal.h"
#include "run/runlock.h"
#include "run/undolastrun.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <optional>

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
    void windowRunIsJournaledAndUndone();
    void windowRefusesARunWhileAnotherHoldsTheLock();
    void untitledBox();
    void secondClickAndEditsDuringRun();
    void closingDuringRun();
    void sameFolderCaseVariants_data();
    void sameFolderCaseVariants();

private:
    QTemporaryDir m_home;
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

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString from = work.filePath(QStringLiteral("card"));
    const QString to = work.filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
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

    // The cleaned extension went back into its box.
    QCOMPARE(child<QLineEdit>(*window, "tbExtension")->text(), QStringLiteral("png"));
    QCOMPARE(folderEntries(to), QStringList({"Trip 01.png", "Trip 02.png", "Trip 03.png"}));
    QCOMPARE(readFile(to + "/Trip 01.png"), QByteArray("OLD"));
    QCOMPARE(readFile(to + "/Trip 02.png"), QByteArray("AAA"));
    QCOMPARE(readFile(to + "/Trip 03.png"), QByteArray("BBB"));
    QCOMPARE(folderEntries(from), QStringList({"c.txt"}));
    const QString trash = m_home.filePath(QStringLiteral("share/Trash/files/"));
    QCOMPARE(readFile(trash + "a.jpg"), QByteArray("AAA"));
    QCOMPARE(readFile(trash + "b.JPG"), QByteArray("BBB"));

    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(),
             QStringLiteral("Successful Copy and Rename Completed. Congratulations"));
    QVERIFY(window->timerGraceNote()->isActive());
    QVERIFY(!window->running());
    QCOMPARE(window->runState().SequenceNumber, 0);

    const QString fromBox = cleared ? QString() : from + "/";
    const QString toBox = cleared ? QString() : to + "/";
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), fromBox);
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), toBox);
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder"), QString()), fromBox);
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder"), QString()), toBox);
    if (!cleared)
        QVERIFY(run->isEnabled());
    QCOMPARE(child<QRadioButton>(*window, "optFileExtensions0")->isChecked(), cleared);
    QCOMPARE(child<QCheckBox>(*window, "chbDeleteAfterSuccess")->isChecked(), !cleared);
    QCOMPARE(child<QLineEdit>(*window, "tbFilePrefix")->text(), cleared ? QString() : QStringLiteral("Trip "));
    QCOMPARE(window->options().FilePrefix, cleared ? QString() : QStringLiteral("Trip "));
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

    UndoPlan plan = PlanUndo(journal.filePath(), work.filePath(QStringLiteral("trash")));
    CarryOutUndo(plan);

    QVERIFY(UndoComplete(plan));
    QCOMPARE(folderEntries(work.path()), QStringList({"a.txt", "b.txt", "state"}));
    QCOMPARE(QFile::permissions(journal.filePath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ReadUser | QFileDevice::WriteUser);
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

void tst_MainWindowRun::refusalIsARealOkBox()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("empty"))));
    const QString empty = work.filePath(QStringLiteral("empty/"));

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    child<QLineEdit>(*window, "tbFromFolder")->setText(empty);
    child<QLineEdit>(*window, "tbToFolder")->setText(empty);

    bool seen = false;
    answerNextMessageBox([&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Quillet"));
        QCOMPARE(box->text(), QString("There are no files in " + empty));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QTest::keyClick(box, Qt::Key_Return);
    });
    window->cmdRunQuillet_Click();

    QVERIFY(seen);
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(),
             QStringLiteral("Possible Error. Please check your results and run again if neccessary."));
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
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString from = work.filePath(QStringLiteral("in"));
    const QString to = work.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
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
    QVERIFY(window->options().DeleteAfterSuccess);
    QCOMPARE(window->options().FilePrefix, QStringLiteral("X"));
    QCOMPARE(window->options().ExtensionMode, ExtensionMode::Remove);
}

void tst_MainWindowRun::closingDuringRun()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString from = work.filePath(QStringLiteral("in"));
    const QString to = work.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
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
        << QStringLiteral("Possible Error. Please check your results and run again if neccessary.")
        << QStringList{"P03.txt=P03.txt", "p01.txt=a.txt", "p02.txt=P03.TXT", "p03.txt=p03.txt"}
        << QStringList{"P03.TXT", "a.txt"};
    QTest::newRow("three variants of another name")
        << QStringList{"a.txt", "Q03.TXT", "Q03.txt", "q03.txt"}
        << QStringLiteral("Successful Rename Completed. Congratulations")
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
    const QString trash = m_home.filePath(QStringLiteral("share/Trash"));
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

QTEST_MAIN(tst_MainWindowRun)
#include "tst_mainwindowrun.moc"
