// Whole runs whose copies are made ahead on worker threads: whatever happens to one file,
// no later file is published, no copy made ahead stays behind, the journal tells what was
// done, and a source that changes after or while a worker reads it is never published as it
// was.

#include "support/faultfilesystem.h"
#include "support/recordinghost.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "platform/filesystem.h"
#include "run/copyahead.h"
#include "run/renameoptions.h"
#include "run/rundriver.h"
#include "run/runjournal.h"
#include "run/undolastrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ErrorStatus = QStringLiteral("Possible Error. Please check your results and run again if neccessary.");
const QString CopyDone = QStringLiteral("Successful Copy and Rename Completed. Congratulations");

QByteArray contentOf(int i, qsizetype size)
{
    QByteArray content = QByteArray::number(i) + ':';
    content.append(size - content.size(), char('a' + i % 26));
    return content;
}

// The content after editInPlace: its first bytes written over, its size the same.
QByteArray editedInPlace(QByteArray content)
{
    content.replace(0, 6, "EDITED");
    return content;
}

// Writes over the file's first bytes and sets its access and modification times back, as
// `touch -r` does: only the status change time, which no one can set, tells. That clock
// moves in steps of a few milliseconds, so the times are set again until it has moved.
bool editInPlace(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before;
    if (::stat(name.constData(), &before) != 0)
        return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::pwrite(fd, "EDITED", 6, 0) == 6;
    ::close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    for (int attempt = 0; written && attempt < 10'000'000; ++attempt) {
        struct stat after;
        if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0 || ::stat(name.constData(), &after) != 0)
            return false;
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            return after.st_size == before.st_size && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec
                && after.st_mtim.tv_sec == before.st_mtim.tv_sec;
    }
    return false;
}

// Everything in folder, hidden names included, with its content.
QMap<QString, QByteArray> entriesIn(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries.insert(name, readFile(dir.filePath(name)));
    return entries;
}

// Descriptors this process still holds on anything in folder: a copy made ahead and never
// published is one of them until it is dropped.
int descriptorsInto(const QString &folder)
{
    const QByteArray prefix = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    int held = 0;
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent *entry = ::readdir(fds)) {
        char target[4096];
        const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, int(length)).startsWith(prefix))
            ++held;
    }
    ::closedir(fds);
    return held;
}

} // namespace

class tst_CopyAhead : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void laterFilesNeverPublished_data();
    void laterFilesNeverPublished();
    void sourceChangedAfterItsCopyWasMade_data();
    void sourceChangedAfterItsCopyWasMade();
    void sourceEditedInPlaceWhileItIsRead_data();
    void sourceEditedInPlaceWhileItIsRead();
    void sourceEditedInPlaceBeforeItGoesToTheTrash();
    void sourceChangedWhileAWorkerReadsIt_data();
    void sourceChangedWhileAWorkerReadsIt();
    void nameTakenAtPublishWithOverwritingPrevented();
    void linkedFileChangedBeforeItsTurn();
    void oneFailedCopyAhead_data();
    void oneFailedCopyAhead();
    void closedWhileACopyWasMadeAhead();
    void noWorkerCanStart();

private:
    RenameOptions options(bool prevent = true) const
    {
        RenameOptions options;
        options.fromFolder = m_from + u'/';
        options.toFolder = m_to + u'/';
        options.filePrefix = QStringLiteral("Trip ");
        options.preventOverwrite = prevent;
        options.extensionDescription =
            QStringLiteral("File extensions of the renamed files will not be changed from their original extensions.");
        return options;
    }
    // Files 1.jpg .. count.jpg in the From folder.
    bool makeFiles(int count, qsizetype size)
    {
        for (int i = 1; i <= count; ++i)
            if (!writeFile(m_from + QStringLiteral("/%1.jpg").arg(i, 2, 10, QLatin1Char('0')), contentOf(i, size)))
                return false;
        return true;
    }
    // Waits, on the run's thread, until the workers have made count copies ahead.
    static bool madeAhead(const FaultFileSystem &fileSystem, int count)
    {
        return QTest::qWaitFor([&] { return fileSystem.preparedCopies.load() >= count; }, 20000);
    }

    TestHome m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_from, m_to, m_journal;
    std::unique_ptr<platform::FileSystem> m_native = platform::makeNativeFileSystem();
};

void tst_CopyAhead::initTestCase()
{
    QVERIFY(m_home.enter());
    QVERIFY(m_native->preparesCopies());
}

