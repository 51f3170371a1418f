// A file's metadata through a whole run and its undo, where the originals lie on a memory
// file system or a bind mount and so go to the home trash by a copy and come back by one:
// its bits, its access list, its attributes, its times, its holes and (as root) its owner,
// on the renamed copy and on the original put back. Then a trash that cannot keep a file's
// attributes: the original stays. The mounts are real ones, made in a mount namespace of
// this test's own, so nothing outside sees them.

#include "support/filemetadata.h"
#include "support/fileidentity.h"
#include "support/quilletrun.h"
#include "support/testfiles.h"
#include "support/testmounts.h"

#include "platform/filesystem.h"
#include "platform/linux/freedesktoptrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::FreedesktopTrash;

namespace {

struct Status {
    uint mode = 0;
    uint owner = 0;
    uint group = 0;
    qint64 modifiedNs = 0;
};

Status statusOf(const QByteArray &path)
{
    struct stat status {};
    ::lstat(path.constData(), &status);
    return {uint(status.st_mode & 07777), uint(status.st_uid), uint(status.st_gid),
            qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// One attribute's value, of any namespace; "<none>" where the file has none of that name.
QByteArray attribute(const QByteArray &path, const char *name)
{
    char value[256];
    const ssize_t size = ::lgetxattr(path.constData(), name, value, sizeof value);
    return size < 0 ? QByteArray("<none>") : QByteArray(value, size);
}

// A file capability as the kernel stores it (revision 2): binding to a port below 1024.
const QByteArray kBindCapability = QByteArray::fromHex("0000000200040000000000000000000000000000");

constexpr qint64 kImageSize = 64 * 1024 * 1024;

// A disk image: a little data at both ends of a large hole.
bool writeImage(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly) && file.write("boot sector") == 11 && file.seek(kImageSize - 11)
        && file.write("last sector") == 11;
}

QByteArray imageContent(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() != kImageSize)
        return "<not the image's size>";
    const QByteArray start = file.read(11);
    file.seek(kImageSize / 2);
    const QByteArray middle = file.read(4);
    file.seek(kImageSize - 11);
    return start + "|" + middle.toHex() + "|" + file.read(11);
}

} // namespace

class tst_CopyRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void runAndUndoKeepMetadata_data();
    void runAndUndoKeepMetadata();
    void trashThatCannotKeepAttributes();
    void diskFullWhileCopyingAhead();

private:
    QByteArray root() const { return QFile::encodeName(m_root.path()); }
    QByteArray dataHome() const { return root() + "/home/data"; }
    QuilletRun runQuillet(const QStringList &arguments) const
    {
        return ::runQuillet(QStringLiteral(QUILLET_BINARY), quilletEnvironment(root(), dataHome()), arguments);
    }

    QTemporaryDir m_root;
    QString m_noAttributes; // why the places cannot hold the files' attributes
};

void tst_CopyRoundTrip::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_root.isValid());
    for (const char *folder : {"/home", "/home/data", "/home/state", "/home/config", "/home/bound", "/home/to",
                               "/tmpfs", "/bind", "/ramfs", "/runtime"})
        QVERIFY(::mkdir((root() + folder).constData(), 0700) == 0);
    if (!noMounts().isEmpty())
        return;
    // A memory file system, the home file system seen through a second mount, and a memory
    // file system that keeps no attributes at all.
    const QString notMounted = mountMemoryAndBoundHome(root());
    QVERIFY2(notMounted.isEmpty(), qPrintable(notMounted));
    QVERIFY2(::mount("quillet-test", (root() + "/ramfs").constData(), "ramfs", 0, "mode=0755") == 0,
             std::strerror(errno));
    if (!keepsUserAttributes(root() + "/home") || !keepsUserAttributes(root() + "/tmpfs"))
        m_noAttributes = QStringLiteral("the test home or the memory file system keeps no user attributes");
}

void tst_CopyRoundTrip::cleanupTestCase()
{
    for (const char *mount : {"/ramfs", "/bind", "/tmpfs"})
        ::umount2((root() + mount).constData(), MNT_DETACH);
}

