// Taking back a run from its journal, over real folders and a private trash: a journal no one
// but the user can have written, steps that act only inside the run's own folders and the
// trash, originals back before their copies go, and copies removed only while they are
// provably the run's own.

#include "support/faultfilesystem.h"
#include "support/recordinghost.h"
#include "support/testfiles.h"
#include "support/testhome.h"
#include "support/testmounts.h"

#include "platform/filesystem.h"
#include "platform/linux/ownfolder.h"
#include "run/renameoptions.h"
#include "run/rundriver.h"
#include "run/runjournal.h"
#include "run/runlock.h"
#include "run/undolastrun.h"

#include <QDateTime>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CopyDone = QStringLiteral("Successful Copy and Rename Completed. Congratulations");

QByteArray encoded(const QByteArray &path) { return path.toPercentEncoding("/"); }

// A name or folder as the journal writes it: its length, a colon and its bytes.
QByteArray text(const QByteArray &bytes) { return QByteArray::number(bytes.size()) + ':' + bytes; }

// The journal as the first version wrote it (a line per step, absolute paths percent-encoded),
// of the steps the current one records.
QByteArray asFirstVersion(const JournalContents &journal)
{
    const auto identity = [](const platform::FileIdentity &id) {
        return QByteArray::number(quint64(id.device)) + ' ' + QByteArray::number(quint64(id.inode)) + ' '
             + QByteArray::number(quint64(id.size)) + ' ' + QByteArray::number(qint64(id.modifiedNs));
    };
    const auto path = [](const std::string &bytes) { return encoded(QByteArray::fromStdString(bytes)); };
    QMap<std::size_t, QByteArray> steps;
    for (const JournalCopy &copy : journal.copies) {
        QByteArray lines = "copy-begin " + path(copy.source) + ' ' + path(copy.target) + '\n';
        if (copy.made)
            lines += "copy " + path(copy.source) + ' ' + path(copy.target) + ' ' + identity(copy.copy) + ' '
                   + identity(copy.original) + ' ' + QByteArray::number(qint64(copy.copyChangedNs)) + '\n';
        steps.insert(copy.line, lines);
    }
    for (const JournalTrash &trash : journal.trashes) {
        const QByteArray kind = trash.replaced ? "replace" : "trash";
        QByteArray lines = kind + "-begin " + path(trash.source) + ' ' + identity(trash.original) + ' '
                         + QByteArray::number(trash.beganAt) + '\n';
        if (trash.done)
            lines += trash.failed ? kind + "-failed " + path(trash.source) + '\n'
                                  : kind + ' ' + path(trash.source) + ' '
                                        + (trash.trashedAs.empty() ? QByteArray("-") : path(trash.trashedAs)) + '\n';
        steps.insert(trash.line, lines);
    }
    QByteArray text = "quillet-journal 1\nrun " + path(journal.from) + ' ' + path(journal.to) + '\n';
    for (const QByteArray &lines : steps)
        text += lines;
    return text + "end\n";
}

// The journal's fields for the file at path as it stands: device, inode, size, mtime in ns.
QByteArray identityFields(const QByteArray &path, qint64 *changedNs = nullptr)
{
    struct stat status;
    if (::lstat(path.constData(), &status) != 0)
        return "0 0 0 0";
    if (changedNs)
        *changedNs = qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
    return QByteArray::number(quint64(status.st_dev)) + ' ' + QByteArray::number(quint64(status.st_ino)) + ' '
         + QByteArray::number(qint64(status.st_size)) + ' '
         + QByteArray::number(qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec);
}

bool appendTo(const QByteArray &path, const QByteArray &text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW);
    const bool written = fd >= 0 && ::write(fd, text.constData(), std::size_t(text.size())) == text.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

// One run's world: From, To, a folder outside both, the journal's folder and the trash.
struct World {
    QTemporaryDir root;
    QByteArray base, from, to, outside, state, trash;

    explicit World(const TestHome &home) : root(home.path() + QStringLiteral("/undo-XXXXXX"))
    {
        base = QFile::encodeName(root.path());
        from = base + "/from";
        to = base + "/to";
        outside = base + "/outside";
        state = base + "/state";
        trash = QFile::encodeName(home.trash());
        for (const QByteArray &folder : {from, to, outside})
            ::mkdir(folder.constData(), 0755);
        QDir(QFile::decodeName(trash)).removeRecursively();
    }
    // Names that are no UTF-8 are beyond QTemporaryDir.
    ~World() { std::filesystem::remove_all(std::filesystem::path(base.toStdString())); }
    QByteArray journal() const { return state + "/last-run"; }

    bool run(bool deleteAfter, bool prevent = true, platform::FileSystem *through = nullptr)
    {
        RenameOptions options;
        options.fromFolder = QFile::decodeName(from) + u'/';
        options.toFolder = QFile::decodeName(to) + u'/';
        options.preventOverwrite = prevent;
        options.deleteAfterSuccess = deleteAfter;
        options.extensionDescription = QStringLiteral("as they were");
        RunState runState;
        RecordingHost host(options);
        RunJournal runJournal(QFile::decodeName(state));
        const auto fileSystem = platform::makeNativeFileSystem();
        RunDriver(host, through ? *through : *fileSystem, &runJournal).run(options, runState);
        return host.statuses.value(host.statuses.size() - 1) == CopyDone && runJournal.intact();
    }

    UndoPlan undo(const QByteArray &journalPath = QByteArray())
    {
        UndoPlan plan = planUndo(QFile::decodeName(journalPath.isEmpty() ? journal() : journalPath),
                                 QFile::decodeName(trash));
        carryOutUndo(plan);
        return plan;
    }

    QByteArrayList trashNames(const char *part = "files") const
    {
        QByteArrayList names = folderEntries(trash + '/' + part);
        return names == QByteArrayList{"<unreadable>"} ? QByteArrayList() : names;
    }
};