void tst_CopyAhead::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_from = m_dir->filePath(QStringLiteral("from"));
    m_to = m_dir->filePath(QStringLiteral("to"));
    m_journal = m_dir->filePath(QStringLiteral("state"));
    for (const QString &folder : {m_from, m_to, m_journal})
        QVERIFY(QDir().mkpath(folder));
}

void tst_CopyAhead::laterFilesNeverPublished_data()
{
    QTest::addColumn<bool>("publishFails"); // else the window closes after the third file
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<int>("published");
    QTest::addColumn<int>("trashed"); // the window closes before the third original goes
    QTest::newRow("publishing fails") << true << false << 2 << 0;
    QTest::newRow("publishing fails/delete") << true << true << 2 << 2;
    QTest::newRow("window closes") << false << false << 3 << 0;
    QTest::newRow("window closes/delete") << false << true << 3 << 2;
}

void tst_CopyAhead::laterFilesNeverPublished()
{
    QFETCH(bool, publishFails);
    QFETCH(bool, deleteAfter);
    QFETCH(int, published);
    QFETCH(int, trashed);
    const int count = 8;
    QVERIFY(makeFiles(count, 200 * 1024));
    const QMap<QString, QByteArray> originals = entriesIn(m_from);

    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    // Every later file is made ahead before the third is published.
    bool waited = true;
    fileSystem.beforePublish = [&](const std::string &) {
        if (fileSystem.publishes == 2)
            waited = madeAhead(fileSystem, count);
    };
    if (publishFails)
        fileSystem.failPublishOf = [&](const std::string &) { return fileSystem.publishes == 3; };
    RenameOptions runOptions = options();
    runOptions.deleteAfterSuccess = deleteAfter;
    RecordingHost host(runOptions);
    host.onProcessEvents = [&] {
        if (!publishFails && fileSystem.publishes == 3)
            host.stop = true;
    };
    RunJournal journal(m_journal);
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, &journal).run(runOptions, state);
    QVERIFY(waited);
    QCOMPARE(fileSystem.preparedCopies.load(), count);

    QCOMPARE(result.outcome, publishFails ? RunOutcome::Failed : RunOutcome::Stopped);
    if (publishFails)
        QCOMPARE(host.statuses.last(), ErrorStatus);
    QCOMPARE(fileSystem.publishes, publishFails ? published + 1 : published);
    QCOMPARE(fileSystem.copies, 0);
    // Only the copies published, nothing hidden beside them, nothing still held open.
    const QMap<QString, QByteArray> copies = entriesIn(m_to);
    QCOMPARE(copies.size(), published);
    for (const QByteArray &content : copies)
        QVERIFY(originals.values().contains(content));
    QCOMPARE(descriptorsInto(m_to), 0);
    // The originals of files not published are all there.
    const QMap<QString, QByteArray> left = entriesIn(m_from);
    QCOMPARE(left.size(), count - trashed);
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        QCOMPARE(it.value(), originals.value(it.key()));

    // The journal knows exactly what was done: its undo leaves the folders as they were.
    UndoPlan plan = planUndo(journal.filePath(), m_home.trash());
    QVERIFY(plan.found);
    int removals = 0;
    for (const UndoStep &step : plan.steps)
        removals += step.kind == UndoStep::Kind::RemoveCopy ? 1 : 0;
    QCOMPARE(removals, published);
    carryOutUndo(plan);
    QVERIFY(undoComplete(plan));
    QVERIFY(entriesIn(m_to).isEmpty());
    QCOMPARE(entriesIn(m_from), originals);
}

void tst_CopyAhead::sourceChangedAfterItsCopyWasMade_data()
{
    QTest::addColumn<bool>("inPlace"); // else written anew, to another size
    QTest::addColumn<bool>("deleteAfter");
    QTest::newRow("rewritten") << false << false;
    // As an editor that keeps the file's time does, or `touch -r`: size, inode and
    // modification time are what they were.
    QTest::newRow("edited in place, its time set back") << true << true;
}