void tst_CopyRoundTrip::init()
{
    if (!noMounts().isEmpty())
        QSKIP(qPrintable(QStringLiteral("mounts cannot be made here (") + noMounts() + u')'));
    if (!m_noAttributes.isEmpty())
        QSKIP(qPrintable(m_noAttributes));
    for (const char *folder : {"/home/data/Trash", "/home/state", "/home/to", "/home/bound/from", "/tmpfs/from",
                               "/ramfs/data"})
        QDir(QFile::decodeName(root() + folder)).removeRecursively();
    QVERIFY(::mkdir((root() + "/home/to").constData(), 0755) == 0);
}

void tst_CopyRoundTrip::runAndUndoKeepMetadata_data()
{
    QTest::addColumn<QByteArray>("from"); // below the test's root
    QTest::addColumn<bool>("inPlace");    // no To folder: the copies go beside the originals

    QTest::newRow("tmpfs/rename in place") << QByteArray("/tmpfs/from") << true;
    QTest::newRow("tmpfs/To folder in the home") << QByteArray("/tmpfs/from") << false;
    QTest::newRow("bind mount/rename in place") << QByteArray("/bind/from") << true;
}

// Three originals: a tagged photo whose group may only read through its access list, a
// sparse disk image, and a script with its set-group-ID bit (as root, of another owner).
// The renamed copies carry what a new file may; the originals that come back carry all.
void tst_CopyRoundTrip::runAndUndoKeepMetadata()
{
    QFETCH(QByteArray, from);
    QFETCH(bool, inPlace);

    const QByteArray folder = root() + from;
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const QByteArray photo = folder + "/beach.jpg";
    const QByteArray image = folder + "/disk.img";
    const QByteArray script = folder + "/tool.sh";
    const QByteArrayList tags{"user.xdg.origin.url=https://example.org/beach.jpg", "user.xdg.tags=beach,2019"};
    const QByteArray list("user::rw-,user:65534:r--,group::---,mask::r--,other::---");
    QVERIFY(writeFile(photo, "pixels", 0600));
    QVERIFY(setUserAttributes(photo, tags));
    if (!setAccessList(photo, "u::rw-,u:65534:r--,g::---,m::r--,o::---"))
        QSKIP("an access list naming another user cannot be set here");
    QVERIFY(writeImage(image));
    QVERIFY(setUserAttributes(image, {"user.xdg.comment=installer"}));
    QVERIFY(writeFile(script, "#!/bin/sh\n", 0750));
    // As root, also the attributes only a privileged process may set, a capability among them.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        QVERIFY(::chown(script.constData(), 4242, 4243) == 0);
        QVERIFY(::setxattr(script.constData(), "trusted.origin", "lab", 3, 0) == 0);
        QVERIFY2(::setxattr(script.constData(), "security.capability", kBindCapability.constData(),
                            std::size_t(kBindCapability.size()), 0)
                     == 0,
                 std::strerror(errno));
    }
    QVERIFY(::chmod(script.constData(), 02750) == 0);
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'500'000'000, 123456789}};
    for (const QByteArray &path : {photo, image, script})
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
    const Status photoBefore = statusOf(photo);
    const Status scriptBefore = statusOf(script);
    QCOMPARE(photoBefore.mode, 0640u);
    QCOMPARE(scriptBefore.mode, 02750u);

    QStringList arguments{QStringLiteral("--from"), QFile::decodeName(folder), QStringLiteral("--prefix"),
                          QStringLiteral("Trip "), QStringLiteral("--delete-originals"), QStringLiteral("--yes"),
                          QStringLiteral("--quiet")};
    const QByteArray to = inPlace ? folder : root() + "/home/to";
    if (!inPlace)
        arguments << QStringLiteral("--to") << QFile::decodeName(to);
    const QuilletRun run = runQuillet(arguments);
    QVERIFY2(run.code == 0, qPrintable(run.shown()));
    QVERIFY2(run.out.contains(inPlace ? QStringLiteral("Successful Rename Completed")
                                      : QStringLiteral("Successful Copy and Rename Completed")),
             qPrintable(run.shown()));
    QCOMPARE(folderEntries(to), (QByteArrayList{"Trip 01.jpg", "Trip 02.img", "Trip 03.sh"}));

    // The renamed copies: a new file has no set-id bits; the rest is the source's.
    const QByteArray newPhoto = to + "/Trip 01.jpg";
    const QByteArray newImage = to + "/Trip 02.img";
    const QByteArray newScript = to + "/Trip 03.sh";
    QCOMPARE(statusOf(newPhoto).mode, 0640u);
    QCOMPARE(statusOf(newPhoto).modifiedNs, photoBefore.modifiedNs);
    QCOMPARE(accessList(newPhoto), list);
    QCOMPARE(userAttributes(newPhoto), tags);
    QCOMPARE(readFile(newPhoto), QByteArray("pixels"));
    QCOMPARE(imageContent(newImage), QByteArray("boot sector|00000000|last sector"));
    QVERIFY2(spaceTaken(newImage) < kImageSize / 8, qPrintable(QString::number(spaceTaken(newImage))));
    QCOMPARE(userAttributes(newImage), QByteArrayList{"user.xdg.comment=installer"});
    QCOMPARE(statusOf(newScript).mode, 0750u);
    if (asRoot) {
        QCOMPARE(statusOf(newScript).owner, 4242u);
        QCOMPARE(statusOf(newScript).group, 4243u);
        QCOMPARE(attribute(newScript, "trusted.origin"), QByteArray("lab"));
        QCOMPARE(attribute(newScript, "security.capability"), QByteArray("<none>"));
    }
    QCOMPARE(readFile(newScript), QByteArray("#!/bin/sh\n"));
    QVERIFY(!exists(photo) && !exists(image) && !exists(script));

    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QCOMPARE(folderEntries(folder), (QByteArrayList{"beach.jpg", "disk.img", "tool.sh"}));
    if (!inPlace)
        QCOMPARE(folderEntries(to), QByteArrayList{});

    // The originals as they were: through the trash and back, by a copy each way.
    QCOMPARE(readFile(photo), QByteArray("pixels"));
    QCOMPARE(statusOf(photo).mode, 0640u);
    QCOMPARE(statusOf(photo).modifiedNs, photoBefore.modifiedNs);
    QCOMPARE(accessList(photo), list);
    QCOMPARE(userAttributes(photo), tags);
    QCOMPARE(imageContent(image), QByteArray("boot sector|00000000|last sector"));
    QVERIFY2(spaceTaken(image) < kImageSize / 8, qPrintable(QString::number(spaceTaken(image))));
    QCOMPARE(userAttributes(image), QByteArrayList{"user.xdg.comment=installer"});
    QCOMPARE(readFile(script), QByteArray("#!/bin/sh\n"));
    const Status scriptAfter = statusOf(script);
    QCOMPARE(scriptAfter.mode, 02750u);
    QCOMPARE(scriptAfter.owner, scriptBefore.owner);
    QCOMPARE(scriptAfter.group, scriptBefore.group);
    QCOMPARE(scriptAfter.modifiedNs, scriptBefore.modifiedNs);
    if (asRoot) {
        QCOMPARE(attribute(script, "trusted.origin"), QByteArray("lab"));
        QCOMPARE(attribute(script, "security.capability").toHex(), kBindCapability.toHex());
    }
    QCOMPARE(folderEntries(dataHome() + "/Trash/files"), QByteArrayList{});
}

