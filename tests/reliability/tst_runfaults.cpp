// Whole runs over the native file system while the disk fills up, turns read-only, or
// the folders hold what a user's folders can hold. Each fault must end in the run's error
// status with every file processed before it correct and every original kept.

#include "support/faultfilesystem.h"
#include "support/recordinghost.h"
#include "support/runfolders.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "platform/linux/filesystem_linux.h"
#include "run/renameoptions.h"
#include "run/rundriver.h"
#include "run/runjournal.h"
#include "run/statustexts.h"
#include "run/undolastrun.h"

#include <QByteArrayList>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What stands in a source's place when its turn comes.
enum class Replacement { Folder, Link, Pipe };

const QString ErrorStatus = statustext::errorEnding();
const QString CopyDone = statustext::copyDone();

// Content that names its file and is big enough that sizes matter on a small disk.
QByteArray sized(const QByteArray &name, qsizetype size)
{
    QByteArray content = name + ':';
    content.append(size - content.size(), name.at(0));
    return content;
}

// One From and To folder per test, beside the private trash so that trash moves are
// renames within one file system.
struct Folders : RunFolders {
    using RunFolders::RunFolders;

    RenameOptions options(bool deleteAfter, bool prevent, const QString &prefix = QString()) const
    {
        RenameOptions options = RunFolders::options();
        options.filePrefix = prefix;
        options.preventOverwrite = prevent;
        options.deleteAfterSuccess = deleteAfter;
        return options;
    }
};

// A small file system mounted over the To folder, where the machine lets us mount one.
class SmallDisk {
public:
    SmallDisk(const QByteArray &mountPoint, const char *size) : m_mountPoint(mountPoint)
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        m_mounted = ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_mountPoint.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool makeReadOnly() const
    {
        return ::mount(nullptr, m_mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_mountPoint;
    bool m_mounted = false;
};

} // namespace

Q_DECLARE_METATYPE(Replacement)

class tst_RunFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void toFolderFillsUp_data();
    void toFolderFillsUp();
    void toFolderTurnsReadOnly_data();
    void toFolderTurnsReadOnly();
    void sourceReplacedBeforeItsTurn_data();
    void sourceReplacedBeforeItsTurn();
    void fromFolderUnreadable_data();
    void fromFolderUnreadable();
    void symbolicLinkAtTargetName_data();
    void symbolicLinkAtTargetName();
    void prefixAgainstNameLimit_data();
    void prefixAgainstNameLimit();
    void oddNamesCopiedTrashedRestorable_data();
    void oddNamesCopiedTrashedRestorable();

    // The journal and the trash failing under a run.
    void journalThatCannotBeWritten_data();
    void journalThatCannotBeWritten();
    void trashEmptiedDuringRun_data();
    void trashEmptiedDuringRun();
    void trashRefusesAnOriginal_data();
    void trashRefusesAnOriginal();

private:
    QByteArray trashFiles() const { return QFile::encodeName(m_home.trash()) + "/files"; }
    QByteArray trashInfo() const { return QFile::encodeName(m_home.trash()) + "/info"; }
    void emptyTrash() const
    {
        QDir(m_home.trash()).removeRecursively();
    }

    TestHome m_home;
    std::unique_ptr<platform::FileSystem> m_native = platform::makeNativeFileSystem();
};

void tst_RunFaults::initTestCase()
{
    // A private trash on the test folders' file system.
    QVERIFY(m_home.enter());
}