void tst_CopyAhead::sourceChangedAfterItsCopyWasMade()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, deleteAfter);
    const int count = 4;
    QVERIFY(makeFiles(count, 64 * 1024));
    const QString third = m_from + QStringLiteral("/03.jpg");
    const QByteArray changed = inPlace ? editedInPlace(readFile(third)) : contentOf(99, 70 * 1024);

    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    bool rewritten = false;
    fileSystem.beforePublish = [&](const std::string &) {
        if (fileSystem.publishes == 0 && madeAhead(fileSystem, count))
            rewritten = inPlace ? editInPlace(third) : writeFile(third, changed);
    };
    RenameOptions runOptions = options();
    runOptions.deleteAfterSuccess = deleteAfter;
    RecordingHost host(runOptions);
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, nullptr).run(runOptions, state);
    QVERIFY(rewritten);
    QCOMPARE(result.outcome, RunOutcome::Done);
    QCOMPARE(host.statuses.last(), CopyDone);
    // The copy made before the change is dropped; the file is copied as it stands at its turn.
    QCOMPARE(fileSystem.publishes, count - 1);
    QCOMPARE(fileSystem.copies, 1);
    QCOMPARE(readFile(m_to + QStringLiteral("/Trip 03.jpg")), changed);
    QCOMPARE(entriesIn(m_to).size(), count);
    QCOMPARE(entriesIn(m_from).size(), deleteAfter ? 0 : count);
    QCOMPARE(descriptorsInto(m_to), 0);
}

void tst_CopyAhead::sourceEditedInPlaceWhileItIsRead_data()
{
    QTest::addColumn<bool>("ahead"); // by a worker, else by the run at the file's turn
    QTest::newRow("copied ahead") << true;
    QTest::newRow("copied at its turn") << false;
}

// A file edited in place while its copy reads it, its time then set back: the copy, part
// old and part new, is never published, nor the edited original sent to the trash for it.
void tst_CopyAhead::sourceEditedInPlaceWhileItIsRead()
{
    QFETCH(bool, ahead);
    QVERIFY(makeFiles(3, 16 * 1024));
    const QString big = m_from + QStringLiteral("/02.jpg");
    QVERIFY(writeFile(big, contentOf(2, 16 * 1024 * 1024)));
    const QByteArray edited = editedInPlace(readFile(big));

    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = ahead;
    std::atomic<bool> editing{false};
    std::atomic<bool> done{false};
    const auto editOnce = [&] {
        if (!editing.exchange(true))
            done = editInPlace(big);
    };
    // On the worker's thread, between two chunks of the big file.
    fileSystem.onPrepareChunk = [&](const std::string &from) {
        if (QFile::decodeName(from.c_str()) == big)
            editOnce();
    };
    // Edited before the run comes to it, as the worker reads it.
    if (ahead)
        fileSystem.beforePublish = [&](const std::string &) {
            if (fileSystem.publishes == 0)
                static_cast<void>(QTest::qWaitFor([&] { return done.load(); }, 20000));
        };
    bool copyingBig = false;
    fileSystem.beforeCopy = [&](const std::string &from, const std::string &) {
        copyingBig = QFile::decodeName(from.c_str()) == big;
    };
    RenameOptions runOptions = options();
    runOptions.deleteAfterSuccess = true;
    RecordingHost host(runOptions);
    // Between two chunks of a copy at its turn.
    host.onProcessEvents = [&] {
        if (!ahead && copyingBig)
            editOnce();
    };
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, nullptr).run(runOptions, state);
    QVERIFY(done.load());
    QCOMPARE(descriptorsInto(m_to), 0);
    if (ahead) {
        // The copy made ahead is dropped and the file copied whole at its turn.
        QVERIFY2(result.outcome == RunOutcome::Done, qPrintable(result.errorCause));
        QCOMPARE(readFile(m_to + QStringLiteral("/Trip 02.jpg")), edited);
        QVERIFY(entriesIn(m_from).isEmpty());
    } else {
        // The file the run read is not the one there now: the run ends there and keeps it.
        QCOMPARE(result.outcome, RunOutcome::Failed);
        QVERIFY2(result.errorCause.contains(QStringLiteral("changed while it was copied")),
                 qPrintable(result.errorCause));
        QCOMPARE(entriesIn(m_to).keys(), QStringList{QStringLiteral("Trip 01.jpg")});
        QCOMPARE(readFile(big), edited);
    }
}