// The trash is the only place an original is kept once it is gone from its folder: where
// the trash's disk cannot keep its attributes, it does not go, and says why.
void tst_CopyRoundTrip::trashThatCannotKeepAttributes()
{
    const QByteArray folder = root() + "/tmpfs/from";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const QByteArray photo = folder + "/beach.jpg";
    QVERIFY(writeFile(photo, "pixels", 0644));
    QVERIFY(setUserAttributes(photo, {"user.xdg.tags=beach"}));
    const platform::FileIdentity listed = identityOf(photo);

    const QByteArray trashHome = root() + "/ramfs/data";
    QVERIFY(::mkdir(trashHome.constData(), 0700) == 0);
    FreedesktopTrash trash(trashHome.toStdString());
    std::string trashedAs, reason;
    QCOMPARE(trash.trash(photo.toStdString(), &listed, &trashedAs, &reason), FreedesktopTrash::Result::Failed);
    QVERIFY2(reason.find("cannot keep the attribute user.xdg.tags") != std::string::npos, reason.c_str());
    QVERIFY2(reason.find(photo.toStdString()) != std::string::npos, reason.c_str());
    QCOMPARE(readFile(photo), QByteArray("pixels"));
    QCOMPARE(userAttributes(photo), QByteArrayList{"user.xdg.tags=beach"});
    QCOMPARE(identityOf(photo), listed);
    const QByteArrayList left = folderEntries(trashHome + "/Trash/files");
    QVERIFY2(left.isEmpty() || left == QByteArrayList{"<unreadable>"}, left.join(' ').constData());
}