void tst_RunFaults::toFolderFillsUp_data()
{
    QTest::addColumn<bool>("smallDisk");
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<bool>("replaceExisting");
    QTest::addColumn<bool>("copiesAhead"); // made on worker threads before their turn

    QTest::newRow("no space after k bytes/keep originals") << false << false << false << false;
    QTest::newRow("no space after k bytes/delete originals") << false << true << false << false;
    QTest::newRow("no space after k bytes/replacing existing files") << false << true << true << false;
    QTest::newRow("small file system/keep originals") << true << false << false << false;
    QTest::newRow("small file system/delete originals") << true << true << false << false;
    QTest::newRow("small file system/replacing existing files") << true << true << true << false;
    // The copies made ahead take space before their turn: none may cost a file before them
    // its place on the disk.
    QTest::newRow("small file system/keep originals/copies ahead") << true << false << false << true;
    QTest::newRow("small file system/delete originals/copies ahead") << true << true << false << true;
    QTest::newRow("small file system/replacing existing files/copies ahead") << true << true << true << true;
}

void tst_RunFaults::toFolderFillsUp()
{
    QFETCH(bool, smallDisk);
    QFETCH(bool, deleteAfter);
    QFETCH(bool, replaceExisting);
    QFETCH(bool, copiesAhead);
    emptyTrash();

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    // Three 100 KiB copies fit, the fourth does not: 360 KiB on the small disk (with a few
    // pages for the files already there), 350 KiB through the seam.
    std::optional<SmallDisk> disk;
    if (smallDisk) {
        disk.emplace(f.toPath(), "360k");
        if (!disk->mounted())
            QSKIP("a small file system cannot be mounted here; the seam rows cover the run");
    }
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        QVERIFY(writeFile(f.fromPath() + '/' + name, sized(name, 100 * 1024)));
    if (replaceExisting)
        for (const char *name : {"01.jpg", "02.jpg", "03.jpg", "04.jpg", "05.jpg"})
            QVERIFY(writeFile(f.toPath() + '/' + name, QByteArray("old ") + name));

    RenameOptions options = f.options(deleteAfter, /*prevent=*/!replaceExisting);
    RunState state;
    RecordingHost host(options);
    FaultFileSystem fileSystem(*m_native);
    fileSystem.forwardsPreparedCopies = copiesAhead;
    if (!smallDisk)
        fileSystem.spaceLeft = 350 * 1024;
    RunDriver(host, fileSystem).run(options, state);

    QCOMPARE(host.statuses.last(), ErrorStatus);
    if (smallDisk && replaceExisting && readFile(f.toPath() + "/01.jpg") == "old 01.jpg") {
        // The trash takes nothing from the small disk: no file there can be replaced, and
        // the run ends at the first one with every file as it was.
        QCOMPARE(folderContents(f.toPath()), QByteArrayList({"01.jpg=old 01.jpg", "02.jpg=old 02.jpg", "03.jpg=old 03.jpg",
                                                       "04.jpg=old 04.jpg", "05.jpg=old 05.jpg"}));
        QCOMPARE(folderContents(f.fromPath()).size(), 5);
        return;
    }
    QByteArrayList to{"01.jpg=" + sized("a.jpg", 100 * 1024), "02.jpg=" + sized("b.jpg", 100 * 1024),
                      "03.jpg=" + sized("c.jpg", 100 * 1024)};
    if (replaceExisting)
        to << "04.jpg=old 04.jpg" << "05.jpg=old 05.jpg";
    QCOMPARE(folderContents(f.toPath()), to);
    // The original whose copy failed, and all after it, stay where they were.
    QByteArrayList from{"d.jpg=" + sized("d.jpg", 100 * 1024), "e.jpg=" + sized("e.jpg", 100 * 1024)};
    QByteArrayList trash;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        (deleteAfter ? trash : from) << QByteArray(name) + '=' + sized(name, 100 * 1024);
    // The files the copies took the place of are in the trash; the one whose copy did not
    // come to be is back at its place.
    if (replaceExisting)
        for (const char *name : {"01.jpg", "02.jpg", "03.jpg"})
            trash << QByteArray(name) + "=old " + name;
    std::sort(from.begin(), from.end());
    std::sort(trash.begin(), trash.end());
    QCOMPARE(folderContents(f.fromPath()), from);
    QCOMPARE(folderContents(trashFiles()), trash.isEmpty() ? QByteArrayList{"<unreadable>"} : trash);
}