QStringList stepTexts(const UndoPlan &plan)
{
    QStringList texts;
    for (const UndoStep &step : plan.steps)
        if (step.state != UndoStep::State::Done && step.state != UndoStep::State::AlreadyDone)
            texts << undoStepText(step);
    return texts;
}

} // namespace

class tst_Undo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plainRunIsUndoneInFull();
    void hostileJournals_data();
    void hostileJournals();
    void truncatedJournalsLoseNothing();
    void originalsComeBackBeforeCopiesGo_data();
    void originalsComeBackBeforeCopiesGo();
    void copyIsRemovedOnlyWhileProvablyTheRunsOwn_data();
    void copyIsRemovedOnlyWhileProvablyTheRunsOwn();
    void namesAreBytes_data();
    void namesAreBytes();
    void replacedFilesComeBack();
    void replacedFileThatCannotGoToTheTrashStays();
    void oneRunAtATime();
    void lockThatCannotBeHeldStopsTheRun_data();
    void lockThatCannotBeHeldStopsTheRun();

    // The run's folders as the journal knows them.
    void actsOnlyInTheRunsOwnFolders_data();
    void actsOnlyInTheRunsOwnFolders();
    void folderOfADiskMountedAgain_data();
    void folderOfADiskMountedAgain();
    void journalCutShortIsUndoneOnlyInPart_data();
    void journalCutShortIsUndoneOnlyInPart();
    void recordsLeftInTheTrashGoOnlyWhenTheRunsOwn_data();
    void recordsLeftInTheTrashGoOnlyWhenTheRunsOwn();

private:
    TestHome m_home;
};

void tst_Undo::initTestCase()
{
    // A private trash on the file system of the folders.
    QVERIFY(m_home.enter());
}

void tst_Undo::plainRunIsUndoneInFull()
{
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a") && writeFile(w.from + "/b.jpg", "b"));
    QVERIFY(w.run(true));
    QCOMPARE(folderContents(w.to), QByteArrayList({"01.jpg=a", "02.jpg=b"}));

    UndoPlan plan = w.undo();
    QVERIFY2(undoComplete(plan), qPrintable(stepTexts(plan).join(u'\n')));
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a", "b.jpg=b"}));
    QCOMPARE(folderEntries(w.to), QByteArrayList());
    QCOMPARE(w.trashNames(), QByteArrayList());
    QCOMPARE(w.trashNames("info"), QByteArrayList());

    // Asked again, every step is seen as done.
    plan = w.undo();
    QVERIFY(undoComplete(plan));
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a", "b.jpg=b"}));
}

void tst_Undo::hostileJournals_data()
{
    QTest::addColumn<int>("version");       // of the journal, as written then meddled with
    QTest::addColumn<QString>("meddle");
    QTest::addColumn<bool>("refusedWhole"); // nothing at all is done
    QTest::addColumn<QString>("named");     // a step refused, named so

    for (const int version : {2, 1}) {
        const char *of = version == 1 ? " (first version)" : "";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QString::fromLatin1(name) + QString::fromLatin1(of))) << version;
        };
        row("copy named through .. out of To") << "copy ../outside" << false << "Refused {to}/../outside/victim.txt";
        row("copy in a folder inside To") << "copy in subfolder" << false << "Refused {to}/sub/victim.txt";
        row("copy named ..") << "copy .." << false << "Refused {to}/..";
        row("copy whose original is outside From") << "copy of outside original" << false << "Refused {to}/victim.txt";
        row("trash entry outside every trash") << "trash outside" << false << "Refused {from}/b.jpg";
        row("original named through .. out of From") << "trash ../outside" << false
                                                     << "Refused {from}/../outside/victim.txt";
        row("garbage lines") << "garbage" << false << (version == 1 ? "Refused /" : "Refused {to}//");
    }
    QTest::newRow("journal is a symbolic link") << 2 << "journal link" << true << "";
    QTest::newRow("state folder is a symbolic link") << 2 << "state link" << true << "";
    QTest::newRow("journal writable by others") << 2 << "journal 0606" << true << "";
    QTest::newRow("journal writable by the group") << 2 << "journal 0620" << true << "";
    QTest::newRow("state folder writable by others") << 2 << "state 0777" << true << "";
    QTest::newRow("journal of another user") << 2 << "journal owner" << true << "";
    QTest::newRow("header cut short in the To folder") << 2 << "header cut" << true << "";
    QTest::newRow("header edited: From folder's length") << 2 << "header length" << true << "";
    QTest::newRow("header edited: a version to come") << 2 << "header version" << true << "";
}

