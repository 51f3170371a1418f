// Runs to the disks users' files live on, one row per file system: loop images of ext4,
// btrfs and XFS, a memory file system, exFAT, NTFS and FAT (through the kernel's driver where
// the machine has one, through FUSE otherwise), a case-folding ext4 folder, and a FUSE view
// of another folder as a network folder is one. The program runs as a user starts it; the
// mounts are made in a mount namespace of this test's own. A row whose disk the machine
// cannot mount skips, saying why.

#include "support/ownchildren.h"
#include "support/testfiles.h"
#include "support/testmounts.h"

#include "platform/filesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why this process has no mounts of its own, when it has none.
QString g_noMounts;

// How a row's disk takes a name ending in a dot.
enum class LastDot { Held, Refused, RefusedByKernelDriver };

} // namespace

Q_DECLARE_METATYPE(LastDot)

class tst_Disks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void runAndUndoRestoreEverything_data() { disks(); }
    void runAndUndoRestoreEverything();
    void planAgreesWithRunOverCaseVariant_data() { disks(); }
    void planAgreesWithRunOverCaseVariant();
    void nameTheDiskCannotHoldIsRefusedBeforeAnyFile_data() { disks(); }
    void nameTheDiskCannotHoldIsRefusedBeforeAnyFile();

    void renameInPlaceIsUndone_data() { disks(); }
    void renameInPlaceIsUndone();
    void copiesAheadAgainAfterARunToTheDisk_data();
    void copiesAheadAgainAfterARunToTheDisk();
    void killWhilePublishingThenUndoLosesNothing_data();
    void killWhilePublishingThenUndoLosesNothing();

private:
    void disks();
    QByteArray root() const { return QFile::encodeName(m_root.path()); }
    struct QuilletRun {
        int code = -1;
        QString out, err;
        QString shown() const { return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(code).arg(out, err); }
    };
    QuilletRun runQuillet(const QStringList &arguments) const;
    QProcessEnvironment quilletEnvironment() const;
    // A fresh From folder with the files given, name=content.
    QByteArray makeFrom(const QList<QPair<QByteArray, QByteArray>> &files);

    QTemporaryDir m_root;
    QByteArray m_at;     // where the row's disk is mounted
    QByteArray m_to;     // the To folder on it, made empty
    QString m_driver;    // "kernel" or "fuse"
    bool m_mounted = false;
};

void tst_Disks::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(adoptOrphans());
    for (const char *folder : {"/home", "/home/data", "/home/state", "/home/config", "/runtime", "/disk", "/shared"})
        QVERIFY(::mkdir((root() + folder).constData(), 0700) == 0);
    QVERIFY(::chmod((root() + "/shared").constData(), 0777) == 0);
}

void tst_Disks::cleanupTestCase()
{
    // FUSE drivers that outlived their mount are this test's children by now.
    endOwnChildren();
}

void tst_Disks::disks()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("foldsCase");
    QTest::addColumn<bool>("refusesColon");
    QTest::addColumn<LastDot>("lastDot");

    QTest::newRow("ext4") << QByteArray("ext4") << false << false << LastDot::Held;
    QTest::newRow("tmpfs") << QByteArray("tmpfs") << false << false << LastDot::Held;
    QTest::newRow("btrfs") << QByteArray("btrfs") << false << false << LastDot::Held;
    QTest::newRow("xfs") << QByteArray("xfs") << false << false << LastDot::Held;
    QTest::newRow("ext4 casefold folder") << QByteArray("ext4 casefold") << true << false << LastDot::Held;
    // exFAT and FAT refuse the characters Windows does; the kernel's drivers drop a last dot,
    // the FUSE ones keep it.
    QTest::newRow("exfat") << QByteArray("exfat") << true << true << LastDot::RefusedByKernelDriver;
    QTest::newRow("fat") << QByteArray("fat") << true << true << LastDot::RefusedByKernelDriver;
    // ntfs-3g keeps names as Linux writes them, unless it is told to keep to Windows names.
    QTest::newRow("ntfs") << QByteArray("ntfs") << false << false << LastDot::Held;
    QTest::newRow("ntfs windows names") << QByteArray("ntfs windows names") << false << true << LastDot::Refused;
    QTest::newRow("bindfs") << QByteArray("bindfs") << false << false << LastDot::Held;
}