void tst_RunFaults::toFolderTurnsReadOnly_data()
{
    QTest::addColumn<bool>("remount");
    QTest::addColumn<bool>("deleteAfter");

    QTest::newRow("writes refused after two copies/keep originals") << false << false;
    QTest::newRow("writes refused after two copies/delete originals") << false << true;
    QTest::newRow("file system remounted read-only/keep originals") << true << false;
    QTest::newRow("file system remounted read-only/delete originals") << true << true;
}

void tst_RunFaults::toFolderTurnsReadOnly()
{
    QFETCH(bool, remount);
    QFETCH(bool, deleteAfter);
    emptyTrash();

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    std::optional<SmallDisk> disk;
    if (remount) {
        disk.emplace(f.toPath(), "4m");
        if (!disk->mounted())
            QSKIP("a file system cannot be mounted here; the refusing rows cover the run");
    }
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        QVERIFY(writeFile(f.fromPath() + '/' + name, QByteArray("photo ") + name));

    RenameOptions options = f.options(deleteAfter, /*prevent=*/true, QStringLiteral("Trip "));
    RunState state;
    RecordingHost host(options);
    FaultFileSystem fileSystem(*m_native);
    bool remounted = false;
    if (remount)
        fileSystem.beforeCopy = [&](const std::string &, const std::string &) {
            if (fileSystem.copies == 2)
                remounted = disk->makeReadOnly();
        };
    else
        fileSystem.failAfterCopies = 2;
    RunDriver(host, fileSystem).run(options, state);

    if (remount)
        QVERIFY(remounted);
    QCOMPARE(host.statuses.last(), ErrorStatus);
    QCOMPARE(folderContents(f.toPath()), (QByteArrayList{"Trip 01.png=photo a.png", "Trip 02.png=photo b.png"}));
    if (deleteAfter) {
        QCOMPARE(folderContents(f.fromPath()), (QByteArrayList{"c.png=photo c.png", "d.png=photo d.png"}));
        QCOMPARE(folderContents(trashFiles()), (QByteArrayList{"a.png=photo a.png", "b.png=photo b.png"}));
    } else {
        QCOMPARE(folderContents(f.fromPath()), (QByteArrayList{"a.png=photo a.png", "b.png=photo b.png",
                                                         "c.png=photo c.png", "d.png=photo d.png"}));
    }
}

void tst_RunFaults::sourceReplacedBeforeItsTurn_data()
{
    QTest::addColumn<Replacement>("replacement");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArrayList>("to");
    QTest::addColumn<QByteArrayList>("from");

    // A folder is neither skipped (its attribute value is not exactly 4) nor copied.
    QTest::newRow("replaced by a folder") << Replacement::Folder << ErrorStatus
                                          << QByteArrayList{"01.txt=one"}
                                          << QByteArrayList{"b.txt/", "c.txt=three"};
    // A link or a pipe is a system file: skipped, keeping its number, never followed.
    QTest::newRow("replaced by a symbolic link") << Replacement::Link << CopyDone
                                                 << QByteArrayList{"01.txt=one", "03.txt=three"}
                                                 << QByteArrayList{"b.txt->../outside.txt"};
    QTest::newRow("replaced by a pipe") << Replacement::Pipe << CopyDone
                                        << QByteArrayList{"01.txt=one", "03.txt=three"}
                                        << QByteArrayList{"b.txt (special)"};
}