void tst_Undo::hostileJournals()
{
    QFETCH(int, version);
    QFETCH(QString, meddle);
    QFETCH(bool, refusedWhole);
    QFETCH(QString, named);

    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a"));
    QVERIFY(writeFile(w.outside + "/victim.txt", "victim"));
    QVERIFY(w.run(true));
    QCOMPARE(folderContents(w.to), QByteArrayList({"01.jpg=a"}));

    const QByteArray victim = w.outside + "/victim.txt";
    QByteArray journal = w.journal();
    if (version == 1) {
        const QByteArray first = asFirstVersion(readJournal(QFile::decodeName(journal)));
        QVERIFY(::unlink(journal.constData()) == 0 && writeFile(journal, first, 0600));
    }
    qint64 changed = 0;
    const QByteArray victimFields = identityFields(victim, &changed);
    // A path of the run's folders (or beside them) as a record of the journal's version names
    // it: whole in the first, relative to the folder in the current one.
    const auto in = [&](const QByteArray &folder, const QByteArray &path) {
        if (version == 1)
            return encoded(path);
        const QByteArray name = path.startsWith(folder + '/') ? path.mid(folder.size() + 1)
                                                              : "../" + path.mid(w.base.size() + 1);
        return text(name);
    };
    const auto copyLines = [&](const QByteArray &source, const QByteArray &target) {
        const QByteArray names = in(w.from, source) + ' ' + in(w.to, target);
        return "copy-begin " + names + "\ncopy " + names + ' ' + victimFields + ' ' + victimFields + ' '
             + QByteArray::number(changed) + '\n';
    };
    const auto trashLines = [&](const QByteArray &source, const QByteArray &identity, const QByteArray &trashedAs) {
        QByteArray lines = "trash-begin " + in(w.from, source) + ' ' + identity + " 0\n";
        if (version == 1)
            return lines + "trash " + encoded(source) + ' '
                 + (trashedAs.isEmpty() ? QByteArray("-") : encoded(trashedAs)) + '\n';
        if (trashedAs.isEmpty())
            return lines + "trash " + in(w.from, source) + " -\n";
        const qsizetype slash = trashedAs.lastIndexOf('/');
        return lines + "trash-folder 7 " + text(trashedAs.left(slash)) + "\ntrash " + in(w.from, source) + " 7 "
             + text(trashedAs.mid(slash + 1)) + '\n';
    };
    if (meddle == QLatin1String("copy ../outside")) {
        QVERIFY(appendTo(journal, copyLines(w.from + "/a.jpg", w.to + "/../outside/victim.txt")));
    } else if (meddle == QLatin1String("copy in subfolder")) {
        QVERIFY(::mkdir((w.to + "/sub").constData(), 0755) == 0);
        QVERIFY(::rename(victim.constData(), (w.to + "/sub/victim.txt").constData()) == 0);
        QVERIFY(appendTo(journal, copyLines(w.from + "/a.jpg", w.to + "/sub/victim.txt")));
    } else if (meddle == QLatin1String("copy ..")) {
        QVERIFY(appendTo(journal, copyLines(w.from + "/a.jpg", w.to + "/..")));
    } else if (meddle == QLatin1String("copy of outside original")) {
        QVERIFY(::rename(victim.constData(), (w.to + "/victim.txt").constData()) == 0);
        QVERIFY(appendTo(journal, copyLines(w.outside + "/one.jpg", w.to + "/victim.txt")));
    } else if (meddle == QLatin1String("trash outside")) {
        // A folder made to look like a trash, with a record that names an original of From.
        QVERIFY(::mkdir((w.outside + "/files").constData(), 0700) == 0
                && ::mkdir((w.outside + "/info").constData(), 0700) == 0);
        QVERIFY(::rename(victim.constData(), (w.outside + "/files/victim.txt").constData()) == 0);
        QVERIFY(writeFile(w.outside + "/info/victim.txt.trashinfo",
                          "[Trash Info]\nPath=" + encoded(w.from + "/b.jpg") + "\nDeletionDate=2020-01-01T00:00:00\n"));
        QVERIFY(appendTo(journal, trashLines(w.from + "/b.jpg", identityFields(w.outside + "/files/victim.txt"),
                                             w.outside + "/files/victim.txt")));
    } else if (meddle == QLatin1String("trash ../outside")) {
        QVERIFY(appendTo(journal, trashLines(w.from + "/../outside/victim.txt", victimFields, QByteArray())));
        QVERIFY(::rename(victim.constData(), (w.trash + "/files/victim.txt").constData()) == 0);
        QVERIFY(writeFile(w.trash + "/info/victim.txt.trashinfo",
                          "[Trash Info]\nPath=" + encoded(victim) + "\nDeletionDate=2020-01-01T00:00:00\n"));
    } else if (meddle == QLatin1String("journal link")) {
        QVERIFY(::rename(journal.constData(), (w.outside + "/journal").constData()) == 0);
        QVERIFY(::symlink((w.outside + "/journal").constData(), journal.constData()) == 0);
    } else if (meddle == QLatin1String("state link")) {
        QVERIFY(::symlink(w.state.constData(), (w.base + "/state-link").constData()) == 0);
        journal = w.base + "/state-link/last-run";
    } else if (meddle == QLatin1String("journal 0606")) {
        QVERIFY(::chmod(journal.constData(), 0606) == 0);
    } else if (meddle == QLatin1String("journal 0620")) {
        // Writable by a group that holds someone else: the user's private group may write to
        // it (a umask of 0002 makes it so), another may not.
        gid_t shared = ::getegid();
        if (platform::posix::isPrivateGroupOf(::geteuid(), shared)) {
            std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
            groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
            const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t group) {
                return !platform::posix::isPrivateGroupOf(::geteuid(), group);
            });
            if (other != groups.end())
                shared = *other;
            else if (::geteuid() == 0)
                shared = 65534;
            else
                QSKIP("the user is in no group but a private one (only root can give the journal to another)");
        }
        QVERIFY(::chown(journal.constData(), uid_t(-1), shared) == 0);
        QVERIFY(::chmod(journal.constData(), 0620) == 0);
    } else if (meddle == QLatin1String("state 0777")) {
        QVERIFY(::chmod(w.state.constData(), 0777) == 0);
    } else if (meddle == QLatin1String("journal owner")) {
        if (::geteuid() != 0)
            QSKIP("only root can give the journal to another user");
        QVERIFY(::chown(journal.constData(), 65534, 65534) == 0);
    } else if (meddle == QLatin1String("garbage")) {
        const QByteArray slash = version == 1 ? QByteArray("%2F") : text("/");
        QVERIFY(appendTo(journal, QByteArray("copy\ncopy-begin\ntrash x y z\n\xff\xfe\0\x01 junk\n", 38)
                                      + "copy 2:ab 1:\ntrash-folder x 1:/\ncopy-begin " + slash + ' ' + slash
                                      + "\ncopy " + slash + ' ' + slash + " 1 2 3 4 5 6 7 8 9\n"
                                      + "trash-begin a b c d e f\ntrash 1:a 3 1:b\ncopy-begin 99999:x\n"));
    } else if (meddle.startsWith(QLatin1String("header"))) {
        QByteArray content = readFile(journal);
        const qsizetype toAt = content.indexOf("\nto ") + 1;
        if (meddle == QLatin1String("header cut"))
            content.truncate(toAt + 6);
        else if (meddle == QLatin1String("header length"))
            // One digit more in the From folder's length.
            content.replace(0, toAt, "quillet-journal 2\nfrom " + text(w.from).insert(1, '0') + '\n');
        else
            content.replace(0, 17, "quillet-journal 3");
        QVERIFY(::unlink(journal.constData()) == 0 && writeFile(journal, content, 0600));
    }
    const QByteArrayList outsideBefore = folderContents(w.outside);
    const QByteArrayList toBefore = folderContents(w.to);

    UndoPlan plan = w.undo(journal);

    QVERIFY(!undoComplete(plan));
    QCOMPARE(folderContents(w.outside), outsideBefore);
    if (refusedWhole) {
        QVERIFY(!plan.refusal.isEmpty());
        QCOMPARE(folderContents(w.to), toBefore);
        QCOMPARE(folderEntries(w.from), QByteArrayList());
        QCOMPARE(w.trashNames(), QByteArrayList({"a.jpg"}));
        return;
    }
    // The run's own steps are taken back all the same; the foreign one is named.
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a"}));
    QVERIFY(!folderEntries(w.to).contains("01.jpg"));
    const QStringList texts = stepTexts(plan);
    if (!named.isEmpty()) {
        named.replace(QStringLiteral("{to}"), QFile::decodeName(w.to));
        named.replace(QStringLiteral("{from}"), QFile::decodeName(w.from));
        QVERIFY2(texts.size() == 1 && texts.first().startsWith(named + u':'), qPrintable(texts.join(u'\n')));
    }
    if (meddle == QLatin1String("copy in subfolder"))
        QCOMPARE(readFile(w.to + "/sub/victim.txt"), QByteArray("victim"));
    if (meddle == QLatin1String("copy of outside original"))
        QCOMPARE(readFile(w.to + "/victim.txt"), QByteArray("victim"));
    if (meddle == QLatin1String("trash ../outside"))
        QCOMPARE(w.trashNames(), QByteArrayList({"victim.txt"}));
    if (meddle == QLatin1String("trash outside")) {
        QCOMPARE(readFile(w.outside + "/files/victim.txt"), QByteArray("victim"));
        QVERIFY(QFile::exists(QFile::decodeName(w.outside + "/info/victim.txt.trashinfo")));
        QVERIFY(!QFile::exists(QFile::decodeName(w.from + "/b.jpg")));
    }
}

