#include "run/runjournal.h"

#include "platform/restore.h"

#include <QDir>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string>
#include <string_view>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The journal names the run's folders by absolute paths, which on Windows start with a
// drive and use the system's separator; the same path there is rooted at C:.
std::string at(std::string_view path)
{
#ifdef Q_OS_WIN
    std::string rooted = "C:" + std::string(path);
    std::replace(rooted.begin(), rooted.end(), '/', '\\');
    return rooted;
#else
    return std::string(path);
#endif
}

#ifndef Q_OS_WIN
// Mode bits of the entry at path itself (a link is not followed); -1 when nothing is there.
int modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode) : -1;
}
#endif

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A journal with one step in it, which makes it write its file.
void writeOneStep(RunJournal &journal)
{
    journal.runBegins(at("/a/"), at("/b/"));
    journal.copyBegins(at("/a/x"), at("/b/01"));
}

} // namespace

class tst_RunJournal : public QObject {
    Q_OBJECT
private slots:
    void pathsComeBackByteForByte_data();
    void pathsComeBackByteForByte();
    void runThatChangesNothingKeepsTheLastJournal();
    void stepsBegunAndNotAnsweredStayOpen();
    void eachStepIsOnDiskBeforeItIsTaken();
    void pathOutsideTheRunsFoldersNamesNoneOfTheirs();
    void cutShortAnywhereReadsWhatCameBefore();
    void firstVersionIsRead();
    void replacementsAreRecorded();
#ifndef Q_OS_WIN
    // Permission bits and symbolic links, which Windows gives its users neither of.
    void journalIsPrivate();
    void linkAtTheJournalIsReplacedNeverWrittenThrough();
    void stateFolderThatIsALinkIsLeftAlone();
#endif
};

void tst_RunJournal::pathsComeBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("Trip 01.jpg");
    QTest::newRow("line break and tab") << QByteArray("a\nb\tc.jpg");
    QTest::newRow("percent signs") << QByteArray("100%25 %.jpg");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9.jpg");
    QTest::newRow("looks like a record") << QByteArray("x copy-begin y");
    QTest::newRow("looks like a length") << QByteArray("12:x 3:y\n4:");
}

void tst_RunJournal::pathsComeBackByteForByte()
{
    QFETCH(QByteArray, name);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const std::string from = at("/photos/from/") + name.toStdString();
    const std::string to = at("/photos/to/") + name.toStdString();
    const platform::FileIdentity copy{1, 2, 3, -4};
    const platform::FileIdentity original{5, 6, 7, 1'700'000'000'123'456'789};

    RunJournal journal(state.path());
    journal.runBegins(at("/photos/from/"), at("/photos/to/"));
    journal.copyBegins(from, to);
    journal.copyMade(from, to, {original, copy});
    journal.trashBegins(from, original);
    journal.trashed(from, true, "/home/u/.local/share/Trash/files/" + name.toStdString());
    journal.runEnds();

    const JournalContents read = readJournal(journal.filePath());
    QVERIFY(read.found);
    QCOMPARE(read.copies.size(), std::size_t(1));
    QCOMPARE(read.copies[0].source, from);
    QCOMPARE(read.copies[0].target, to);
    QVERIFY(read.copies[0].made);
    QVERIFY(read.copies[0].copy == copy);
    QVERIFY(read.copies[0].original == original);
    QCOMPARE(read.trashes.size(), std::size_t(1));
    QCOMPARE(read.trashes[0].source, from);
    QVERIFY(read.trashes[0].done);
    QVERIFY(read.trashes[0].original == original);
    QCOMPARE(read.trashes[0].trashedAs, "/home/u/.local/share/Trash/files/" + name.toStdString());
}

void tst_RunJournal::runThatChangesNothingKeepsTheLastJournal()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    journal.runBegins(at("/a/"), at("/b/"));
    journal.copyBegins(at("/a/x"), at("/b/01"));
    journal.copyMade(at("/a/x"), at("/b/01"), {{1, 5, 3, 4}, {1, 2, 3, 4}});
    journal.runEnds();

    journal.runBegins(at("/a/"), at("/b/"));
    journal.runEnds();

    const JournalContents read = readJournal(journal.filePath());
    QCOMPARE(read.copies.size(), std::size_t(1));
    QCOMPARE(read.copies[0].target, at("/b/01"));
}

void tst_RunJournal::stepsBegunAndNotAnsweredStayOpen()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    journal.runBegins(at("/a/"), at("/b/"));
    journal.copyBegins(at("/a/x"), at("/b/01"));
    journal.copyFailed(at("/a/x"), at("/b/01"));
    journal.copyBegins(at("/a/x"), at("/b/02"));
    journal.copyMade(at("/a/x"), at("/b/02"), {{1, 5, 3, 4}, {1, 2, 3, 4}});
    journal.trashBegins(at("/a/x"), {1, 5, 3, 4});
    journal.copyBegins(at("/a/y"), at("/b/03"));
    // Killed here: no answers, no end.

    const JournalContents read = readJournal(journal.filePath());
    QCOMPARE(read.copies.size(), std::size_t(3));
    QVERIFY(read.copies[0].failed && !read.copies[0].made);
    QVERIFY(read.copies[1].made && !read.copies[1].failed);
    QVERIFY(!read.copies[2].made && !read.copies[2].failed);
    QCOMPARE(read.trashes.size(), std::size_t(1));
    QVERIFY(!read.trashes[0].done);
}