void tst_RunFaults::sourceReplacedBeforeItsTurn()
{
    QFETCH(Replacement, replacement);
    QFETCH(QString, status);
    QFETCH(QByteArrayList, to);
    QFETCH(QByteArrayList, from);
    emptyTrash();

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    QVERIFY(writeFile(f.fromPath() + "/a.txt", "one"));
    QVERIFY(writeFile(f.fromPath() + "/b.txt", "two"));
    QVERIFY(writeFile(f.fromPath() + "/c.txt", "three"));
    QVERIFY(writeFile(QFile::encodeName(f.root.path()) + "/outside.txt", "not ours"));

    RenameOptions options = f.options(/*deleteAfter=*/true, /*prevent=*/true);
    RunState state;
    RecordingHost host(options);
    bool replaced = false;
    host.onProcessEvents = [&] {
        if (replaced)
            return;
        const QByteArray b = f.fromPath() + "/b.txt";
        replaced = ::unlink(b.constData()) == 0;
        switch (replacement) {
        case Replacement::Folder:
            replaced = replaced && ::mkdir(b.constData(), 0755) == 0;
            break;
        case Replacement::Link:
            replaced = replaced && ::symlink("../outside.txt", b.constData()) == 0;
            break;
        case Replacement::Pipe:
            replaced = replaced && ::mkfifo(b.constData(), 0644) == 0;
            break;
        }
    };
    RunDriver(host, *m_native).run(options, state);

    QVERIFY(replaced);
    QCOMPARE(host.statuses.last(), status);
    QCOMPARE(folderContents(f.toPath()), to);
    QCOMPARE(folderContents(f.fromPath()), from);
    QByteArrayList trash{"a.txt=one"};
    if (status == CopyDone)
        trash << "c.txt=three";
    QCOMPARE(folderContents(trashFiles()), trash);
    QCOMPARE(readFile(QFile::encodeName(f.root.path()) + "/outside.txt", Links::DoNotFollow), QByteArray("not ours"));
}

void tst_RunFaults::fromFolderUnreadable_data()
{
    QTest::addColumn<bool>("throughPermissions");

    QTest::newRow("listing fails") << false;
    QTest::newRow("no read permission") << true;
}