// A journal cut short anywhere (a killed run, a full disk) takes back what it tells and
// never removes a copy whose original it cannot put back.
void tst_Undo::truncatedJournalsLoseNothing()
{
    QByteArray full;
    {
        World w(m_home);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(writeFile(w.from + '/' + name, name));
        QVERIFY(w.run(true));
        full = readFile(w.journal());
    }
    const qsizetype length = full.size();
    QList<qsizetype> cuts;
    for (qsizetype at = 0; at < length; ++at)
        if (full.at(at) == '\n')
            cuts << at + 1 << at - 3;
    for (const qsizetype cut : cuts) {
        if (cut <= 0)
            continue;
        World w(m_home);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(writeFile(w.from + '/' + name, name));
        QVERIFY(w.run(true));
        QVERIFY(::truncate(w.journal().constData(), cut) == 0);

        w.undo();

        const QByteArrayList from = folderContents(w.from);
        const QByteArrayList to = folderContents(w.to);
        const QByteArrayList trash = folderContents(w.trash + "/files");
        const QByteArrayList copies{"01.jpg=a.jpg", "02.jpg=b.jpg", "03.jpg=c.jpg"};
        for (int i = 0; i < 3; ++i) {
            const QByteArray name = QByteArray(1, char('a' + i)) + ".jpg";
            const QByteArray original = name + '=' + name;
            const bool back = from.contains(original);
            QVERIFY2(back || (trash.contains(original) && to.contains(copies[i])),
                     qPrintable(QStringLiteral("cut at %1: %2 lost").arg(cut).arg(QString::fromUtf8(name))));
        }
    }
}

void tst_Undo::originalsComeBackBeforeCopiesGo_data()
{
    QTest::addColumn<QString>("meddle");
    QTest::newRow("From folder renamed away") << "rename from";
    QTest::newRow("another file at an original's path") << "take path";
    QTest::newRow("a link at an original's path") << "link at path";
}

void tst_Undo::originalsComeBackBeforeCopiesGo()
{
    QFETCH(QString, meddle);
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a") && writeFile(w.from + "/b.jpg", "b"));
    QVERIFY(w.run(true));

    QByteArray from = w.from;
    if (meddle == QLatin1String("rename from")) {
        QVERIFY(::rename(w.from.constData(), (w.base + "/moved").constData()) == 0);
        from = w.base + "/moved";
    } else if (meddle == QLatin1String("take path")) {
        QVERIFY(writeFile(w.from + "/b.jpg", "a new b"));
    } else {
        QVERIFY(::symlink("/nowhere", (w.from + "/b.jpg").constData()) == 0);
    }

    const UndoPlan plan = w.undo();

    QVERIFY(!undoComplete(plan));
    // Whatever could not come back still has both its copy and its entry in the trash.
    const bool movedAway = meddle == QLatin1String("rename from");
    QCOMPARE(folderContents(w.to), movedAway ? QByteArrayList({"01.jpg=a", "02.jpg=b"}) : QByteArrayList({"02.jpg=b"}));
    QCOMPARE(folderContents(w.trash + "/files"), movedAway ? QByteArrayList({"a.jpg=a", "b.jpg=b"})
                                                           : QByteArrayList({"b.jpg=b"}));
    if (!movedAway)
        QCOMPARE(readFile(w.from + "/a.jpg"), QByteArray("a"));
    if (meddle == QLatin1String("take path"))
        QCOMPARE(readFile(from + "/b.jpg"), QByteArray("a new b"));
    const QStringList texts = stepTexts(plan);
    QVERIFY2(texts.contains(QStringLiteral("Left %1/02.jpg: its original %2/b.jpg could not be put back")
                                .arg(QFile::decodeName(w.to), QFile::decodeName(w.from))),
             qPrintable(texts.join(u'\n')));
}

