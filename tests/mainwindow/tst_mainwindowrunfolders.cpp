#include "windowrunfixture.h"

class tst_MainWindowRunFolders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void detailsReadByKeyboard();
    void originalsNoTrashTakesEndInError();
    void typedFromFolderThatListsNothing_data();
    void typedFromFolderThatListsNothing();
    void typedRelativeToFolder();
    void sameFolderCaseVariants_data();
    void sameFolderCaseVariants();
    void renameInPlaceGivesFreedNames();

private:
    TestHome m_home;
};

// The plan behind "Show Details..." is longer than its view: Tab reaches it and the keys
// scroll it, as they scroll any text, and change none of it.
void tst_MainWindowRunFolders::detailsReadByKeyboard()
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

// Copies made and originals left beside them, for no trash took them: the error ending, not
// the success text, and no question after it.
void tst_MainWindowRunFolders::originalsNoTrashTakesEndInError()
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

void tst_MainWindowRunFolders::typedFromFolderThatListsNothing_data()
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
void tst_MainWindowRunFolders::typedFromFolderThatListsNothing()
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
void tst_MainWindowRunFolders::typedRelativeToFolder()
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

void tst_MainWindowRunFolders::sameFolderCaseVariants_data()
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

void tst_MainWindowRunFolders::sameFolderCaseVariants()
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
void tst_MainWindowRunFolders::renameInPlaceGivesFreedNames()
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

QTEST_MAIN(tst_MainWindowRunFolders)
#include "tst_mainwindowrunfolders.moc"