// Root reads any folder, so the permission row runs in a child that gives up its privileges.
void tst_RunFaults::fromFolderUnreadable()
{
    QFETCH(bool, throughPermissions);

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    QVERIFY(writeFile(f.fromPath() + "/a.jpg", "photo"));
    RenameOptions options = f.options(/*deleteAfter=*/true, /*prevent=*/true);

    const auto runOnce = [&](platform::FileSystem &fileSystem) {
        RenameOptions runOptions = options;
        RunState state;
        RecordingHost host(runOptions);
        RunDriver(host, fileSystem).run(runOptions, state);
        return host.messageTexts() == QStringList{QStringLiteral("There are no files in ") + options.fromFolder}
            && host.statuses.last() == ErrorStatus;
    };

    if (!throughPermissions) {
        FaultFileSystem fileSystem(*m_native);
        fileSystem.listingFails = true;
        QVERIFY(runOnce(fileSystem));
    } else {
        QVERIFY(::chmod(QFile::encodeName(m_home.path()).constData(), 0755) == 0);
        const auto closeHome = qScopeGuard([&] { ::chmod(QFile::encodeName(m_home.path()).constData(), 0700); });
        QVERIFY(::chmod(QFile::encodeName(f.root.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(f.fromPath().constData(), 0311) == 0);
        QVERIFY(::chmod(f.toPath().constData(), 0777) == 0);
        if (::geteuid() != 0) {
            QVERIFY(runOnce(*m_native));
        } else {
            constexpr int cannotDropPrivileges = 100;
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                    || ::setresuid(65534, 65534, 65534) != 0)
                    ::_exit(cannotDropPrivileges);
                ::_exit(runOnce(*m_native) ? 0 : 1);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            if (WEXITSTATUS(status) == cannotDropPrivileges)
                QSKIP("cannot drop root privileges here, and root reads any folder");
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        QVERIFY(::chmod(f.fromPath().constData(), 0755) == 0);
    }
    QCOMPARE(folderContents(f.fromPath()), QByteArrayList{"a.jpg=photo"});
    QCOMPARE(folderContents(f.toPath()), QByteArrayList{});
}

void tst_RunFaults::symbolicLinkAtTargetName_data()
{
    QTest::addColumn<bool>("prevent");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<QByteArrayList>("to");

    QTest::newRow("prevent overwrite/live link is a taken name")
        << true << false << QByteArrayList{"01.jpg->../outside/precious.jpg", "02.jpg=a", "03.jpg=b"};
    QTest::newRow("prevent overwrite/dangling link is a taken name")
        << true << true << QByteArrayList{"01.jpg->../outside/never.jpg", "02.jpg=a", "03.jpg=b"};
    QTest::newRow("overwrite/live link replaced, not written through")
        << false << false << QByteArrayList{"01.jpg=a", "02.jpg=b"};
    QTest::newRow("overwrite/dangling link replaced, nothing made at its end")
        << false << true << QByteArrayList{"01.jpg=a", "02.jpg=b"};
}

void tst_RunFaults::symbolicLinkAtTargetName()
{
    QFETCH(bool, prevent);
    QFETCH(bool, dangling);
    QFETCH(QByteArrayList, to);

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    const QByteArray outside = QFile::encodeName(f.root.path()) + "/outside";
    QVERIFY(::mkdir(outside.constData(), 0755) == 0);
    QVERIFY(writeFile(outside + "/precious.jpg", "precious"));
    QVERIFY(::symlink(dangling ? "../outside/never.jpg" : "../outside/precious.jpg", (f.toPath() + "/01.jpg").constData())
            == 0);
    QVERIFY(writeFile(f.fromPath() + "/a.jpg", "a"));
    QVERIFY(writeFile(f.fromPath() + "/b.jpg", "b"));

    RenameOptions options = f.options(/*deleteAfter=*/false, prevent);
    RunState state;
    RecordingHost host(options);
    RunDriver(host, *m_native).run(options, state);

    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(folderContents(f.toPath()), to);
    QCOMPARE(folderContents(outside), QByteArrayList{"precious.jpg=precious"});
    QCOMPARE(folderContents(f.fromPath()), (QByteArrayList{"a.jpg=a", "b.jpg=b"}));
}

void tst_RunFaults::prefixAgainstNameLimit_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("fits");

    // New names are prefix + "01" + ".jpg": 255 bytes is the most one name may have.
    QTest::newRow("name of exactly 255 bytes") << QString(249, u'p') << true;
    QTest::newRow("one byte too long") << QString(250, u'p') << false;
    QTest::newRow("126 two-byte letters") << QString(126, QChar(0xE9)) << false;
    QTest::newRow("far too long") << QString(4000, u'p') << false;
}

void tst_RunFaults::prefixAgainstNameLimit()
{
    QFETCH(QString, prefix);
    QFETCH(bool, fits);
    emptyTrash();

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    if (::pathconf(f.toPath().constData(), _PC_NAME_MAX) != 255)
        QSKIP("the To folder's file system does not limit names to 255 bytes");
    QVERIFY(writeFile(f.fromPath() + "/a.jpg", "a"));
    QVERIFY(writeFile(f.fromPath() + "/b.jpg", "b"));

    for (const bool prevent : {true, false}) {
        QVERIFY(QDir(QString::fromUtf8(f.toPath())).removeRecursively() && ::mkdir(f.toPath().constData(), 0755) == 0);
        RenameOptions options = f.options(/*deleteAfter=*/!fits, prevent, prefix);
        RunState state;
        RecordingHost host(options);
        RunDriver(host, *m_native).run(options, state);

        QCOMPARE(host.statuses.last(), fits ? CopyDone : ErrorStatus);
        QCOMPARE(folderContents(f.fromPath()), (QByteArrayList{"a.jpg=a", "b.jpg=b"}));
        if (fits)
            QCOMPARE(folderContents(f.toPath()),
                     (QByteArrayList{QByteArray(249, 'p') + "01.jpg=a", QByteArray(249, 'p') + "02.jpg=b"}));
        else
            QCOMPARE(folderContents(f.toPath()), QByteArrayList{});
    }
    QCOMPARE(folderContents(trashFiles()), QByteArrayList{"<unreadable>"});
}

void tst_RunFaults::oddNamesCopiedTrashedRestorable_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("newName");
    QTest::addColumn<QByteArray>("recordedPath"); // the record's Path= behind the folder

    QTest::newRow("newline") << QByteArray("two\nlines.TXT") << QByteArray("Trip 01.txt")
                             << QByteArray("two%0Alines.TXT");
    QTest::newRow("percent") << QByteArray("100% sure.Jpg") << QByteArray("Trip 01.jpg")
                             << QByteArray("100%25%20sure.Jpg");
    QTest::newRow("quotes") << QByteArray("say \"cheese\" 'now'.jpg") << QByteArray("Trip 01.jpg")
                            << QByteArray("say%20%22cheese%22%20%27now%27.jpg");
    QTest::newRow("non-ascii letters") << QByteArray("\xc5\x81\xc3\xb3" "d\xc5\xba.J\xc3\x89PG")
                                       << QByteArray("Trip 01.j\xc3\xa9pg")
                                       << QByteArray("%C5%81%C3%B3d%C5%BA.J%C3%89PG");
    QTest::newRow("invalid utf-8 in the name") << QByteArray("bad\xff\xfe.JPG") << QByteArray("Trip 01.jpg")
                                               << QByteArray("bad%FF%FE.JPG");
    QTest::newRow("invalid utf-8 in the extension") << QByteArray("photo.J\xffG") << QByteArray("Trip 01.j\xffg")
                                                    << QByteArray("photo.J%FFG");
}