void tst_Undo::copyIsRemovedOnlyWhileProvablyTheRunsOwn_data()
{
    QTest::addColumn<QString>("meddle");
    QTest::newRow("edited, size and time put back") << "edit";
    QTest::newRow("given a second name") << "hard link";
    QTest::newRow("replaced by a file of its name") << "replace";
}

void tst_Undo::copyIsRemovedOnlyWhileProvablyTheRunsOwn()
{
    QFETCH(QString, meddle);
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "original"));
    QVERIFY(w.run(false));
    const QByteArray copy = w.to + "/01.jpg";
    QByteArray expected = "original";
    if (meddle == QLatin1String("edit")) {
        struct stat before;
        QVERIFY(::stat(copy.constData(), &before) == 0);
        const int fd = ::open(copy.constData(), O_WRONLY);
        QVERIFY(fd >= 0 && ::pwrite(fd, "ORIGINAL", 8, 0) == 8);
        ::close(fd);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, copy.constData(), times, 0) == 0);
        expected = "ORIGINAL";
    } else if (meddle == QLatin1String("hard link")) {
        QVERIFY(::link(copy.constData(), (w.outside + "/kept.jpg").constData()) == 0);
    } else {
        QVERIFY(::unlink(copy.constData()) == 0 && writeFile(copy, "original"));
    }

    const UndoPlan plan = w.undo();

    QVERIFY(!undoComplete(plan));
    QCOMPARE(readFile(copy), expected);
    QCOMPARE(readFile(w.from + "/a.jpg"), QByteArray("original"));
    QCOMPARE(stepTexts(plan), QStringList{QStringLiteral("Left %1: it changed since the run").arg(QFile::decodeName(copy))});
}

void tst_Undo::namesAreBytes_data()
{
    QTest::addColumn<bool>("killedBeforeItsLine"); // between the trash move and its journal line
    QTest::newRow("complete run") << false;
    QTest::newRow("killed between the trash move and its line") << true;
}

void tst_Undo::namesAreBytes()
{
    QFETCH(bool, killedBeforeItsLine);
    World w(m_home);
    const QByteArray name = "caf\xe9.jpg";
    QVERIFY(writeFile(w.from + '/' + name, "latin-1 name"));
    QVERIFY(writeFile(w.from + "/b\x01\n.jpg", "control bytes"));
    QVERIFY(w.run(true));
    QCOMPARE(w.trashNames().size(), 2);
    if (killedBeforeItsLine) {
        // What a kill right after the moves leaves: their intents, no answers.
        QByteArrayList lines = readFile(w.journal()).split('\n');
        lines.removeIf([](const QByteArray &line) { return line.startsWith("trash ") || line == "end"; });
        QVERIFY(::unlink(w.journal().constData()) == 0);
        QVERIFY(writeFile(w.journal(), lines.join('\n'), 0600));
    }

    const UndoPlan plan = w.undo();

    QVERIFY2(undoComplete(plan), qPrintable(stepTexts(plan).join(u'\n')));
    QCOMPARE(folderContents(w.from), QByteArrayList({"b\x01\n.jpg=control bytes", name + "=latin-1 name"}));
    QCOMPARE(folderEntries(w.to), QByteArrayList());
    QCOMPARE(w.trashNames(), QByteArrayList());
    QCOMPARE(w.trashNames("info"), QByteArrayList());
}

// With overwriting allowed, the files the copies took the place of are in the trash, and the
// undo puts them back once the copies are gone.
void tst_Undo::replacedFilesComeBack()
{
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a") && writeFile(w.from + "/b.jpg", "b"));
    QVERIFY(writeFile(w.to + "/01.jpg", "old 01") && writeFile(w.to + "/02.jpg", "old 02"));
    QVERIFY(w.run(true, /*prevent=*/false));
    QCOMPARE(folderContents(w.to), QByteArrayList({"01.jpg=a", "02.jpg=b"}));
    QCOMPARE(folderContents(w.trash + "/files"),
             QByteArrayList({"01.jpg=old 01", "02.jpg=old 02", "a.jpg=a", "b.jpg=b"}));

    const UndoPlan plan = w.undo();

    QVERIFY2(undoComplete(plan), qPrintable(stepTexts(plan).join(u'\n')));
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a", "b.jpg=b"}));
    QCOMPARE(folderContents(w.to), QByteArrayList({"01.jpg=old 01", "02.jpg=old 02"}));
    QCOMPARE(w.trashNames(), QByteArrayList());
    QCOMPARE(w.trashNames("info"), QByteArrayList());
}

void tst_Undo::replacedFileThatCannotGoToTheTrashStays()
{
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a"));
    QVERIFY(writeFile(w.to + "/01.jpg", "old 01"));
    const auto native = platform::makeNativeFileSystem();
    FaultFileSystem refusing(*native);
    refusing.failTrashOf = [](const std::string &) { return true; };

    QVERIFY(!w.run(true, /*prevent=*/false, &refusing));

    QCOMPARE(folderContents(w.to), QByteArrayList({"01.jpg=old 01"}));
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a"}));
    QCOMPARE(refusing.copies, 0);
    // Nothing is there to take back.
    const UndoPlan plan = w.undo();
    QVERIFY(undoComplete(plan));
    QCOMPARE(folderContents(w.to), QByteArrayList({"01.jpg=old 01"}));
}