// Edited in place after its copy was made, its time set back, before it goes to the trash:
// the copy holds the old content, so the edited original stays and the run says so.
void tst_CopyAhead::sourceEditedInPlaceBeforeItGoesToTheTrash()
{
    QVERIFY(makeFiles(3, 16 * 1024));
    const QString second = m_from + QStringLiteral("/02.jpg");
    const QByteArray original = readFile(second);
    FaultFileSystem fileSystem(*m_native);
    bool edited = false;
    fileSystem.beforeTrash = [&](const std::string &path) {
        if (QFile::decodeName(path.c_str()) == second)
            edited = editInPlace(second);
    };
    RenameOptions runOptions = options();
    runOptions.deleteAfterSuccess = true;
    RecordingHost host(runOptions);
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, nullptr).run(runOptions, state);
    QVERIFY(edited);
    QCOMPARE(result.outcome, RunOutcome::Failed);
    QCOMPARE(result.originalsLeft, 1);
    QCOMPARE(result.originalsTrashed, 2);
    QVERIFY2(result.originalsLeftReason.contains(QStringLiteral("it changed while it was moved")),
             qPrintable(result.originalsLeftReason));
    QCOMPARE(readFile(m_to + QStringLiteral("/Trip 02.jpg")), original);
    QCOMPARE(entriesIn(m_from).keys(), QStringList{QStringLiteral("02.jpg")});
    QCOMPARE(readFile(second), editedInPlace(original));
}

void tst_CopyAhead::sourceChangedWhileAWorkerReadsIt_data()
{
    QTest::addColumn<bool>("beforeItsTurn"); // else once the run has read it for its turn
    QTest::newRow("before its turn") << true;
    QTest::newRow("at its turn") << false;
}

void tst_CopyAhead::sourceChangedWhileAWorkerReadsIt()
{
    QFETCH(bool, beforeItsTurn);
    QVERIFY(makeFiles(3, 16 * 1024));
    const QString big = m_from + QStringLiteral("/02.jpg");
    const QByteArray original = contentOf(2, 16 * 1024 * 1024);
    QVERIFY(writeFile(big, original));
    const QByteArray grown = original + "grown while it was read";

    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    // The plan reads each file once before the run does.
    std::atomic<int> readsOfBig{0};
    fileSystem.failAttributesOf = [&](const std::string &path) {
        if (QFile::decodeName(path.c_str()) == big)
            ++readsOfBig;
        return false;
    };
    std::atomic<bool> appending{false};
    std::atomic<bool> appended{false};
    // On the worker's thread, between two chunks of the big file.
    fileSystem.onPrepareChunk = [&](const std::string &from) {
        if (QFile::decodeName(from.c_str()) != big || appending.exchange(true))
            return;
        if (!beforeItsTurn) {
            for (int wait = 0; wait < 20000 && readsOfBig.load() < 2; ++wait)
                ::usleep(1000);
        }
        QFile file(big);
        if (file.open(QIODevice::Append))
            file.write("grown while it was read");
        appended = true;
    };
    if (beforeItsTurn)
        fileSystem.beforePublish = [&](const std::string &) {
            // Whether it came in time is checked once the run has ended.
            if (fileSystem.publishes == 0)
                static_cast<void>(QTest::qWaitFor([&] { return appended.load(); }, 20000));
        };
    QStringList copiedAtTurn;
    fileSystem.beforeCopy = [&](const std::string &from, const std::string &) {
        copiedAtTurn << QFile::decodeName(from.c_str());
    };
    RenameOptions runOptions = options();
    runOptions.deleteAfterSuccess = true;
    RecordingHost host(runOptions);
    RunJournal journal(m_journal);
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, &journal).run(runOptions, state);
    QVERIFY(appended.load());
    // Never published as the worker read it: copied at its turn. A file that changed says
    // nothing of the disk: the files after it are still made ahead.
    QVERIFY(copiedAtTurn.contains(big));
    if (beforeItsTurn)
        QVERIFY(!copiedAtTurn.contains(m_from + QStringLiteral("/03.jpg")));
    QCOMPARE(descriptorsInto(m_to), 0);
    if (beforeItsTurn) {
        // Copied whole at its turn, and the original that goes to the trash is the file the
        // copy was made of.
        QVERIFY2(result.outcome == RunOutcome::Done, qPrintable(result.errorCause));
        QCOMPARE(readFile(m_to + QStringLiteral("/Trip 02.jpg")), grown);
        QCOMPARE(entriesIn(m_to).size(), 3);
        QVERIFY(entriesIn(m_from).isEmpty());
    } else {
        // The file the run looked at is not the one there now: the run ends there, as it
        // does for a file that changes during its copy, and keeps it.
        QCOMPARE(result.outcome, RunOutcome::Failed);
        QVERIFY2(result.errorCause.contains(QStringLiteral("changed while it was copied")),
                 qPrintable(result.errorCause));
        QCOMPARE(entriesIn(m_to).keys(), QStringList{QStringLiteral("Trip 01.jpg")});
        QCOMPARE(readFile(big), grown);
        QCOMPARE(entriesIn(m_from).size(), 2);
    }
}