void tst_RunFaults::oddNamesCopiedTrashedRestorable()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, newName);
    QFETCH(QByteArray, recordedPath);
    emptyTrash();

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    const QByteArray original = f.fromPath() + '/' + name;
    // QTemporaryDir cannot remove a name that is not valid UTF-8.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(original.constData());
        ::unlink((f.toPath() + '/' + newName).constData());
        ::unlink((trashFiles() + '/' + name).constData());
        ::unlink((trashInfo() + '/' + name + ".trashinfo").constData());
    });
    QVERIFY(writeFile(original, "original of " + name));

    RenameOptions options = f.options(/*deleteAfter=*/true, /*prevent=*/true, QStringLiteral("Trip "));
    RunState state;
    RecordingHost host(options);
    RunDriver(host, *m_native).run(options, state);

    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(folderContents(f.toPath()), QByteArrayList{newName + "=original of " + name});
    QCOMPARE(folderContents(f.fromPath()), QByteArrayList{});
    QCOMPARE(folderContents(trashFiles()), QByteArrayList{name + "=original of " + name});

    // What a desktop does to restore: move the file back to the record's decoded path.
    QByteArray recorded;
    for (const QByteArray &line : readFile(trashInfo() + '/' + name + ".trashinfo", Links::DoNotFollow).split('\n'))
        if (line.startsWith("Path="))
            recorded = line.mid(5);
    QCOMPARE(recorded, f.fromPath() + '/' + recordedPath);
    QCOMPARE(QByteArray::fromPercentEncoding(recorded), original);
    QVERIFY(::rename((trashFiles() + '/' + name).constData(), original.constData()) == 0);
    QCOMPARE(readFile(original, Links::DoNotFollow), "original of " + name);
}

void tst_RunFaults::journalThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("atStart"); // the journal fails before the run's first step
    QTest::newRow("no file can be made in the state folder") << "no inode" << true;
    QTest::newRow("a folder stands at the journal's name") << "folder at name" << true;
    QTest::newRow("no descriptor left for the journal") << "no descriptors" << true;
    QTest::newRow("the state folder's disk fills during the run") << "disk fills" << false;
}