// What the undo needs to find a step is in the file before the step is taken; a copy's answer
// may wait for the next beginning, a trash move's may not.
void tst_RunJournal::eachStepIsOnDiskBeforeItIsTaken()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    const auto read = [&] { return readJournal(journal.filePath()); };
    journal.runBegins(at("/a/"), at("/b/"));
    journal.copyBegins(at("/a/x"), at("/b/01"));
    QCOMPARE(read().copies.size(), std::size_t(1));
    journal.copyMade(at("/a/x"), at("/b/01"), {{1, 5, 3, 4}, {1, 2, 3, 4}});
    journal.trashBegins(at("/a/x"), {1, 5, 3, 4});
    JournalContents now = read();
    QVERIFY(now.copies[0].made);
    QCOMPARE(now.trashes.size(), std::size_t(1));
    QVERIFY(!now.trashes[0].done);
    journal.trashed(at("/a/x"), true, "/t/files/x");
    now = read();
    QVERIFY(now.trashes[0].done);
    QCOMPARE(now.trashes[0].trashedAs, std::string("/t/files/x"));
    journal.copyBegins(at("/a/y"), at("/b/02"));
    journal.copyFailed(at("/a/y"), at("/b/02"));
    QVERIFY(read().copies[1].failed);
    journal.replaceBegins(at("/b/03"), {1, 9, 3, 4});
    journal.replaced(at("/b/03"), false, std::string());
    now = read();
    QVERIFY(now.trashes[1].replaced && now.trashes[1].failed);
    journal.runEnds();
}

// A path the run gives outside its From or To folder (or in a folder inside them) is read
// back as no plain name directly in the folder, never as one of its entries.
void tst_RunJournal::pathOutsideTheRunsFoldersNamesNoneOfTheirs()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    journal.runBegins(at("/a/"), at("/b/"));
    journal.copyBegins(at("/elsewhere/x"), at("/b/sub/01"));
    journal.trashBegins(at("/a/../x"), {1, 5, 3, 4});
    journal.runEnds();

    const JournalContents read = readJournal(journal.filePath());
    QCOMPARE(read.from, at("/a/"));
    QCOMPARE(read.to, at("/b/"));
    QCOMPARE(read.copies.size(), std::size_t(1));
    QVERIFY(!platform::isPlainName(read.copies[0].source.substr(at("/a/").size())));
    QVERIFY(!platform::isPlainName(read.copies[0].target.substr(at("/a/").size())));
    QCOMPARE(read.trashes.size(), std::size_t(1));
    QVERIFY(!platform::isPlainName(read.trashes[0].source.substr(at("/a/").size())));
}

// Whatever a crash or a full disk cut off, the journal reads as the steps before the cut
// (a step cut short is not read), and one cut within its header is refused.
void tst_RunJournal::cutShortAnywhereReadsWhatCameBefore()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    journal.runBegins(at("/photos/from/"), at("/photos/to/"));
    journal.copyBegins(at("/photos/from/a b.jpg"), at("/photos/to/01.jpg"));
    journal.copyMade(at("/photos/from/a b.jpg"), at("/photos/to/01.jpg"), {{1, 5, 3, 4}, {1, 2, 3, 4}});
    journal.trashBegins(at("/photos/from/a b.jpg"), {1, 5, 3, 4});
    journal.trashed(at("/photos/from/a b.jpg"), true, "/t/files/a b.jpg");
    journal.runEnds();
    const QByteArray full = contentOf(journal.filePath());
    const qsizetype header = full.indexOf("\ncopy-begin") + 1;
    QVERIFY(header > 0);
    // Where the record of a kind ends, its line break included.
    const auto endOf = [&](const char *kind) { return full.indexOf('\n', full.indexOf(kind) + 1) + 1; };

    for (qsizetype cut = 1; cut < full.size(); ++cut) {
        {
            QFile file(journal.filePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(full.left(cut)), cut);
        }
        const JournalContents read = readJournal(journal.filePath());
        if (cut < qsizetype(sizeof "quillet-journal 2")) {
            QVERIFY2(!read.found || !read.refusal.isEmpty(), qPrintable(QString::number(cut)));
            continue;
        }
        if (cut < header) {
            QVERIFY2(!read.refusal.isEmpty() && read.copies.empty(), qPrintable(QString::number(cut)));
            continue;
        }
        QVERIFY2(read.refusal.isEmpty(), qPrintable(read.refusal));
        // Only records with their line break are read.
        QCOMPARE(read.copies.size(), std::size_t(cut >= endOf("\ncopy-begin ") ? 1 : 0));
        if (!read.copies.empty()) {
            QCOMPARE(read.copies[0].target, at("/photos/to/01.jpg"));
            QCOMPARE(read.copies[0].made, cut >= endOf("\ncopy "));
        }
        QCOMPARE(read.trashes.size(), std::size_t(cut >= endOf("\ntrash-begin ") ? 1 : 0));
        if (!read.trashes.empty()) {
            QCOMPARE(read.trashes[0].source, at("/photos/from/a b.jpg"));
            QCOMPARE(read.trashes[0].done, cut >= endOf("\ntrash "));
            if (read.trashes[0].done)
                QCOMPARE(read.trashes[0].trashedAs, std::string("/t/files/a b.jpg"));
        }
    }
}