void tst_Disks::init()
{
    if (!g_noMounts.isEmpty())
        QSKIP(qPrintable(QStringLiteral("mounts cannot be made here (") + g_noMounts + u')'));
    QFETCH(QByteArray, kind);
    // Each row starts from no trash, no journal and an empty disk.
    for (const char *folder : {"/home/data", "/home/state", "/shared"}) {
        QDir(QFile::decodeName(root() + folder)).removeRecursively();
        QVERIFY(::mkdir((root() + folder).constData(), 0777) == 0);
    }
    m_at = root() + "/disk";
    ::unlink((root() + "/disk.img").constData());
    QString why;
    if (!mountDisk(kind, root() + "/disk.img", m_at, root() + "/shared", m_driver, why))
        QSKIP(qPrintable(QStringLiteral("%1 cannot be mounted here (%2)").arg(QString::fromLatin1(kind), why)));
    m_mounted = true;
    m_to = m_at + (kind == "ext4 casefold" ? "/cf/To" : "/To");
    QVERIFY2(::mkdir(m_to.constData(), 0777) == 0, std::strerror(errno));
}

void tst_Disks::cleanup()
{
    if (m_mounted)
        unmountDisk(m_at);
    m_mounted = false;
    QDir(QFile::decodeName(root() + "/from")).removeRecursively();
}