// A To folder whose disk fills up while the copies are made ahead: a copy made ahead that
// meets the full disk says so by the system's error, not as a file that changed; the run ends
// with an error that names the full disk, every original stays, and the copies it made are
// whole.
void tst_CopyRoundTrip::diskFullWhileCopyingAhead()
{
    const QByteArray disk = root() + "/small";
    QVERIFY(::mkdir(disk.constData(), 0755) == 0);
    QVERIFY2(::mount("quillet-test", disk.constData(), "tmpfs", 0, "mode=0755,size=1m") == 0, std::strerror(errno));
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{disk};
    const QByteArray from = root() + "/home/bound/from";
    QVERIFY(::mkdir(from.constData(), 0755) == 0);
    // Three of them fit on the disk, the fourth does not.
    for (char i = '1'; i <= '6'; ++i)
        QVERIFY(writeFile(from + '/' + i + ".jpg", QByteArray(300 * 1024, i)));

    const QuilletRun run = runQuillet({QStringLiteral("--from"), QFile::decodeName(from), QStringLiteral("--to"),
                                QFile::decodeName(disk), QStringLiteral("--prefix"), QStringLiteral("Trip "),
                                QStringLiteral("--yes")});
    QVERIFY2(run.code > 0, qPrintable(run.shown()));
    QVERIFY2((run.out + run.err).contains(QStringLiteral("No space left on device")), qPrintable(run.shown()));
    QCOMPARE(folderEntries(from).size(), 6);
    const QByteArrayList copies = folderEntries(disk);
    QVERIFY2(!copies.isEmpty() && copies.size() < 6, copies.join(' ').constData());
    for (const QByteArray &copy : copies) {
        QVERIFY2(copy.startsWith("Trip "), copy.constData());
        const QByteArray number = copy.mid(5, copy.indexOf('.') - 5);
        QCOMPARE(readFile(disk + '/' + copy), QByteArray(300 * 1024, char('0' + number.toInt())));
    }

    const auto fileSystem = platform::makeNativeFileSystem();
    fileSystem->openRunFolders((from + '/').toStdString(), (disk + '/').toStdString());
    const platform::PreparedOutcome ahead =
        fileSystem->prepareCopy((from + "/6.jpg").toStdString(), (disk + '/').toStdString(), [] { return true; });
    fileSystem->closeRunFolders();
    QVERIFY(!ahead);
    QCOMPARE(int(ahead.error().kind), int(platform::CopyFailure::Failed));
    QCOMPARE(ahead.error().systemError, ENOSPC);
    QVERIFY2(ahead.error().reason.find("No space left on device") != std::string::npos, ahead.error().reason.c_str());
}

int main(int argc, char *argv[]) { return mountsMain<tst_CopyRoundTrip>(argc, argv, MountsBy::AnyUser); }

#include "tst_copyroundtrip.moc"