void tst_Undo::oneRunAtATime()
{
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a"));
    {
        const RunLock first(QFile::decodeName(w.state));
        QCOMPARE(first.state(), RunLock::State::Held);
        QVERIFY(RunLock(QFile::decodeName(w.state)).busy());

        RenameOptions options;
        options.fromFolder = QFile::decodeName(w.from) + u'/';
        options.toFolder = QFile::decodeName(w.to) + u'/';
        RunState state;
        RecordingHost host(options);
        RunJournal journal(QFile::decodeName(w.state));
        const auto fileSystem = platform::makeNativeFileSystem();
        RunDriver(host, *fileSystem, &journal).run(options, state);

        QCOMPARE(host.messages.size(), 1);
        QVERIFY(host.messages.first().text.contains(QStringLiteral("another run is in progress")));
        QCOMPARE(host.messages.first().buttons, MessageButtons::Ok);
        QCOMPARE(folderEntries(w.to), QByteArrayList());
        QVERIFY(!QFile::exists(QFile::decodeName(w.journal())));
    }
    // Once the first holder is gone the lock is free again.
    QCOMPARE(RunLock(QFile::decodeName(w.state)).state(), RunLock::State::Held);
    QVERIFY(w.run(false));
}

void tst_Undo::lockThatCannotBeHeldStopsTheRun_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("named"); // why, as the refusal says it
    QTest::newRow("a folder at the lock's name") << "folder" << "run.lock is a folder";
    QTest::newRow("a fifo at the lock's name") << "fifo" << "run.lock is not a regular file";
    QTest::newRow("a dangling link at the lock's name") << "dangling link" << "run.lock is a symbolic link";
}

// A run that cannot hold the lock could share the journal with another: it does not start.
void tst_Undo::lockThatCannotBeHeldStopsTheRun()
{
    QFETCH(QString, lock);
    QFETCH(QString, named);
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a"));
    QVERIFY(::mkdir(w.state.constData(), 0700) == 0);
    const QByteArray at = w.state + "/run.lock";
    if (lock == QLatin1String("folder"))
        QVERIFY(::mkdir(at.constData(), 0700) == 0);
    else if (lock == QLatin1String("fifo"))
        QVERIFY(::mkfifo(at.constData(), 0600) == 0);
    else
        QVERIFY(::symlink((w.base + "/nowhere").constData(), at.constData()) == 0);

    RenameOptions options;
    options.fromFolder = QFile::decodeName(w.from) + u'/';
    options.toFolder = QFile::decodeName(w.to) + u'/';
    options.deleteAfterSuccess = true;
    RunState state;
    RecordingHost host(options);
    RunJournal journal(QFile::decodeName(w.state));
    const auto fileSystem = platform::makeNativeFileSystem();
    const RunResult result = RunDriver(host, *fileSystem, &journal).run(options, state);

    QCOMPARE(result.outcome, RunOutcome::Refused);
    QCOMPARE(host.messages.size(), 1);
    QVERIFY2(host.messages.first().text.startsWith(QStringLiteral("Not started: "))
                 && host.messages.first().text.contains(named),
             qPrintable(host.messages.first().text));
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a"}));
    QCOMPARE(folderEntries(w.to), QByteArrayList());
    QVERIFY(!QFile::exists(QFile::decodeName(w.journal())));
    QVERIFY(!QFile::exists(QFile::decodeName(w.base + "/nowhere")));
}

void tst_Undo::actsOnlyInTheRunsOwnFolders_data()
{
    QTest::addColumn<QString>("meddle");
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<bool>("olderJournal"); // written without the folders' identities
    QTest::addColumn<QStringList>("named"); // the starts of the texts of what was left
    QTest::newRow("a link to another folder at From's path") << "link from" << true << false
                                                            << QStringList{"Refused {from}/a.jpg: the run's From folder {from} is reached through the symbolic link {from}",
                                                                           "Left {to}/01.jpg: its original {from}/a.jpg could not be put back"};
    QTest::newRow("a link to another folder at From's path/older journal") << "link from" << true << true
                                                            << QStringList{"Refused {from}/a.jpg: the run's From folder {from} is reached through the symbolic link {from}",
                                                                           "Left {to}/01.jpg: its original {from}/a.jpg could not be put back"};
    QTest::newRow("a link to another folder at To's path") << "link to" << false << false
                                                          << QStringList{"Refused {to}/01.jpg: the run's To folder {to} is reached through the symbolic link {to}"};
    QTest::newRow("another folder at From's path") << "other from" << true << false
                                                  << QStringList{"Refused {from}/a.jpg: the run's From folder {from} is another folder than the run's",
                                                                 "Left {to}/01.jpg: its original {from}/a.jpg could not be put back"};
    QTest::newRow("To moved away") << "move to" << true << false
                                  << QStringList{"Refused {to}/01.jpg: the run's To folder {to} is gone"};
    QTest::newRow("To moved away/originals kept") << "move to" << false << false
                                                 << QStringList{"Refused {to}/01.jpg: the run's To folder {to} is gone"};
}

