#include "windowrunfixture.h"

class tst_MainWindowRunLock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void windowRefusesARunWhileAnotherHoldsTheLock();
    void windowUndoHoldsTheLock_data();
    void windowUndoHoldsTheLock();
    void windowUndoRefusesAJournalItCannotTrust_data();
    void windowUndoRefusesAJournalItCannotTrust();
    void secondClickAndEditsDuringRun();
    void closingDuringRun();

private:
    TestHome m_home;
};

void tst_MainWindowRunLock::windowRefusesARunWhileAnotherHoldsTheLock()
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

void tst_MainWindowRunLock::windowUndoHoldsTheLock_data()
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
void tst_MainWindowRunLock::windowUndoHoldsTheLock()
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

void tst_MainWindowRunLock::windowUndoRefusesAJournalItCannotTrust_data()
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
void tst_MainWindowRunLock::windowUndoRefusesAJournalItCannotTrust()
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

void tst_MainWindowRunLock::secondClickAndEditsDuringRun()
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
    std::unique_ptr<MainWindow> window;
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

void tst_MainWindowRunLock::closingDuringRun()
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
    std::unique_ptr<MainWindow> window;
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

QTEST_MAIN(tst_MainWindowRunLock)
#include "tst_mainwindowrunlock.moc"