// No original goes to the trash without a record an undo can use: a journal that cannot be
// made stops the run before it changes anything, one that cannot be written further stops it
// before its next step, and its undo then takes back all the run did.
void tst_RunFaults::journalThatCannotBeWritten()
{
    QFETCH(QString, fault);
    QFETCH(bool, atStart);
    emptyTrash();

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    const QByteArray state = QFile::encodeName(f.root.path()) + "/state";
    QVERIFY(::mkdir(state.constData(), 0700) == 0);
    QByteArrayList originals;
    for (int i = 0; i < 40; ++i) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(2, '0') + ".jpg";
        QVERIFY(writeFile(f.fromPath() + '/' + name, sized(name, 300)));
        originals << name + '=' + sized(name, 300);
    }
    std::optional<SmallDisk> disk;
    if (fault == QLatin1String("no inode")) {
        // The folder itself and the run's lock are all it holds.
        disk.emplace(state, "64k,nr_inodes=2");
    } else if (fault == QLatin1String("disk fills")) {
        disk.emplace(state, "4k");
    } else if (fault == QLatin1String("folder at name")) {
        QVERIFY(::mkdir((state + "/last-run").constData(), 0700) == 0);
        QVERIFY(writeFile(state + "/last-run/kept", "kept"));
    }
    if (disk && !disk->mounted())
        QSKIP("a small file system cannot be mounted here");
    if (disk)
        QVERIFY(::chmod(state.constData(), 0700) == 0);

    RenameOptions options = f.options(/*deleteAfter=*/true, /*prevent=*/true);
    RunState runState;
    RecordingHost host(options);
    RunJournal journal(QFile::decodeName(state));
    struct rlimit descriptors;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &descriptors) == 0);
    std::vector<int> taken;
    if (fault == QLatin1String("no descriptors")) {
        // Every descriptor taken but the two the run's lock needs while it is made.
        struct rlimit few = descriptors;
        few.rlim_cur = std::min<rlim_t>(descriptors.rlim_cur, 512);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &few) == 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken.push_back(fd);
        QVERIFY(taken.size() > 2);
        for (int i = 0; i < 2; ++i) {
            ::close(taken.back());
            taken.pop_back();
        }
    }
    const RunResult result = RunDriver(host, *m_native, &journal).run(options, runState);
    for (const int fd : taken)
        ::close(fd);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &descriptors) == 0);

    QCOMPARE(result.outcome, RunOutcome::Failed);
    QCOMPARE(host.statuses.last(), ErrorStatus);
    QVERIFY2(result.errorCause.contains(QFile::decodeName(state) + QStringLiteral("/last-run cannot be written: ")),
             qPrintable(result.errorCause));
    if (atStart) {
        // Nothing changed.
        QCOMPARE(folderContents(f.fromPath()), originals);
        QCOMPARE(folderEntries(f.toPath()), QByteArrayList());
        QCOMPARE(folderContents(trashFiles()), QByteArrayList{"<unreadable>"});
        return;
    }
    // It stopped part-way, before its next step, and the undo takes back everything it did.
    QVERIFY2(result.copied > 0 && result.copied < 40, qPrintable(QString::number(result.copied)));
    QCOMPARE(folderContents(f.fromPath()).size(), 40 - result.originalsTrashed);
    UndoPlan plan = planUndo(QFile::decodeName(state + "/last-run"), m_home.trash());
    carryOutUndo(plan);
    QStringList left;
    for (const UndoStep &step : plan.steps)
        if (step.state != UndoStep::State::Done && step.state != UndoStep::State::AlreadyDone)
            left << undoStepText(step);
    QVERIFY2(undoComplete(plan), qPrintable(left.join(u'\n')));
    QCOMPARE(folderContents(f.fromPath()), originals);
    QCOMPARE(folderEntries(f.toPath()), QByteArrayList());
    QCOMPARE(folderEntries(trashFiles()), QByteArrayList());
    QCOMPARE(folderEntries(trashInfo()), QByteArrayList());
}

void tst_RunFaults::trashEmptiedDuringRun_data()
{
    QTest::addColumn<QString>("emptied");
    QTest::newRow("info/ removed") << "info";
    QTest::newRow("info/ and files/ removed") << "both";
    QTest::newRow("every record removed") << "records";
}