// Journals of the first version, a line per step with percent-encoded paths, are read as
// they were.
void tst_RunJournal::firstVersionIsRead()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const QString path = state.filePath(QStringLiteral("last-run"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("quillet-journal 1\nrun /a/ /b%20c/\ncopy-begin /a/x%0A /b%20c/01\n"
               "copy /a/x%0A /b%20c/01 1 2 3 4 5 6 7 8 9\ntrash-begin /a/x%0A 5 6 7 8 100\n"
               "trash /a/x%0A /t/files/x%0A\nend\nundone\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const JournalContents read = readJournal(path);
    QVERIFY(read.found && read.refusal.isEmpty() && read.undone);
    QCOMPARE(read.to, std::string("/b c/"));
    QCOMPARE(read.copies.size(), std::size_t(1));
    QCOMPARE(read.copies[0].source, std::string("/a/x\n"));
    QVERIFY(read.copies[0].made && read.copies[0].copy == platform::FileIdentity({1, 2, 3, 4}));
    QCOMPARE(read.copies[0].copyChangedNs, std::int64_t(9));
    QCOMPARE(read.trashes.size(), std::size_t(1));
    QCOMPARE(read.trashes[0].trashedAs, std::string("/t/files/x\n"));
}

void tst_RunJournal::replacementsAreRecorded()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    journal.runBegins(at("/a/"), at("/b/"));
    journal.replaceBegins(at("/b/01"), {1, 9, 3, 4});
    journal.replaced(at("/b/01"), true, "/t/files/01");
    journal.copyBegins(at("/a/x"), at("/b/01"));
    journal.replaceBegins(at("/b/02"), {1, 8, 3, 4});
    journal.replaced(at("/b/02"), false, std::string());
    journal.runEnds();

    const JournalContents read = readJournal(journal.filePath());
    QCOMPARE(read.trashes.size(), std::size_t(2));
    QVERIFY(read.trashes[0].replaced && read.trashes[0].done && !read.trashes[0].failed);
    QCOMPARE(read.trashes[0].source, at("/b/01"));
    QCOMPARE(read.trashes[0].trashedAs, std::string("/t/files/01"));
    QVERIFY(read.trashes[0].original == platform::FileIdentity({1, 9, 3, 4}));
    QVERIFY(read.trashes[1].replaced && read.trashes[1].failed);
}

#ifndef Q_OS_WIN
void tst_RunJournal::journalIsPrivate()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("state/quillet"));
    const mode_t mask = ::umask(0);
    RunJournal journal(folder);
    writeOneStep(journal);
    ::umask(mask);
    QVERIFY(journal.intact());
    QCOMPARE(modeOf(folder) & 07777, 0700);
    QCOMPARE(modeOf(journal.filePath()) & 07777, 0600);
    QVERIFY(S_ISREG(modeOf(journal.filePath())));
}

void tst_RunJournal::linkAtTheJournalIsReplacedNeverWrittenThrough()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const QString victim = state.filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    RunJournal journal(state.path());
    QVERIFY(QFile::link(victim, journal.filePath()));

    writeOneStep(journal);
    journal.runEnds();

    QVERIFY(journal.intact());
    QCOMPARE(contentOf(victim), QByteArray("precious"));
    QVERIFY(S_ISREG(modeOf(journal.filePath())));
    QCOMPARE(readJournal(journal.filePath()).copies.size(), std::size_t(1));
}

void tst_RunJournal::stateFolderThatIsALinkIsLeftAlone()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
    const QString folder = root.filePath(QStringLiteral("quillet"));
    QVERIFY(QFile::link(elsewhere, folder));

    RunJournal journal(folder);
    writeOneStep(journal);
    journal.runEnds();

    // No journal, and the run says so; the folder the link leads to is as it was.
    QVERIFY(!journal.intact());
    QCOMPARE(modeOf(elsewhere) & 07777, 0755);
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!readJournal(journal.filePath()).refusal.isEmpty());
}
#endif

QTEST_GUILESS_MAIN(tst_RunJournal)
#include "tst_runjournal.moc"