// An undo acts only in the run's own folders, reached without following a link; every step it
// could not take there is named, and the undo is not complete.
void tst_Undo::actsOnlyInTheRunsOwnFolders()
{
    QFETCH(QString, meddle);
    QFETCH(bool, deleteAfter);
    QFETCH(bool, olderJournal);
    QFETCH(QStringList, named);
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a"));
    QVERIFY(w.run(deleteAfter));
    QVERIFY(writeFile(w.outside + "/keep.txt", "the victim's"));
    if (olderJournal) {
        QByteArrayList lines = readFile(w.journal()).split('\n');
        QVERIFY(lines.removeIf([](const QByteArray &line) { return line.startsWith("folders "); }) == 1);
        QVERIFY(::unlink(w.journal().constData()) == 0 && writeFile(w.journal(), lines.join('\n'), 0600));
    }
    const QByteArray real = w.base + "/real";
    if (meddle == QLatin1String("link from") || meddle == QLatin1String("other from")) {
        QVERIFY(::rename(w.from.constData(), real.constData()) == 0);
        if (meddle == QLatin1String("link from"))
            QVERIFY(::symlink(w.outside.constData(), w.from.constData()) == 0);
        else
            QVERIFY(::mkdir(w.from.constData(), 0755) == 0);
    } else {
        QVERIFY(::rename(w.to.constData(), real.constData()) == 0);
        if (meddle == QLatin1String("link to"))
            QVERIFY(::symlink(w.outside.constData(), w.to.constData()) == 0);
    }
    const QByteArrayList realBefore = folderContents(real);
    const QByteArrayList trashBefore = w.trashNames();

    const UndoPlan plan = w.undo();

    QVERIFY(!undoComplete(plan));
    // Nothing went into, or out of, a folder that is not the run's.
    QCOMPARE(folderContents(w.outside), QByteArrayList({"keep.txt=the victim's"}));
    if (meddle == QLatin1String("move to")) {
        QCOMPARE(folderContents(real), QByteArrayList({"01.jpg=a"}));
        QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a"}));
        QCOMPARE(w.trashNames(), QByteArrayList());
    } else {
        QCOMPARE(folderContents(real), realBefore);
        QCOMPARE(w.trashNames(), trashBefore);
    }
    if (meddle != QLatin1String("link to") && meddle != QLatin1String("move to"))
        QCOMPARE(folderContents(w.to), QByteArrayList({"01.jpg=a"}));
    QStringList texts = stepTexts(plan);
    QCOMPARE(texts.size(), named.size());
    for (QString text : named) {
        text.replace(QStringLiteral("{from}"), QFile::decodeName(w.from));
        text.replace(QStringLiteral("{to}"), QFile::decodeName(w.to));
        QVERIFY2(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.startsWith(text); }),
                 qPrintable(text + QStringLiteral("\n among\n") + texts.join(u'\n')));
    }
}

void tst_Undo::folderOfADiskMountedAgain_data()
{
    QTest::addColumn<QString>("meddle");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("named"); // the start of a text of the undo
    QTest::newRow("the To folder's disk mounted again with a new device number")
        << "remount" << true
        << "remove the copy {to}/01.jpg; the run's To folder {to} is on a disk mounted again since the run, with "
           "another device number: only the file itself is checked";
    QTest::newRow("the To folder's disk mounted again, the copy changed on it")
        << "remount changed" << false << "Left {to}/01.jpg: it changed since the run";
    QTest::newRow("another folder at To's path on the same disk")
        << "other to" << false << "Refused {to}/01.jpg: the run's To folder {to} is another folder than the run's";
}

// A disk taken out and put back can come with a new device number: the run's To folder on it
// is then acted in through the checks of each file, and the undo says so; another folder put
// at To's path on a disk that keeps its numbers is still refused.
void tst_Undo::folderOfADiskMountedAgain()
{
    QFETCH(QString, meddle);
    QFETCH(bool, complete);
    QFETCH(QString, named);
    if (!noMounts().isEmpty())
        QSKIP(qPrintable(noMounts()));
    World w(m_home);
    const QByteArray disk = w.base + "/disk";
    QVERIFY(::mkdir(disk.constData(), 0755) == 0);
    const auto mountMemoryDisk = [&] {
        return ::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=4m") == 0 && ::mkdir((disk + "/to").constData(), 0755) == 0;
    };
    QVERIFY2(mountMemoryDisk(), std::strerror(errno));
    struct Unmount {
        QByteArray at;
        ~Unmount()
        {
            while (::umount2(at.constData(), MNT_DETACH) == 0) {
            }
        }
    } unmount{disk};
    w.to = disk + "/to";
    QVERIFY(writeFile(w.from + "/a.jpg", "a"));
    QVERIFY(w.run(true));
    struct stat before;
    QVERIFY(::stat((w.to + "/01.jpg").constData(), &before) == 0);

    // The disk's files as they were, with their times, in the folder now at To's path.
    const auto putBackCopy = [&](const QByteArray &content) {
        const QByteArray copy = w.to + "/01.jpg";
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        return writeFile(copy, content) && ::utimensat(AT_FDCWD, copy.constData(), times, 0) == 0;
    };
    struct stat folderBefore;
    QVERIFY(::stat(w.to.constData(), &folderBefore) == 0);
    if (meddle.startsWith(QLatin1String("remount"))) {
        // Mounted again: a memory disk comes back empty, and is given back what the disk
        // held. Mounted over the first, which keeps its anonymous device number taken, it
        // has another one, as a disk put back often has.
        QVERIFY2(mountMemoryDisk(), std::strerror(errno));
        QVERIFY(putBackCopy(meddle == QLatin1String("remount") ? "a" : "b"));
        struct stat folderNow;
        QVERIFY(::stat(w.to.constData(), &folderNow) == 0);
        QVERIFY(folderNow.st_dev != folderBefore.st_dev);
    } else {
        QVERIFY(::rename(w.to.constData(), (disk + "/real").constData()) == 0);
        QVERIFY(::mkdir(w.to.constData(), 0755) == 0);
        QVERIFY(putBackCopy("a"));
    }

    UndoPlan plan = planUndo(QFile::decodeName(w.journal()), QFile::decodeName(w.trash));
    QStringList texts;
    for (const UndoStep &step : plan.steps)
        texts << undoStepText(step);
    carryOutUndo(plan);
    for (const QString &text : stepTexts(plan))
        texts << text;

    QCOMPARE(undoComplete(plan), complete);
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a"}));
    if (meddle == QLatin1String("remount"))
        QCOMPARE(folderEntries(w.to), QByteArrayList());
    else
        QCOMPARE(folderContents(w.to), QByteArrayList({meddle == QLatin1String("remount changed") ? "01.jpg=b" : "01.jpg=a"}));
    if (meddle == QLatin1String("other to"))
        QCOMPARE(folderContents(disk + "/real"), QByteArrayList({"01.jpg=a"}));
    named.replace(QStringLiteral("{to}"), QFile::decodeName(w.to));
    QVERIFY2(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.startsWith(named); }),
             qPrintable(named + QStringLiteral("\n among\n") + texts.join(u'\n')));
}

