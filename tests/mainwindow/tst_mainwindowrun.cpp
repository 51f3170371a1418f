#include "windowrunfixture.h"

class tst_MainWindowRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void completeRun_data();
    void completeRun();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void refusalIsARealOkBox();
    void untitledBox();
    void errorCauseBesideTheStatusLine_data();
    void errorCauseBesideTheStatusLine();
    void endingSpokenAsANotification_data();
    void endingSpokenAsANotification();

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
    QVERIFY(window->graceNoteTimer()->isActive());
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
    QCOMPARE(window->runHost().showMessage(request), MessageButton::Cancel);
    QVERIFY(seen);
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
            tick(window->graceNoteTimer());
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

QTEST_MAIN(tst_MainWindowRun)
#include "tst_mainwindowrun.moc"