// The trash emptied while a run sends originals into it (by removing its folders, as some
// programs do): each original that goes there afterwards still gets its record.
void tst_RunFaults::trashEmptiedDuringRun()
{
    QFETCH(QString, emptied);
    emptyTrash();
    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        QVERIFY(writeFile(f.fromPath() + '/' + name, name));

    RenameOptions options = f.options(/*deleteAfter=*/true, /*prevent=*/true);
    RunState state;
    RecordingHost host(options);
    bool done = false;
    // Once the first original is in the trash.
    host.onProcessEvents = [&] {
        if (done || !folderEntries(trashFiles()).contains("a.jpg"))
            return;
        done = true;
        if (emptied == QLatin1String("records")) {
            for (const QByteArray &name : folderEntries(trashInfo()))
                ::unlink((trashInfo() + '/' + name).constData());
            return;
        }
        QDir(QFile::decodeName(trashInfo())).removeRecursively();
        if (emptied == QLatin1String("both"))
            QDir(QFile::decodeName(trashFiles())).removeRecursively();
    };
    RunDriver(host, *m_native).run(options, state);

    QCOMPARE(host.statuses.last(), CopyDone);
    QVERIFY(done);
    QCOMPARE(folderEntries(f.fromPath()), QByteArrayList());
    // No file without its record, and no record without its file (the first original went
    // before the trash was emptied: what the emptying left of it is not the run's doing).
    QByteArrayList files = folderEntries(trashFiles());
    files.removeAll("a.jpg");
    QCOMPARE(files, QByteArrayList({"b.jpg", "c.jpg", "d.jpg"}));
    QByteArrayList info = folderEntries(trashInfo());
    info.removeAll("a.jpg.trashinfo");
    QCOMPARE(info, QByteArrayList({"b.jpg.trashinfo", "c.jpg.trashinfo", "d.jpg.trashinfo"}));
}

void tst_RunFaults::trashRefusesAnOriginal_data()
{
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QByteArrayList>("trashed");

    QTest::newRow("first original") << QByteArray("a.png") << QByteArrayList{"b.png", "c.png", "d.png"};
    QTest::newRow("third original") << QByteArray("c.png") << QByteArrayList{"a.png", "b.png", "d.png"};
    QTest::newRow("last original") << QByteArray("d.png") << QByteArrayList{"a.png", "b.png", "c.png"};
}

// An original the trash refuses stays (the run ends in its error status), and the trash holds
// a record for each original in it and for nothing else.
void tst_RunFaults::trashRefusesAnOriginal()
{
    QFETCH(QByteArray, refused);
    QFETCH(QByteArrayList, trashed);
    emptyTrash();

    Folders f(m_home.path());
    QVERIFY(f.root.isValid());
    const QByteArrayList names{"a.png", "b.png", "c.png", "d.png"};
    for (const QByteArray &name : names)
        QVERIFY(writeFile(f.fromPath() + '/' + name, "photo " + name));

    RenameOptions options = f.options(/*deleteAfter=*/true, /*prevent=*/true, QStringLiteral("Trip "));
    RunState state;
    RecordingHost host(options);
    FaultFileSystem fileSystem(*m_native);
    fileSystem.failTrashOf = [&](const std::string &path) { return path.ends_with('/' + refused.toStdString()); };
    RunDriver(host, fileSystem).run(options, state);

    QCOMPARE(host.statuses.last(), ErrorStatus);
    QByteArrayList inTrash;
    for (const QByteArray &name : trashed)
        inTrash << name + "=photo " + name;
    QCOMPARE(folderContents(trashFiles()), inTrash);
    QByteArrayList records;
    for (const QByteArray &name : trashed)
        records << name + ".trashinfo";
    QCOMPARE(folderEntries(trashInfo()), records);
    QCOMPARE(folderContents(f.fromPath()), QByteArrayList{refused + "=photo " + refused});
}

QTEST_GUILESS_MAIN(tst_RunFaults)
#include "tst_runfaults.moc"