void tst_Undo::journalCutShortIsUndoneOnlyInPart_data()
{
    QTest::addColumn<bool>("earlierRelease"); // its journal names no folders by their numbers
    QTest::addColumn<bool>("complete");
    // An earlier release went on past a write that a full disk cut: its journal may not tell
    // all the run did, and the undo says it is not complete.
    QTest::newRow("earlier release, cut by a full disk") << true << false;
    // This release stops at a write that failed, after cutting it back: a record cut short is
    // what a kill left in the middle of its write, and nothing came after it.
    QTest::newRow("this release, cut by a kill") << false << true;
}

// What a journal cut short tells is taken back.
void tst_Undo::journalCutShortIsUndoneOnlyInPart()
{
    QFETCH(bool, earlierRelease);
    QFETCH(bool, complete);
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a") && writeFile(w.from + "/b.jpg", "b"));
    QVERIFY(w.run(true));
    QByteArray journal = readFile(w.journal());
    journal.truncate(journal.lastIndexOf("\nend\n") + 1);
    if (earlierRelease) {
        const qsizetype folders = journal.indexOf("\nfolders ");
        QVERIFY(folders > 0);
        journal.remove(folders + 1, journal.indexOf('\n', folders + 1) - folders);
    }
    QVERIFY(::unlink(w.journal().constData()) == 0);
    QVERIFY(writeFile(w.journal(), journal + "copy-begin 5:c.jpg 6:03.", 0600));

    const UndoPlan plan = w.undo();

    QCOMPARE(undoComplete(plan), complete);
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a", "b.jpg=b"}));
    QCOMPARE(folderEntries(w.to), QByteArrayList());
    if (!complete) {
        QCOMPARE(stepTexts(plan), QStringList{QStringLiteral("The journal %1 ends with a record cut short: what the run "
                                                            "did after it is not recorded, and cannot be taken back")
                                                 .arg(QFile::decodeName(w.journal()))});
        return;
    }
    // Marked undone on a line of its own: the next undo finds nothing left to do.
    QVERIFY(markJournalUndone(QFile::decodeName(w.journal())));
    QVERIFY(readFile(w.journal()).endsWith("\nundone\n"));
    QVERIFY(readJournal(QFile::decodeName(w.journal())).undone);
}

void tst_Undo::recordsLeftInTheTrashGoOnlyWhenTheRunsOwn_data()
{
    QTest::addColumn<QByteArray>("name");     // of the record, without .trashinfo
    QTest::addColumn<QByteArray>("content");  // {from} and {date} stand for the From folder, now
    QTest::addColumn<bool>("fileInTrash");     // the trash holds a file of that name
    QTest::addColumn<bool>("startedAfter");    // the journal says the run began after the record
    QTest::addColumn<bool>("removed");
    const QByteArray path = "[Trash Info]\nPath={from}/b.jpg\nDeletionDate=";
    // Written ahead for an original that a kill kept from going, cut short before its path:
    // the original still stands in the From folder, and the journal never began its move.
    QTest::newRow("empty, its original still there") << QByteArray("b.jpg") << QByteArray() << false << false << true;
    QTest::newRow("its start only, its original still there")
        << QByteArray("b.jpg") << QByteArray("[Trash Info]\nPa") << false << false << true;
    QTest::newRow("empty, numbered, its original still there")
        << QByteArray("b.jpg.2") << QByteArray() << false << false << true;
    QTest::newRow("whole, of this run") << QByteArray("b.jpg") << path + "{date}\n" << false << false << true;
    // What no kill of this run can have left stays.
    QTest::newRow("empty, no original of its name") << QByteArray("c.jpg") << QByteArray() << false << false << false;
    QTest::newRow("empty, its file in the trash") << QByteArray("b.jpg") << QByteArray() << true << false << false;
    QTest::newRow("empty, made before the run") << QByteArray("b.jpg") << QByteArray() << false << true << false;
    QTest::newRow("another record's content") << QByteArray("b.jpg") << QByteArray("[Trash Info]\nDeletionDate=")
                                             << false << false << false;
    QTest::newRow("whole, of an older deletion")
        << QByteArray("b.jpg") << path + "2020-01-01T00:00:00\n" << false << false << false;
    QTest::newRow("whole, made before the run") << QByteArray("b.jpg") << path + "{date}\n" << false << true << false;
}

// A kill can leave a record without its file in the trash (one written ahead for an original
// that then never went): the undo takes it away, and only a record the run can have written.
void tst_Undo::recordsLeftInTheTrashGoOnlyWhenTheRunsOwn()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, fileInTrash);
    QFETCH(bool, startedAfter);
    QFETCH(bool, removed);
    World w(m_home);
    QVERIFY(writeFile(w.from + "/a.jpg", "a") && writeFile(w.from + "/b.jpg", "b"));
    QVERIFY(w.run(false));
    if (startedAfter) {
        QByteArrayList lines = readFile(w.journal()).split('\n');
        QVERIFY(lines.removeIf([](const QByteArray &line) { return line.startsWith("started "); }) == 1);
        lines.insert(3, "started " + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600));
        QVERIFY(::unlink(w.journal().constData()) == 0 && writeFile(w.journal(), lines.join('\n'), 0600));
    }
    for (const char *part : {"", "/files", "/info"})
        QVERIFY(::mkdir((w.trash + part).constData(), 0700) == 0);
    content.replace("{from}", encoded(w.from));
    content.replace("{date}", QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1());
    const QByteArray record = w.trash + "/info/" + name + ".trashinfo";
    QVERIFY(writeFile(record, content, 0600));
    if (fileInTrash)
        QVERIFY(writeFile(w.trash + "/files/" + name, "b"));

    const UndoPlan plan = w.undo();

    QVERIFY(undoComplete(plan));
    QCOMPARE(folderContents(w.from), QByteArrayList({"a.jpg=a", "b.jpg=b"}));
    QCOMPARE(folderEntries(w.to), QByteArrayList());
    QCOMPARE(QFile::exists(QFile::decodeName(record)), !removed);
}

int main(int argc, char *argv[]) { return mountsMain<tst_Undo>(argc, argv); }
#include "tst_undo.moc"
