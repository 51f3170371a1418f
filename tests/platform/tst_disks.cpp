// Runs to the disks users' files live on, one row per file system: loop images of ext4,
// btrfs and XFS, a memory file system, exFAT, NTFS and FAT (through the kernel's driver where
// the machine has one, through FUSE otherwise), a case-folding ext4 folder, and a FUSE view
// of another folder as a network folder is one. The program runs as a user starts it; the
// mounts are made in a mount namespace of this test's own. Each row states what its disk
// keeps of a file besides its bytes (attributes, access list, permission bits, times, holes),
// and the copies and the originals put back are held to it. A row whose disk the machine
// cannot mount skips, saying why.

#include "support/filemetadata.h"
#include "support/ownchildren.h"
#include "support/quilletrun.h"
#include "support/testfiles.h"
#include "support/testmounts.h"

#include "platform/filesystem.h"
#include "platform/linux/noreplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How a row's disk takes a name ending in a dot: HeldThroughFuse, kept by the FUSE driver
// but refused by the kernel's, and by fusefatfs (which drops it, as FatFs does).
enum class LastDot { Held, Refused, HeldThroughFuse };

// What a disk keeps of three files, as it reads them back: a tagged photo whose group may
// only read through its access list, a private file made 0600, and a sparse image; every
// one with the times below.
struct Keeps {
    QByteArrayList tags;   // the photo's user attributes
    QByteArray list;       // its access list
    uint photoMode = 0;    // its permission bits: the list's mask as the group's, where kept
    uint privateMode = 0;  // the private file's
    QByteArray modified;   // every file's times, "seconds.nanoseconds"
    QByteArray accessed;
    bool holes = false;    // the image's holes, or its zeros written out
    // Whether the disk's driver sets the access time at every read whatever its mount
    // says (exFAT through FUSE): an original the run read then carries the run's time.
    bool readSetsAccessed = false;
};