void tst_CopyAhead::nameTakenAtPublishWithOverwritingPrevented()
{
    const int count = 3;
    QVERIFY(makeFiles(count, 32 * 1024));
    const QByteArray users = "the user's own, made while the run went on";

    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    fileSystem.beforePublish = [&](const std::string &to) {
        if (QFile::decodeName(to.c_str()).endsWith(QStringLiteral("/Trip 02.jpg")))
            writeFile(QFile::decodeName(to.c_str()), users);
    };
    RenameOptions runOptions = options(/*prevent=*/true);
    RecordingHost host(runOptions);
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, nullptr).run(runOptions, state);
    QCOMPARE(result.outcome, RunOutcome::Done);
    QCOMPARE(host.statuses.last(), CopyDone);
    // The name taken at the last moment keeps its file; the copy goes to the next number.
    QCOMPARE(fileSystem.copies, 0);
    const QMap<QString, QByteArray> expected{{QStringLiteral("Trip 01.jpg"), contentOf(1, 32 * 1024)},
                                             {QStringLiteral("Trip 02.jpg"), users},
                                             {QStringLiteral("Trip 03.jpg"), contentOf(2, 32 * 1024)},
                                             {QStringLiteral("Trip 04.jpg"), contentOf(3, 32 * 1024)}};
    QCOMPARE(entriesIn(m_to), expected);
    QCOMPARE(descriptorsInto(m_to), 0);
}

void tst_CopyAhead::linkedFileChangedBeforeItsTurn()
{
    QVERIFY(makeFiles(3, 32 * 1024));
    // 02.jpg is a link to a file elsewhere; the file it leads to is rewritten while the link
    // stays the very one that was listed.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.jpg"));
    QVERIFY(writeFile(elsewhere, contentOf(20, 32 * 1024)));
    const QString link = m_from + QStringLiteral("/02.jpg");
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(elsewhere, link));
    const QByteArray rewritten = contentOf(21, 40 * 1024);

    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    bool changed = false;
    fileSystem.beforePublish = [&](const std::string &) {
        if (fileSystem.publishes == 0 && madeAhead(fileSystem, 2))
            changed = writeFile(elsewhere, rewritten);
    };
    RenameOptions runOptions = options();
    RecordingHost host(runOptions);
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, nullptr).run(runOptions, state);
    QVERIFY(changed);
    QCOMPARE(result.outcome, RunOutcome::Done);
    QCOMPARE(readFile(m_to + QStringLiteral("/Trip 02.jpg")), rewritten);
    QCOMPARE(fileSystem.copies, 1);
    QCOMPARE(descriptorsInto(m_to), 0);
}


void tst_CopyAhead::oneFailedCopyAhead_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("ofTheDisk"); // the rest of the run copies each file at its turn

    QTest::newRow("file/too many open files") << EMFILE << false;
    QTest::newRow("file/changed while read") << 0 << false;
    QTest::newRow("file/permission") << EACCES << false;
    QTest::newRow("disk/no space") << ENOSPC << true;
    QTest::newRow("disk/quota") << EDQUOT << true;
    QTest::newRow("disk/input output error") << EIO << true;
    QTest::newRow("disk/read-only") << EROFS << true;
}