QProcessEnvironment tst_Disks::quilletEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), QFile::decodeName(root() + "/home"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QFile::decodeName(root() + "/home/state"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName(root() + "/home/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QFile::decodeName(root() + "/home/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFile::decodeName(root() + "/runtime"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

tst_Disks::QuilletRun tst_Disks::runQuillet(const QStringList &arguments) const
{
    QProcess quillet;
    quillet.setProcessEnvironment(quilletEnvironment());
    quillet.setStandardInputFile(QProcess::nullDevice());
    quillet.start(QStringLiteral(QUILLET_BINARY), arguments);
    QuilletRun run;
    if (!quillet.waitForFinished(120000))
        return run;
    run.code = quillet.exitStatus() == QProcess::NormalExit ? quillet.exitCode() : -1;
    run.out = QString::fromUtf8(quillet.readAllStandardOutput());
    run.err = QString::fromUtf8(quillet.readAllStandardError());
    return run;
}

QByteArray tst_Disks::makeFrom(const QList<QPair<QByteArray, QByteArray>> &files)
{
    const QByteArray from = root() + "/from";
    QDir(QFile::decodeName(from)).removeRecursively();
    if (::mkdir(from.constData(), 0755) != 0)
        return QByteArray();
    for (const auto &[name, content] : files)
        if (!writeFile(from + '/' + name, content, 0644))
            return QByteArray();
    return from;
}

// Copies to the disk with the originals sent to the trash; the disk is taken out and put
// back, as a card is; then the undo: every original is back with its content, and the disk
// holds what it held before, with no copy and no temporary left.
void tst_Disks::runAndUndoRestoreEverything()
{
    QFETCH(QByteArray, kind);
    const QByteArray from = makeFrom({{"IMG_1.JPG", "first"}, {"IMG_2.JPG", "second"}, {"IMG_3.JPG", ""},
                                      {"notes.txt", QByteArray(300000, 'n')}});
    QVERIFY(!from.isEmpty());
    QVERIFY(writeFile(QFile::decodeName(m_to + "/keep.txt"), "theirs"));

    const QuilletRun run = runQuillet({QStringLiteral("--from"), QFile::decodeName(from), QStringLiteral("--to"),
                                       QFile::decodeName(m_to), QStringLiteral("--prefix"), QStringLiteral("Trip "),
                                       QStringLiteral("--delete-originals"), QStringLiteral("--yes")});
    QVERIFY2(run.code == 0, qPrintable(run.shown()));
    QVERIFY2(run.out.contains(QStringLiteral("4 of 4 files done")), qPrintable(run.shown()));
    QCOMPARE(folderEntries(from), QByteArrayList{});
    QCOMPARE(folderEntries(m_to), (QByteArrayList{"Trip 01.jpg", "Trip 02.jpg", "Trip 03.jpg", "Trip 04.txt", "keep.txt"}));
    QCOMPARE(readFile(m_to + "/Trip 01.jpg"), QByteArray("first"));
    QCOMPARE(readFile(m_to + "/Trip 02.jpg"), QByteArray("second"));
    QCOMPARE(readFile(m_to + "/Trip 03.jpg"), QByteArray());
    QCOMPARE(readFile(m_to + "/Trip 04.txt"), QByteArray(300000, 'n'));

    // A memory disk does not outlive its mount.
    if (kind != "tmpfs") {
        unmountDisk(m_at);
        m_mounted = false;
        QString why;
        QVERIFY2(mountDisk(kind, root() + "/disk.img", m_at, root() + "/shared", m_driver, why, /*again=*/true),
                 qPrintable(why));
        m_mounted = true;
    }

    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QVERIFY2(undo.out.contains(QStringLiteral("is undone")), qPrintable(undo.shown()));
    QCOMPARE(folderEntries(from), (QByteArrayList{"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG", "notes.txt"}));
    QCOMPARE(readFile(from + "/IMG_1.JPG"), QByteArray("first"));
    QCOMPARE(readFile(from + "/notes.txt"), QByteArray(300000, 'n'));
    QCOMPARE(folderEntries(m_to), QByteArrayList{"keep.txt"});
    QCOMPARE(readFile(m_to + "/keep.txt"), QByteArray("theirs"));
}

// A file whose name differs from a new name only in case stands in the To folder: where the
// disk finds names whatever their case, that number is taken, and the plan says so as the
// run then does it.
void tst_Disks::planAgreesWithRunOverCaseVariant()
{
    QFETCH(bool, foldsCase);
    const QByteArray from = makeFrom({{"a.jpg", "A"}, {"b.jpg", "B"}});
    QVERIFY(!from.isEmpty());
    QVERIFY(writeFile(QFile::decodeName(m_to + "/Trip 01.JPG"), "theirs"));
    const QStringList arguments = {QStringLiteral("--from"), QFile::decodeName(from), QStringLiteral("--to"),
                                   QFile::decodeName(m_to), QStringLiteral("--prefix"), QStringLiteral("Trip ")};

    const QuilletRun plan = runQuillet(arguments + QStringList{QStringLiteral("--dry-run")});
    QVERIFY2(plan.code == 0, qPrintable(plan.shown()));
    const QString expected = foldsCase ? QStringLiteral("a.jpg -> Trip 02.jpg\nb.jpg -> Trip 03.jpg\n")
                                       : QStringLiteral("a.jpg -> Trip 01.jpg\nb.jpg -> Trip 02.jpg\n");
    QCOMPARE(plan.out, expected);

    const QuilletRun run = runQuillet(arguments + QStringList{QStringLiteral("--yes")});
    QVERIFY2(run.code == 0, qPrintable(run.shown()));
    const QByteArrayList made = foldsCase ? QByteArrayList{"Trip 01.JPG", "Trip 02.jpg", "Trip 03.jpg"}
                                          : QByteArrayList{"Trip 01.JPG", "Trip 01.jpg", "Trip 02.jpg"};
    QCOMPARE(folderEntries(m_to), made);
    QCOMPARE(readFile(m_to + "/Trip 01.JPG"), QByteArray("theirs"));
    QCOMPARE(readFile(m_to + '/' + made[1]), QByteArray("A"));
    QCOMPARE(readFile(m_to + '/' + made[2]), QByteArray("B"));
}

// New names with a character or an ending the disk cannot hold: the plan names the file and
// why, and the run refuses before it copies anything. Where the disk holds them, they are
// written as they are.
void tst_Disks::nameTheDiskCannotHoldIsRefusedBeforeAnyFile()
{
    QFETCH(bool, refusesColon);
    QFETCH(LastDot, lastDot);
    const bool refusesDot = lastDot == LastDot::Refused
        || (lastDot == LastDot::RefusedByKernelDriver && m_driver == QLatin1String("kernel"));
    const QByteArray from = makeFrom({{"a.jpg", "A"}, {"b.jpg", "B"}});
    QVERIFY(!from.isEmpty());

    struct Case {
        QStringList options;
        bool refused;
        QString why;
        QByteArrayList written;
    };
    const QList<Case> cases = {
        {{QStringLiteral("--prefix"), QStringLiteral("Trip 10:30 ")}, refusesColon, QStringLiteral("hold \":\""),
         {"Trip 10:30 01.jpg", "Trip 10:30 02.jpg"}},
        {{QStringLiteral("--prefix"), QString(), QStringLiteral("--replace-extensions"), QString()}, refusesDot,
         QStringLiteral("end in a dot"), {"01.", "02."}},
    };
    for (const Case &c : cases) {
        const QStringList arguments = QStringList{QStringLiteral("--from"), QFile::decodeName(from),
                                                  QStringLiteral("--to"), QFile::decodeName(m_to)}
                                    + c.options;
        const QuilletRun plan = runQuillet(arguments + QStringList{QStringLiteral("--dry-run")});
        const QuilletRun run = runQuillet(arguments + QStringList{QStringLiteral("--yes")});
        if (c.refused) {
            QVERIFY2(plan.code != 0 && plan.err.contains(QStringLiteral("a.jpg: its new name would ") + c.why)
                         && plan.err.contains(QStringLiteral("(and so would the new names of 1 more files)")),
                     qPrintable(plan.shown()));
            QVERIFY2(run.code != 0 && run.err.contains(QStringLiteral("a.jpg: its new name would ") + c.why),
                     qPrintable(run.shown()));
            QVERIFY2(run.err.contains(QStringLiteral("0 files done")), qPrintable(run.shown()));
            // Not a copy, not a temporary, not a probe.
            QCOMPARE(folderEntries(m_to), QByteArrayList{});
        } else {
            QVERIFY2(plan.code == 0, qPrintable(plan.shown()));
            QVERIFY2(run.code == 0, qPrintable(run.shown()));
            QCOMPARE(folderEntries(m_to), c.written);
            for (const QByteArray &name : c.written)
                QVERIFY(::unlink((m_to + '/' + name).constData()) == 0);
        }
        QCOMPARE(folderEntries(from), (QByteArrayList{"a.jpg", "b.jpg"}));
    }
}

// The files renamed where they lie on the disk, the originals to a trash (the disk's own or
// the home's, by copy); the disk out and back; the undo puts every original back.
void tst_Disks::renameInPlaceIsUndone()
{
    QFETCH(QByteArray, kind);
    for (const auto &[name, content] : {std::pair{"IMG_1.JPG", "first"}, std::pair{"IMG_2.JPG", "second"}})
        QVERIFY(writeFile(QFile::decodeName(m_to + '/' + name), content));
    const QuilletRun run = runQuillet({QStringLiteral("--from"), QFile::decodeName(m_to), QStringLiteral("--to"),
                                       QFile::decodeName(m_to), QStringLiteral("--prefix"), QStringLiteral("Trip "),
                                       QStringLiteral("--delete-originals"), QStringLiteral("--yes")});
    QVERIFY2(run.code == 0, qPrintable(run.shown()));
    QVERIFY2(run.out.contains(QStringLiteral("Successful Rename Completed")), qPrintable(run.shown()));
    QCOMPARE(folderEntries(m_to), (QByteArrayList{"Trip 01.jpg", "Trip 02.jpg"}));
    QCOMPARE(readFile(m_to + "/Trip 02.jpg"), QByteArray("second"));

    if (kind != "tmpfs") {
        unmountDisk(m_at);
        m_mounted = false;
        QString why;
        QVERIFY2(mountDisk(kind, root() + "/disk.img", m_at, root() + "/shared", m_driver, why, /*again=*/true),
                 qPrintable(why));
        m_mounted = true;
    }
    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QCOMPARE(folderEntries(m_to), (QByteArrayList{"IMG_1.JPG", "IMG_2.JPG"}));
    QCOMPARE(readFile(m_to + "/IMG_1.JPG"), QByteArray("first"));
    QCOMPARE(readFile(m_to + "/IMG_2.JPG"), QByteArray("second"));
}

void tst_Disks::copiesAheadAgainAfterARunToTheDisk_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("exfat") << QByteArray("exfat");
    QTest::newRow("fat") << QByteArray("fat");
}

// One file system for the window's whole life: a run to a disk without files that have no
// name copies at each file's turn, and the next run, to a folder that has them, makes its
// copies ahead again.
void tst_Disks::copiesAheadAgainAfterARunToTheDisk()
{
    const QByteArray from = makeFrom({{"a.jpg", "A"}});
    QVERIFY(!from.isEmpty());
    const QByteArray home = root() + "/home/to";
    QDir(QFile::decodeName(home)).removeRecursively();
    QVERIFY(::mkdir(home.constData(), 0755) == 0);
    const int unnamed = ::open(home.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0)
        QSKIP("the test's own folder has no files without a name either");
    ::close(unnamed);

    const std::string fromFolder = (from + '/').toStdString();
    const std::string source = (from + "/a.jpg").toStdString();
    const std::string disk = (m_to + '/').toStdString();
    const std::string other = (home + '/').toStdString();
    const auto fileSystem = platform::makeNativeFileSystem();
    const platform::KeepGoing keepGoing = [] { return true; };
    bool passedBy = false;
    fileSystem->openRunFolders(fromFolder, disk);
    QVERIFY(!fileSystem->prepareCopy(source, disk, keepGoing, passedBy));
    QVERIFY(passedBy);
    QVERIFY(!fileSystem->preparesCopies());
    fileSystem->closeRunFolders();

    fileSystem->openRunFolders(fromFolder, other);
    QVERIFY(fileSystem->preparesCopies());
    QVERIFY(fileSystem->prepareCopy(source, other, keepGoing, passedBy));
    fileSystem->closeRunFolders();
}

void tst_Disks::killWhilePublishingThenUndoLosesNothing_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("killAt"); // the kill driver's line the kill lands after
    QTest::addColumn<bool>("reserved");     // an empty file then holds the new name

    // Disks without files that have no name: the data goes under a hidden name first and,
    // where the disk has neither links nor a no-replace rename, the new name is held by an
    // empty file until the data replaces it.
    QTest::newRow("exfat, name held empty") << QByteArray("exfat") << QByteArray("publish-reserved 1") << true;
    QTest::newRow("fat, name held empty") << QByteArray("fat") << QByteArray("publish-reserved 1") << true;
    QTest::newRow("exfat, data half written") << QByteArray("exfat") << QByteArray("copy-chunk 1") << false;
    QTest::newRow("ntfs, data half written") << QByteArray("ntfs") << QByteArray("copy-chunk 1") << false;
}

// A run killed in the middle of publishing a copy, then the undo: the hidden data and the
// empty file that held the name go, the originals are back, and the disk is as it was.
void tst_Disks::killWhilePublishingThenUndoLosesNothing()
{
    QFETCH(QByteArray, killAt);
    QFETCH(bool, reserved);
    QByteArray big(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 3);
    const QByteArray from = makeFrom({{"IMG_1.JPG", big}, {"IMG_2.JPG", "second"}});
    QVERIFY(!from.isEmpty());
    const QByteArray journal = root() + "/home/state/quillet";
    QVERIFY(::mkdir(journal.constData(), 0700) == 0);

    QProcess driver;
    driver.setProcessEnvironment(quilletEnvironment());
    driver.start(QStringLiteral(KILL_DRIVER),
                 {QStringLiteral("run"), QStringLiteral("--from"), QFile::decodeName(from), QStringLiteral("--to"),
                  QFile::decodeName(m_to), QStringLiteral("--store"), QFile::decodeName(root() + "/home/config"),
                  QStringLiteral("--journal"), QFile::decodeName(journal), QStringLiteral("--prevent"),
                  QStringLiteral("--delete"), QStringLiteral("--hold-at"), QString::fromLatin1(killAt)});
    QVERIFY(driver.waitForStarted());
    QByteArray lines;
    for (int wait = 0; wait < 600 && !lines.contains(killAt + '\n') && driver.state() == QProcess::Running; ++wait) {
        driver.waitForReadyRead(100);
        lines += driver.readAllStandardOutput();
    }
    driver.kill();
    driver.waitForFinished();
    QVERIFY2(lines.contains(killAt + '\n'), lines.constData());

    // What the kill left: the data under a hidden name, and the name held empty.
    const QByteArrayList left = folderEntries(m_to);
    QVERIFY2(std::any_of(left.begin(), left.end(), [](const QByteArray &name) { return name.startsWith(".quillet-tmp-"); }),
             left.join(", ").constData());
    QCOMPARE(left.contains("Trip 01.jpg"), reserved);

    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QCOMPARE(folderEntries(m_to), QByteArrayList{});
    QCOMPARE(folderEntries(from), (QByteArrayList{"IMG_1.JPG", "IMG_2.JPG"}));
    QVERIFY(readFile(from + "/IMG_1.JPG") == big);
}

int main(int argc, char *argv[])
{
    g_noMounts = enterOwnMountNamespace();
    QCoreApplication app(argc, argv);
    tst_Disks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_disks.moc"