// The times the files are given: a few nanoseconds past a whole second (which each disk
// keeps to its own step), and an access time at midnight ahead of the clock (a disk that
// keeps the day alone keeps it, and reading the file does not move it).
constexpr struct timespec kModified{1'500'000'000, 789};
constexpr struct timespec kAccessed{2'100'038'400, 789};

// The image: 10 MiB with one block of data in the middle of its hole.
constexpr qint64 kImageSize = 10 * 1024 * 1024;
constexpr qint64 kImageDataAt = 4 * 1024 * 1024;

QByteArray imageBlock()
{
    QByteArray block(4096, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char('a' + i % 26);
    return block;
}

QByteArray imageContent()
{
    QByteArray content(kImageSize, '\0');
    content.replace(kImageDataAt, 4096, imageBlock());
    return content;
}

QByteArray timeText(const struct timespec &time)
{
    return QByteArray::number(qint64(time.tv_sec)) + '.'
        + QByteArray::number(qint64(time.tv_nsec)).rightJustified(9, '0');
}

// The three files' metadata as a row states it, one property a line; read without
// reading the files. An access time from readSince to now shows as "the run's".
QByteArrayList metadataOf(const QByteArray &photo, const QByteArray &privateFile, const QByteArray &image,
                          qint64 readSince = std::numeric_limits<qint64>::max())
{
    QByteArrayList lines;
    for (const auto &[what, path] :
         {std::pair{"photo", photo}, std::pair{"private", privateFile}, std::pair{"image", image}}) {
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0) {
            lines << what + QByteArray(" missing");
            continue;
        }
        const QByteArray of = QByteArray(what) + ' ';
        if (what != QByteArrayView("image"))
            lines << of + "mode " + QByteArray::number(status.st_mode & 07777, 8);
        if (what == QByteArrayView("photo"))
            lines << of + "list " + accessList(path) << of + "attributes " + userAttributes(path).join(';');
        lines << of + "times " + timeText(status.st_mtim) + ' '
                + (status.st_atim.tv_sec >= readSince && status.st_atim.tv_sec <= qint64(std::time(nullptr)) + 1
                       ? QByteArray("the run's") : timeText(status.st_atim));
        if (what == QByteArrayView("image")) {
            const qint64 taken = spaceTaken(path);
            lines << of + (taken < 1024 * 1024 ? QByteArray("holes kept")
                           : taken >= kImageSize ? QByteArray("written in full")
                                                 : "takes " + QByteArray::number(taken));
        }
    }
    return lines;
}

// With read, for files the run read.
enum class Read { No, ByTheRun };
QByteArrayList expectedOf(const Keeps &keeps, Read read = Read::No)
{
    const QByteArray times = "times " + keeps.modified + ' '
        + (read == Read::ByTheRun && keeps.readSetsAccessed ? QByteArray("the run's") : keeps.accessed);
    return {"photo mode " + QByteArray::number(keeps.photoMode, 8),
            "photo list " + keeps.list,
            "photo attributes " + keeps.tags.join(';'),
            "photo " + times,
            "private mode " + QByteArray::number(keeps.privateMode, 8),
            "private " + times,
            "image " + times,
            keeps.holes ? QByteArray("image holes kept") : QByteArray("image written in full")};
}

// The three files in folder, with all they carry as far as its disk keeps it (each refusal
// shows in what the row states the disk keeps). A disk that cannot lengthen a file by
// truncating it (FAT through FUSE) gets the image's last zeros written out.
bool makeMetadataFiles(const QByteArray &folder)
{
    const QByteArray photo = folder + "/beach.jpg";
    const QByteArray privateFile = folder + "/private.jpg";
    const QByteArray image = folder + "/disk.img";
    if (!writeFile(QFile::decodeName(photo), "pixels") || !writeFile(QFile::decodeName(privateFile), "secret"))
        return false;
    ::chmod(photo.constData(), 0640);
    setUserAttributes(photo, {"user.xdg.tags=beach,2019"});
    setAccessList(photo, "u::rw-,u:65534:r--,g::---,m::r--,o::---");
    ::chmod(privateFile.constData(), 0600);

    const int fd = ::open(image.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray content = imageContent();
    const qint64 end = kImageDataAt + 4096;
    bool written = ::pwrite(fd, content.constData() + kImageDataAt, 4096, kImageDataAt) == 4096
        && (::ftruncate(fd, kImageSize) == 0
            || ::pwrite(fd, content.constData() + end, std::size_t(kImageSize - end), end) == kImageSize - end);
    written = ::close(fd) == 0 && written;
    const struct timespec times[2] = {kAccessed, kModified};
    for (const QByteArray &path : {photo, privateFile, image})
        if (::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    return written;
}

// The files' bytes, read after their metadata.
QByteArrayList contentsOf(const QByteArray &photo, const QByteArray &privateFile, const QByteArray &image)
{
    return {readFile(photo), readFile(privateFile), readFile(image) == imageContent() ? "the image" : "not the image"};
}

const QByteArrayList kContents{"pixels", "secret", "the image"};

} // namespace

Q_DECLARE_METATYPE(LastDot)
Q_DECLARE_METATYPE(Keeps)
Q_DECLARE_METATYPE(std::optional<Keeps>)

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
    void copiesKeepWhatTheDiskHoldsAndUndoRestoresAll_data() { disks(); }
    void copiesKeepWhatTheDiskHoldsAndUndoRestoresAll();
    void renameInPlaceKeepsWhatTheDiskHolds_data() { disks(); }
    void renameInPlaceKeepsWhatTheDiskHolds();
    void namesAreGivenWithoutReplacing_data() { disks(); }
    void namesAreGivenWithoutReplacing();
    void copiesAheadAgainAfterARunToTheDisk_data();
    void copiesAheadAgainAfterARunToTheDisk();
    void killWhilePublishingThenUndoLosesNothing_data();
    void killWhilePublishingThenUndoLosesNothing();
    void probeLeftInTheToFolderIsCleanedUp_data();
    void probeLeftInTheToFolderIsCleanedUp();

private:
    void disks();
    QByteArray root() const { return QFile::encodeName(m_root.path()); }
    QProcessEnvironment quilletEnvironment() const { return ::quilletEnvironment(root(), root() + "/home/data"); }
    QuilletRun runQuillet(const QStringList &arguments) const
    {
        return ::runQuillet(QStringLiteral(QUILLET_BINARY), quilletEnvironment(), arguments);
    }
    // What the row's disk keeps, through the driver it is mounted with.
    Keeps keptHere() const;
    // A fresh From folder with the files given, name=content.
    QByteArray makeFrom(const QList<QPair<QByteArray, QByteArray>> &files);

    QTemporaryDir m_root;
    QByteArray m_at;     // where the row's disk is mounted
    QByteArray m_to;     // the To folder on it, made empty
    QString m_driver;    // "kernel", "fuse" or "fusefatfs" (see mountDisk)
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
    // What the disk keeps of a file, through the driver it has here, and through the
    // kernel's instead where the machine may have either.
    QTest::addColumn<Keeps>("keeps");
    QTest::addColumn<std::optional<Keeps>>("keepsWithKernelDriver");

    // Every disk of Linux's own keeps it all, and so does a FUSE view of a folder in the
    // test's home (bindfs, further down).
    const Keeps everything{.tags = {"user.xdg.tags=beach,2019"},
                           .list = "user::rw-,user:65534:r--,group::---,mask::r--,other::---", .photoMode = 0640,
                           .privateMode = 0600, .modified = "1500000000.000000789",
                           .accessed = "2100038400.000000789", .holes = true};
    for (const char *kind : {"ext4", "tmpfs", "btrfs", "xfs"})
        QTest::newRow(kind) << QByteArray(kind) << false << false << LastDot::Held << everything
                            << std::optional<Keeps>();
    QTest::newRow("ext4 casefold folder") << QByteArray("ext4 casefold") << true << false << LastDot::Held
                                          << everything << std::optional<Keeps>();
    // exFAT and FAT refuse the characters Windows does; the kernel's drivers drop a last dot,
    // the FUSE ones keep it. Neither keeps attributes, access lists or holes; every file
    // has the permission bits of the mount (the kernel's: all but its umask, 022), and the
    // times to the disk's step (exFAT: the second through FUSE, which also sets the access
    // time at every read, 10 ms and 2 s through the kernel; FAT: two seconds, its access
    // time the day alone through the kernel and none through FUSE, which answers the
    // modification time for it; fusefatfs, Debian 13's FUSE driver of FAT, drops a last dot
    // too and keeps what kFatThroughFatFs says).
    QTest::newRow("exfat") << QByteArray("exfat") << true << true << LastDot::HeldThroughFuse
                           << Keeps{.tags = {}, .list = "user::rwx,group::rwx,other::rwx", .photoMode = 0777,
                                    .privateMode = 0777, .modified = "1500000000.000000000",
                                    .accessed = "2100038400.000000000", .holes = false,
                                    .readSetsAccessed = true}
                           << std::optional(Keeps{.tags = {}, .list = "user::rwx,group::r-x,other::r-x",
                                                  .photoMode = 0755, .privateMode = 0755,
                                                  .modified = "1500000000.000000000",
                                                  .accessed = "2100038400.000000000", .holes = false});
    QTest::newRow("fat") << QByteArray("fat") << true << true << LastDot::HeldThroughFuse
                         << Keeps{.tags = {}, .list = "user::rwx,group::---,other::---", .photoMode = 0700,
                                  .privateMode = 0700, .modified = "1500000000.000000000",
                                  .accessed = "1500000000.000000000", .holes = false}
                         << std::optional(Keeps{.tags = {}, .list = "user::rwx,group::r-x,other::r-x",
                                                .photoMode = 0755, .privateMode = 0755,
                                                .modified = "1500000000.000000000",
                                                .accessed = "2100038400.000000000", .holes = false});
    // ntfs-3g keeps names as Linux writes them, unless it is told to keep to Windows names;
    // it keeps attributes (as named streams), holes and times to 100 ns, but, mounted as a
    // card is, without a user mapping, neither access lists nor permission bits.
    const Keeps ntfs{.tags = {"user.xdg.tags=beach,2019"}, .list = "user::rwx,group::rwx,other::rwx",
                     .photoMode = 0777, .privateMode = 0777, .modified = "1500000000.000000700",
                     .accessed = "2100038400.000000700", .holes = true};
    QTest::newRow("ntfs") << QByteArray("ntfs") << false << false << LastDot::Held << ntfs << std::optional<Keeps>();
    QTest::newRow("ntfs windows names") << QByteArray("ntfs windows names") << false << true << LastDot::Refused
                                        << ntfs << std::optional<Keeps>();
    QTest::newRow("bindfs") << QByteArray("bindfs") << false << false << LastDot::Held << everything
                            << std::optional<Keeps>();
}

void tst_Disks::init()
{
    if (!noMounts().isEmpty())
        QSKIP(qPrintable(QStringLiteral("mounts cannot be made here (") + noMounts() + u')'));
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
        || (lastDot == LastDot::HeldThroughFuse && m_driver != QLatin1String("fuse"));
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

// FAT through fusefatfs: every file with the permission bits it answers for all (it sets
// none), the modification time to two seconds and no access time (it answers the epoch).
// It answers no blocks taken for any file either, so the image reads as if its holes were
// kept.
const Keeps kFatThroughFatFs{.tags = {},
                             .list = "user::rwx,group::r-x,other::r-x",
                             .photoMode = 0755,
                             .privateMode = 0755,
                             .modified = "1500000000.000000000",
                             .accessed = "0.000000000",
                             .holes = true};

Keeps tst_Disks::keptHere() const
{
    QFETCH(Keeps, keeps);
    QFETCH(std::optional<Keeps>, keepsWithKernelDriver);
    if (m_driver == QLatin1String("fusefatfs"))
        return kFatThroughFatFs;
    return m_driver == QLatin1String("kernel") && keepsWithKernelDriver ? *keepsWithKernelDriver : keeps;
}

// What the test's home keeps of the three files: all of it.
const Keeps kEverything{.tags = {"user.xdg.tags=beach,2019"},
                        .list = "user::rw-,user:65534:r--,group::---,mask::r--,other::---",
                        .photoMode = 0640,
                        .privateMode = 0600,
                        .modified = "1500000000.000000789",
                        .accessed = "2100038400.000000789",
                        .holes = true};

// A tagged photo with an access list, a private file and a sparse image, copied from the
// test's home to the disk, the originals to the home's trash: each copy holds what the row
// states the disk keeps. Then the undo: every original is back in
// its folder with all it carried, and the disk holds no copy.
void tst_Disks::copiesKeepWhatTheDiskHoldsAndUndoRestoresAll()
{
    const Keeps kept = keptHere();
    const QByteArray from = makeFrom({});
    QVERIFY(!from.isEmpty());
    QVERIFY(makeMetadataFiles(from));
    const QByteArray photo = from + "/beach.jpg", privateFile = from + "/private.jpg", image = from + "/disk.img";
    const QByteArrayList source = metadataOf(photo, privateFile, image);
    if (source != expectedOf(kEverything))
        QSKIP(qPrintable(QStringLiteral("the test's home does not keep all a file carries: ")
                         + QString::fromUtf8(source.join(", "))));

    const QuilletRun run = runQuillet({QStringLiteral("--from"), QFile::decodeName(from), QStringLiteral("--to"),
                                       QFile::decodeName(m_to), QStringLiteral("--prefix"), QStringLiteral("Trip "),
                                       QStringLiteral("--delete-originals"), QStringLiteral("--yes")});
    QVERIFY2(run.code == 0, qPrintable(run.shown()));
    QVERIFY2(run.out.contains(QStringLiteral("3 of 3 files done")), qPrintable(run.shown()));
    QCOMPARE(folderEntries(from), QByteArrayList{});
    QCOMPARE(folderEntries(m_to), (QByteArrayList{"Trip 01.jpg", "Trip 02.img", "Trip 03.jpg"}));
    const QByteArray newPhoto = m_to + "/Trip 01.jpg", newImage = m_to + "/Trip 02.img",
                     newPrivate = m_to + "/Trip 03.jpg";
    QCOMPARE(metadataOf(newPhoto, newPrivate, newImage), expectedOf(kept));
    QCOMPARE(contentsOf(newPhoto, newPrivate, newImage), kContents);

    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QVERIFY2(undo.out.contains(QStringLiteral("is undone")), qPrintable(undo.shown()));
    QCOMPARE(folderEntries(from), (QByteArrayList{"beach.jpg", "disk.img", "private.jpg"}));
    QCOMPARE(metadataOf(photo, privateFile, image), expectedOf(kEverything));
    QCOMPARE(contentsOf(photo, privateFile, image), kContents);
    QCOMPARE(folderEntries(m_to), QByteArrayList{});
}

// The same files made on the disk, with what it keeps of them, and renamed where they lie,
// the originals to a trash (the disk's own, or the home's by a copy): the copies hold what
// the originals held, and so do the originals the undo puts back.
void tst_Disks::renameInPlaceKeepsWhatTheDiskHolds()
{
    const Keeps kept = keptHere();
    QVERIFY(makeMetadataFiles(m_to));
    const QByteArray photo = m_to + "/beach.jpg", privateFile = m_to + "/private.jpg", image = m_to + "/disk.img";
    QCOMPARE(metadataOf(photo, privateFile, image), expectedOf(kept));

    const qint64 started = qint64(std::time(nullptr));
    const QuilletRun run = runQuillet({QStringLiteral("--from"), QFile::decodeName(m_to), QStringLiteral("--to"),
                                       QFile::decodeName(m_to), QStringLiteral("--prefix"), QStringLiteral("Trip "),
                                       QStringLiteral("--delete-originals"), QStringLiteral("--yes")});
    QVERIFY2(run.code == 0, qPrintable(run.shown()));
    QVERIFY2(run.out.contains(QStringLiteral("Successful Rename Completed")), qPrintable(run.shown()));
    QCOMPARE(folderEntries(m_to), (QByteArrayList{"Trip 01.jpg", "Trip 02.img", "Trip 03.jpg"}));
    const QByteArray newPhoto = m_to + "/Trip 01.jpg", newImage = m_to + "/Trip 02.img",
                     newPrivate = m_to + "/Trip 03.jpg";
    // ntfs-3g and bindfs cannot tell where a file's data lies: the copy finds its holes in
    // what it reads.
    QCOMPARE(metadataOf(newPhoto, newPrivate, newImage), expectedOf(kept));
    QCOMPARE(contentsOf(newPhoto, newPrivate, newImage), kContents);

    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QVERIFY2(undo.out.contains(QStringLiteral("is undone")), qPrintable(undo.shown()));
    QCOMPARE(folderEntries(m_to), (QByteArrayList{"beach.jpg", "disk.img", "private.jpg"}));
    // The trash on NTFS takes the original, and gives it back, by a copy.
    QCOMPARE(metadataOf(photo, privateFile, image, started), expectedOf(kept, Read::ByTheRun));
    QCOMPARE(contentsOf(photo, privateFile, image), kContents);
}

// The way a copy, a move into the disk's trash and the undo's put-back give a file its name,
// by whatever the disk takes: a first file gets its name, then names another file holds
// (with data, or empty as a name held a moment is) stay that file's, on the way the first
// taught, and the file to be named stays where it was until a free name takes it.
void tst_Disks::namesAreGivenWithoutReplacing()
{
    const int folder = ::open(m_to.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    for (const auto &[name, content] : {std::pair{"first.tmp", "first"}, std::pair{"second.tmp", "second"},
                                        std::pair{"theirs", "theirs"}, std::pair{"theirs empty", ""}})
        QVERIFY(writeFile(QFile::decodeName(m_to + '/' + name), content));
    platform::posix::NoReplaceWays ways;
    int error = 0; // says why where a move fails
    const auto move = [&](const char *from, const char *to) {
        return platform::posix::moveNoReplace(folder, from, folder, to, ways, error);
    };
    QCOMPARE(move("first.tmp", "first"), platform::posix::NoReplace::Named);
    QCOMPARE(move("second.tmp", "theirs"), platform::posix::NoReplace::Taken);
    QCOMPARE(move("second.tmp", "theirs empty"), platform::posix::NoReplace::Taken);
    QCOMPARE(folderContents(m_to),
             (QByteArrayList{"first=first", "second.tmp=second", "theirs=theirs", "theirs empty="}));
    QCOMPARE(move("second.tmp", "second"), platform::posix::NoReplace::Named);
    ::close(folder);
    QCOMPARE(folderContents(m_to), (QByteArrayList{"first=first", "second=second", "theirs=theirs", "theirs empty="}));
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
    fileSystem->openRunFolders(fromFolder, disk);
    const platform::PreparedOutcome onDisk = fileSystem->prepareCopy(source, disk, keepGoing);
    QVERIFY(!onDisk);
    QCOMPARE(int(onDisk.error().kind), int(platform::CopyFailure::PassedBy));
    QVERIFY(!fileSystem->preparesCopies());
    fileSystem->closeRunFolders();

    fileSystem->openRunFolders(fromFolder, other);
    QVERIFY(fileSystem->preparesCopies());
    QVERIFY(fileSystem->prepareCopy(source, other, keepGoing));
    fileSystem->closeRunFolders();
}

void tst_Disks::killWhilePublishingThenUndoLosesNothing_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("killAt"); // the kill driver's line the kill lands after
    QTest::addColumn<bool>("reserved");     // an empty file then holds the new name
    // The empty file has gone again when the kill lands, the data not yet in its place (as
    // on a disk whose rename will not replace it), which the test does itself.
    QTest::addColumn<bool>("freed");

    // Disks without files that have no name: the data goes under a hidden name first and,
    // where the disk has neither links nor a no-replace rename, the new name is held by an
    // empty file until the data replaces it.
    QTest::newRow("exfat, name held empty") << QByteArray("exfat") << QByteArray("publish-reserved 1") << true
                                            << false;
    QTest::newRow("fat, name held empty") << QByteArray("fat") << QByteArray("publish-reserved 1") << true << false;
    QTest::newRow("fat, name held empty, then freed")
        << QByteArray("fat") << QByteArray("publish-reserved 1") << true << true;
    QTest::newRow("exfat, data half written") << QByteArray("exfat") << QByteArray("copy-chunk 1") << false
                                              << false;
    QTest::newRow("ntfs, data half written") << QByteArray("ntfs") << QByteArray("copy-chunk 1") << false << false;
}

// A run killed in the middle of publishing a copy, then the undo: the hidden data and the
// empty file that held the name go, the originals are back, and the disk is as it was.
void tst_Disks::killWhilePublishingThenUndoLosesNothing()
{
    QFETCH(QByteArray, killAt);
    QFETCH(bool, reserved);
    QFETCH(bool, freed);
    if (reserved) {
        // A driver that takes a no-replace rename (the kernel's, exfat-fuse on libfuse 3) gives
        // the copy its name at once, holding it by no empty file.
        const QByteArray probe = m_to + "/probe", renamed = m_to + "/probed";
        QVERIFY(writeFile(QFile::decodeName(probe), "probe"));
        const bool renames = ::renameat2(AT_FDCWD, probe.constData(), AT_FDCWD, renamed.constData(), RENAME_NOREPLACE) == 0;
        QVERIFY(::unlink((renames ? renamed : probe).constData()) == 0);
        if (renames)
            QSKIP("this disk's driver renames without replacing: no empty file holds a name");
    }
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
    if (freed) {
        QCOMPARE(readFile(m_to + "/Trip 01.jpg"), QByteArray());
        QVERIFY(::unlink((m_to + "/Trip 01.jpg").constData()) == 0);
    }
    const QByteArrayList left = folderEntries(m_to);
    QVERIFY2(std::any_of(left.begin(), left.end(), [](const QByteArray &name) { return name.startsWith(".quillet-tmp-"); }),
             left.join(", ").constData());
    QCOMPARE(left.contains("Trip 01.jpg"), reserved && !freed);

    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QCOMPARE(folderEntries(m_to), QByteArrayList{});
    QCOMPARE(folderEntries(from), (QByteArrayList{"IMG_1.JPG", "IMG_2.JPG"}));
    QVERIFY(readFile(from + "/IMG_1.JPG") == big);
}

void tst_Disks::probeLeftInTheToFolderIsCleanedUp_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("ext4") << QByteArray("ext4");
}

// The To folder holds only a name without a letter whose case could turn, so the plan asks
// the folder by a probe file whether it finds names whatever their case. The folder lets
// no file go (it is append-only), so the probe stays, as one does when a kill lands between
// its making and its removal. The next run takes it away with its own leftovers, and the
// folder holds the copy beside what it held.
void tst_Disks::probeLeftInTheToFolderIsCleanedUp()
{
    const QString chattr = findTool(QStringLiteral("chattr"));
    if (chattr.isEmpty())
        QSKIP("chattr is not installed (package e2fsprogs)");
    const QByteArray from = makeFrom({{"a.jpg", "A"}});
    QVERIFY(!from.isEmpty());
    QVERIFY(writeFile(QFile::decodeName(m_to + "/\xc3\xa9"), "theirs"));
    const QStringList arguments = {QStringLiteral("--from"), QFile::decodeName(from), QStringLiteral("--to"),
                                   QFile::decodeName(m_to), QStringLiteral("--prefix"), QStringLiteral("Trip ")};
    QString why;
    QVERIFY2(runTool(chattr, {QStringLiteral("+a"), QFile::decodeName(m_to)}, why), qPrintable(why));
    const QuilletRun plan = runQuillet(arguments + QStringList{QStringLiteral("--dry-run")});
    QVERIFY2(runTool(chattr, {QStringLiteral("-a"), QFile::decodeName(m_to)}, why), qPrintable(why));
    QVERIFY2(plan.code == 0, qPrintable(plan.shown()));
    const QByteArrayList left = folderEntries(m_to);
    QVERIFY2(left.size() == 2 && left.first().startsWith(".quillet-tmp-"), left.join(", ").constData());

    const QuilletRun run = runQuillet(arguments + QStringList{QStringLiteral("--yes")});
    QVERIFY2(run.code == 0, qPrintable(run.shown()));
    const QByteArrayList after = folderEntries(m_to);
    QCOMPARE(after.size(), 2);
    QVERIFY2(after.contains("\xc3\xa9") && !after.contains(left.first()), after.join(", ").constData());
    QCOMPARE(readFile(m_to + "/\xc3\xa9"), QByteArray("theirs"));
}

int main(int argc, char *argv[]) { return mountsMain<tst_Disks>(argc, argv); }

#include "tst_disks.moc"