// One copy made ahead fails: that file is copied at its turn; the files after it are still
// made ahead unless the failure says the disk is short of something.
void tst_CopyAhead::oneFailedCopyAhead()
{
    QFETCH(int, error);
    QFETCH(bool, ofTheDisk);
    QVERIFY(makeFiles(6, 4096));
    const QString failing = m_from + QStringLiteral("/02.jpg");
    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    fileSystem.failPrepareOf = [&](const std::string &from) {
        return QFile::decodeName(from.c_str()) == failing ? (error == 0 ? -1 : error) : 0;
    };
    QStringList copiedAtTurn;
    fileSystem.beforeCopy = [&](const std::string &from, const std::string &) {
        copiedAtTurn << QFileInfo(QFile::decodeName(from.c_str())).fileName();
    };
    RenameOptions runOptions = options();
    RecordingHost host(runOptions);
    RunJournal journal(m_journal);
    RunState state;
    const RunResult result = RunDriver(host, fileSystem, &journal).run(runOptions, state);
    QVERIFY2(result.outcome == RunOutcome::Done, qPrintable(result.errorCause));
    QCOMPARE(entriesIn(m_to).size(), 6);
    if (ofTheDisk) {
        // The first file too, where the failure came before the run took it.
        copiedAtTurn.removeOne(QStringLiteral("01.jpg"));
        QCOMPARE(copiedAtTurn, QStringList({QStringLiteral("02.jpg"), QStringLiteral("03.jpg"), QStringLiteral("04.jpg"),
                                            QStringLiteral("05.jpg"), QStringLiteral("06.jpg")}));
    } else {
        QCOMPARE(copiedAtTurn, QStringList{QStringLiteral("02.jpg")});
    }
    QCOMPARE(descriptorsInto(m_to), 0);
}

// A copy made ahead in several chunks, finished before the run's thread asks for it: a
// close that came meanwhile is seen before the copy is handed back for its publish.
void tst_CopyAhead::closedWhileACopyWasMadeAhead()
{
    const QString big = m_from + QStringLiteral("/01.jpg");
    QVERIFY(writeFile(big, contentOf(1, 16 * 1024 * 1024)));
    QVERIFY(writeFile(m_from + QStringLiteral("/02.jpg"), contentOf(2, 100)));
    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    std::atomic<int> chunksOfBig{0};
    fileSystem.onPrepareChunk = [&](const std::string &from) {
        if (QFile::decodeName(from.c_str()) == big)
            ++chunksOfBig;
    };
    // One worker makes the files in order: once it starts on the second, the first is made.
    std::atomic<bool> secondStarted{false};
    fileSystem.failPrepareOf = [&](const std::string &from) {
        if (QFile::decodeName(from.c_str()) != big)
            secondStarted = true;
        return 0;
    };
    const std::string fromPrefix = QFile::encodeName(m_from + '/').toStdString();
    const std::string toPrefix = QFile::encodeName(m_to + '/').toStdString();
    const std::vector<std::string> names{"01.jpg", "02.jpg"};
    const std::unordered_set<std::string> links;
    fileSystem.openRunFolders(fromPrefix, toPrefix);
    {
        CopyAhead ahead(fileSystem, fromPrefix, toPrefix, names, links, 1);
        QTRY_VERIFY_WITH_TIMEOUT(secondStarted.load(), 60000);
        QVERIFY(chunksOfBig.load() > 0);
        int turns = 0;
        bool stopped = false;
        const std::unique_ptr<platform::PreparedCopy> copy = ahead.take(0, [&] { ++turns; return false; }, stopped);
        QCOMPARE(turns, 1);
        QVERIFY(stopped);
        QVERIFY(!copy);
    }
    fileSystem.closeRunFolders();
    QCOMPARE(descriptorsInto(m_to), 0);
    QCOMPARE(entriesIn(m_to).size(), 0);
}

// No worker can start: every file is copied at its turn, with no wait for a worker.
void tst_CopyAhead::noWorkerCanStart()
{
    QVERIFY(makeFiles(5, 4096));
    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = true;
    const std::string fromPrefix = QFile::encodeName(m_from + '/').toStdString();
    const std::string toPrefix = QFile::encodeName(m_to + '/').toStdString();
    const std::vector<std::string> names{"01.jpg", "02.jpg", "03.jpg", "04.jpg", "05.jpg"};
    const std::unordered_set<std::string> links;
    int starts = 0;
    const platform::StartThread refused = [&](std::function<void(std::stop_token)>) -> std::jthread {
        ++starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    fileSystem.openRunFolders(fromPrefix, toPrefix);
    {
        CopyAhead ahead(fileSystem, fromPrefix, toPrefix, names, links, 4, refused);
        QCOMPARE(ahead.workers(), std::size_t(0));
        for (std::size_t index = 0; index < names.size(); ++index) {
            bool stopped = false;
            QVERIFY(!ahead.take(index, [] { return true; }, stopped));
            QVERIFY(!stopped);
        }
    }
    fileSystem.closeRunFolders();
    QCOMPARE(starts, 1);
    QCOMPARE(fileSystem.preparedCopies.load(), 0);
}

QTEST_GUILESS_MAIN(tst_CopyAhead)
#include "tst_copyahead.moc"
