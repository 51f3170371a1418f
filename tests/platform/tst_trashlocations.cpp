// Where an original goes when it is trashed, one row per kind of place it can lie on: the
// home trash's own file system, a mount with a trash of its own, a memory file system, a
// bind mount of the home file system, and the trashes that cannot take it. The mounts are
// real ones, made in a mount namespace of this test's own, so nothing outside sees them.
// Each entry is then looked for and restored the way a desktop does it, and the same
// places are run through the program as a user starts it.

#include "support/desktopsession.h"
#include "support/fileidentity.h"
#include "support/ownchildren.h"
#include "support/quilletrun.h"
#include "support/testfiles.h"
#include "support/testmounts.h"

#include "platform/linux/freedesktoptrash.h"
#include "run/runjournal.h"
#include "run/statustexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileIdentity;
using platform::FreedesktopTrash;
using Result = platform::FreedesktopTrash::Result;

namespace {

mode_t modeOf(const QByteArray &path)
{
    struct stat status {};
    ::lstat(path.constData(), &status);
    return status.st_mode & 07777;
}

// A file's content, or where a link points ("-> target").
QByteArray contentOf(const QByteArray &path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    return length >= 0 ? "-> " + QByteArray(target, length) : readFile(path, Links::DoNotFollow);
}

QByteArray parentOf(const QByteArray &path) { return path.left(path.lastIndexOf('/')); }
QByteArray baseOf(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

} // namespace

class tst_TrashLocations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void entryReachesItsTrash_data() { locations(); }
    void entryReachesItsTrash();
    void runEndsAsItWent_data() { locations(); }
    void runEndsAsItWent();

private:
    void locations();
    // Makes the place a row names, and answers the From folder there and the trash folder
    // (holding files/ and info/) the entry is to reach; empty when it is to stay.
    QByteArray makeOriginal(const QByteArray &place, const QByteArray &original, mode_t mode);
    bool prepare(const QByteArray &place, QByteArray &from, QByteArray &trash, QString &skip);
    QByteArray dataHome() const { return root() + "/home/data"; }
    QByteArray homeTrash() const { return dataHome() + "/Trash"; }
    QByteArray root() const { return QFile::encodeName(m_root.path()); }
    QByteArray uid() const { return QByteArray::number(::geteuid()); }
    QString gio(const QStringList &arguments, bool *ok = nullptr) const { return m_desktop.gio(arguments, ok); }
    bool startDesktop();
    void stopDesktop();
    QuilletRun runQuillet(const QStringList &arguments) const
    {
        return ::runQuillet(QStringLiteral(QUILLET_BINARY), quilletEnvironment(root(), dataHome()), arguments);
    }
    bool mountExt4(QString &why);

    QTemporaryDir m_root;
    DesktopSession m_desktop;
    QString m_noDesktop; // why the desktop's trash cannot be asked
    QString m_noOwnTrash; // why no mount with a trash of its own could be made
    QByteArrayList m_rowMounts; // made by one row, taken away after it
};

void tst_TrashLocations::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_root.isValid());
    QVERIFY(adoptOrphans());
    for (const char *folder : {"/home", "/home/data", "/home/state", "/home/config", "/home/bound", "/tmpfs",
                               "/bind", "/ext", "/runtime"})
        QVERIFY(::mkdir((root() + folder).constData(), 0700) == 0);
    if (!noMounts().isEmpty())
        return;

    // A memory file system, and the home file system seen through a second mount.
    const QString notMounted = mountMemoryAndBoundHome(root());
    QVERIFY2(notMounted.isEmpty(), qPrintable(notMounted));
    if (!mountExt4(m_noOwnTrash))
        qInfo("rows on a mount with a trash of its own are skipped: %s", qPrintable(m_noOwnTrash));

    m_noDesktop = m_desktop.findTools();
}

// What a desktop sees of the trash comes from the library's trash backend, reached through
// a session bus of this test's own, started inside its mounts. A fresh one for each look:
// the backend does not follow trash folders that are removed and made again.
bool tst_TrashLocations::startDesktop()
{
    if (!m_desktop.start(QFile::decodeName(root() + "/home"), QFile::decodeName(dataHome())))
        return false;
    m_noDesktop = m_desktop.reachTrash();
    return m_noDesktop.isEmpty();
}

void tst_TrashLocations::stopDesktop()
{
    m_desktop.stop();
    // The trash daemons leave with their bus; they are this test's children by now.
    endOwnChildren();
}

// A file system with a trash of its own needs a block device: a loop device over an image.
bool tst_TrashLocations::mountExt4(QString &why)
{
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"),
                                                        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount"),
                                                         {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (mkfs.isEmpty() || mount.isEmpty()) {
        why = QStringLiteral("mkfs.ext4 (e2fsprogs) or mount is not installed");
        return false;
    }
    const QString image = QFile::decodeName(root() + "/ext.img");
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(32 * 1024 * 1024)) {
        why = QStringLiteral("no room for a file-system image");
        return false;
    }
    file.close();
    QProcess make;
    make.start(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), image});
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        why = QStringLiteral("mkfs.ext4 failed: ") + QString::fromLocal8Bit(make.readAllStandardError());
        return false;
    }
    QProcess attach;
    attach.start(mount, {QStringLiteral("-o"), QStringLiteral("loop"), image, QFile::decodeName(root() + "/ext")});
    if (!attach.waitForFinished(60000) || attach.exitCode() != 0) {
        why = QStringLiteral("a loop device cannot be mounted here: ")
            + QString::fromLocal8Bit(attach.readAllStandardError()).trimmed();
        return false;
    }
    // Everyone may make folders at its top, as on a shared disk.
    return ::chmod((root() + "/ext").constData(), 01777) == 0;
}

void tst_TrashLocations::cleanupTestCase()
{
    stopDesktop();
    // Detaches the loop device too; the namespace's other mounts leave with the process.
    ::umount2((root() + "/ext").constData(), MNT_DETACH);
    ::umount2((root() + "/bind").constData(), MNT_DETACH);
    ::umount2((root() + "/tmpfs").constData(), MNT_DETACH);
}

void tst_TrashLocations::init()
{
    if (!noMounts().isEmpty())
        QSKIP(qPrintable(QStringLiteral("mounts cannot be made here (") + noMounts() + u')'));
    // Each row starts from no trash anywhere and empty places.
    QDir(QFile::decodeName(homeTrash())).removeRecursively();
    ::unlink(homeTrash().constData());
    for (const char *place : {"/home/bound", "/tmpfs", "/ext"}) {
        for (const QByteArray &entry : folderEntries(root() + place)) {
            const QByteArray path = root() + place + "/" + entry;
            if (entry == "lost+found")
                continue;
            if (!QDir(QFile::decodeName(path)).removeRecursively())
                ::unlink(path.constData());
        }
    }
    for (const char *folder : {"/home/from", "/home/to", "/home/state"})
        QDir(QFile::decodeName(root() + folder)).removeRecursively();
    QVERIFY(::mkdir((root() + "/home/to").constData(), 0755) == 0);
}

void tst_TrashLocations::cleanup()
{
    for (const QByteArray &mount : m_rowMounts)
        ::umount2(mount.constData(), MNT_DETACH);
    m_rowMounts.clear();
}

void tst_TrashLocations::locations()
{
    QTest::addColumn<QByteArray>("place");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("way"); // rename, copy, or stays
    QTest::addColumn<QByteArray>("why"); // part of the reason an entry that stays is given

    const QByteArray longName = QByteArray(240, 'L') + " 100%.jpg"; // 249 bytes
    QTest::newRow("home, same file system") << QByteArray("home") << QByteArray("IMG 1.jpg") << QByteArray("rename")
                                            << QByteArray();
    QTest::newRow("own mount, .Trash/$uid") << QByteArray("shared") << QByteArray("IMG 1.jpg") << QByteArray("rename")
                                            << QByteArray();
    QTest::newRow("own mount, .Trash-$uid") << QByteArray("own") << QByteArray("IMG 1.jpg") << QByteArray("rename")
                                            << QByteArray();
    QTest::newRow("own mount, .Trash not sticky") << QByteArray("not sticky") << QByteArray("IMG 1.jpg")
                                                  << QByteArray("rename") << QByteArray();
    QTest::newRow("own mount, .Trash a link") << QByteArray("shared link") << QByteArray("IMG 1.jpg")
                                              << QByteArray("rename") << QByteArray();
    QTest::newRow("own mount, .Trash-$uid a link") << QByteArray("own link") << QByteArray("IMG 1.jpg")
                                                   << QByteArray("copy") << QByteArray();
    QTest::newRow("own mount, .Trash/$uid a link") << QByteArray("shared uid link") << QByteArray("IMG 1.jpg")
                                                   << QByteArray("rename") << QByteArray();
    QTest::newRow("own mount, .Trash-$uid of another user") << QByteArray("own foreign") << QByteArray("IMG 1.jpg")
                                                            << QByteArray("copy") << QByteArray();
    QTest::newRow("tmpfs") << QByteArray("tmpfs") << QByteArray("IMG 1.jpg") << QByteArray("copy") << QByteArray();
    QTest::newRow("tmpfs, a symbolic link") << QByteArray("tmpfs symlink") << QByteArray("IMG 1.jpg")
                                            << QByteArray("copy") << QByteArray();
    QTest::newRow("bind mount of the home file system") << QByteArray("bind") << QByteArray("IMG 1.jpg")
                                                        << QByteArray("copy") << QByteArray();
    QTest::newRow("Trash path is a file") << QByteArray("trash file") << QByteArray("IMG 1.jpg") << QByteArray("stays")
                                          << QByteArray("/home/data/Trash is not a folder");
    QTest::newRow("trash not writable") << QByteArray("read-only trash") << QByteArray("IMG 1.jpg")
                                        << QByteArray("stays") << QByteArray("cannot write into the trash");
    QTest::newRow("trash of another user") << QByteArray("foreign trash") << QByteArray("IMG 1.jpg")
                                           << QByteArray("stays") << QByteArray("belongs to another user");
    QTest::newRow("249-byte name, home") << QByteArray("home") << longName << QByteArray("rename") << QByteArray();
    QTest::newRow("249-byte name, tmpfs") << QByteArray("tmpfs") << longName << QByteArray("copy") << QByteArray();
}

// The original a row trashes: a photo, or a link to one outside the From folder. Answers
// what the trash is to hold.
QByteArray tst_TrashLocations::makeOriginal(const QByteArray &place, const QByteArray &original, mode_t mode)
{
    if (place != "tmpfs symlink")
        return writeFile(original, "photo of " + place, mode) ? "photo of " + place : QByteArray();
    const QByteArray target = root() + "/tmpfs/target.jpg";
    if (!writeFile(target, "photo of " + place) || ::symlink(target.constData(), original.constData()) != 0)
        return QByteArray();
    return "-> " + target;
}

bool tst_TrashLocations::prepare(const QByteArray &place, QByteArray &from, QByteArray &trash, QString &skip)
{
    const bool onOwnMount = place == "shared" || place == "own" || place == "not sticky" || place == "shared link"
        || place == "own link" || place == "shared uid link" || place == "own foreign";
    if (onOwnMount && !m_noOwnTrash.isEmpty()) {
        skip = m_noOwnTrash;
        return false;
    }
    from = place == "tmpfs" || place == "tmpfs symlink" ? root() + "/tmpfs/from"
        : place == "bind"   ? root() + "/bind/from"
        : onOwnMount        ? root() + "/ext/from"
                            : root() + "/home/from";
    trash = homeTrash();
    const QByteArray ext = root() + "/ext";
    if (place == "shared") {
        ::mkdir((ext + "/.Trash").constData(), 0777);
        ::chmod((ext + "/.Trash").constData(), 01777);
        trash = ext + "/.Trash/" + uid();
    } else if (place == "own") {
        trash = ext + "/.Trash-" + uid();
    } else if (place == "not sticky") {
        ::mkdir((ext + "/.Trash").constData(), 0777);
        ::chmod((ext + "/.Trash").constData(), 0777);
        trash = ext + "/.Trash-" + uid();
    } else if (place == "shared link") {
        ::mkdir((ext + "/shared").constData(), 0777);
        ::chmod((ext + "/shared").constData(), 01777);
        ::symlink("shared", (ext + "/.Trash").constData());
        trash = ext + "/.Trash-" + uid();
    } else if (place == "shared uid link") {
        // Another user's folder in the user's place in the shared trash: never written through.
        ::mkdir((ext + "/.Trash").constData(), 0777);
        ::chmod((ext + "/.Trash").constData(), 01777);
        ::mkdir((ext + "/elsewhere").constData(), 0777);
        ::symlink("../elsewhere", (ext + "/.Trash/" + uid()).constData());
        trash = ext + "/.Trash-" + uid();
    } else if (place == "own foreign") {
        const QByteArray own = ext + "/.Trash-" + uid();
        ::mkdir(own.constData(), 0777);
        ::chmod(own.constData(), 0777);
        const uid_t other = ::geteuid() == 4242 ? 4243 : 4242;
        if (::chown(own.constData(), other, other) != 0) {
            skip = QStringLiteral("a folder cannot be given to another user here");
            return false;
        }
    } else if (place == "own link") {
        // Someone else's folder behind the user's trash name: never written through.
        ::mkdir((ext + "/elsewhere").constData(), 0777);
        ::symlink("elsewhere", (ext + "/.Trash-" + uid()).constData());
    } else if (place == "trash file") {
        writeFile(homeTrash(), "not a folder");
        trash.clear();
    } else if (place == "read-only trash") {
        ::mkdir(homeTrash().constData(), 0700);
        ::mkdir((homeTrash() + "/files").constData(), 0700);
        ::mkdir((homeTrash() + "/info").constData(), 0700);
        if (::mount(homeTrash().constData(), homeTrash().constData(), nullptr, MS_BIND, nullptr) != 0
            || (m_rowMounts << homeTrash(),
                ::mount(nullptr, homeTrash().constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)) {
            skip = QStringLiteral("no read-only mount: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        trash.clear();
    } else if (place == "foreign trash") {
        ::mkdir(homeTrash().constData(), 0700);
        const uid_t other = ::geteuid() == 4242 ? 4243 : 4242;
        if (::chown(homeTrash().constData(), other, other) != 0) {
            skip = QStringLiteral("a folder cannot be given to another user here");
            return false;
        }
        trash.clear();
    }
    return true;
}

void tst_TrashLocations::entryReachesItsTrash()
{
    QFETCH(QByteArray, place);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, way);
    QFETCH(QByteArray, why);

    QByteArray from, trash;
    QString skip;
    if (!prepare(place, from, trash, skip))
        QSKIP(qPrintable(skip));
    QVERIFY(::mkdir(from.constData(), 0755) == 0);
    const QByteArray original = from + "/" + name;
    const QByteArray expected = makeOriginal(place, original, 0640);
    const struct timespec times[2] = {{1'600'000'000, 5}, {1'500'000'000, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, original.constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
    const FileIdentity listed = identityOf(original);

    FreedesktopTrash trashes(dataHome().toStdString());
    std::string trashedAs, reason;
    const Result result = trashes.trash(original.toStdString(), &listed, &trashedAs, &reason);

    if (way == "stays") {
        QCOMPARE(result, Result::Failed);
        QVERIFY2(QByteArray::fromStdString(reason).contains(original), reason.c_str());
        QVERIFY2(QByteArray::fromStdString(reason).contains(why), reason.c_str());
        QCOMPARE(contentOf(original), expected);
        QCOMPARE(identityOf(original), listed);
        QVERIFY(!exists(homeTrash() + "/files/" + name));
        return;
    }
    QVERIFY2(result == Result::Trashed, reason.c_str());
    QVERIFY(!exists(original));
    const QByteArray entry = QByteArray::fromStdString(trashedAs);
    QCOMPARE(parentOf(entry), trash + "/files");
    QVERIFY(baseOf(entry).size() + 10 <= 255);
    if (name.size() + 10 <= 255)
        QCOMPARE(baseOf(entry), name);
    QCOMPARE(contentOf(entry), expected);
    const FileIdentity trashed = identityOf(entry);
    if (way == "rename") {
        QCOMPARE(trashed, listed);
    } else {
        // A copy whole: its content, its bits and its time; the trash stays private.
        QCOMPARE(trashed.size, listed.size);
        QCOMPARE(trashed.modifiedNs, listed.modifiedNs);
        if (!expected.startsWith("-> "))
            QCOMPARE(modeOf(entry), mode_t(0640));
        QCOMPARE(folderEntries(trash + "/files"), QByteArrayList{baseOf(entry)});
    }
    if (place == "own" || place == "own link" || place == "not sticky" || place == "shared link"
        || place == "shared uid link")
        QCOMPARE(modeOf(trash), mode_t(0700));
    if (place == "own link" || place == "shared uid link")
        QCOMPARE(folderEntries(root() + "/ext/elsewhere"), QByteArrayList{});
    if (place == "own foreign")
        QCOMPARE(folderEntries(root() + "/ext/.Trash-" + uid()), QByteArrayList{});
    const QByteArray record = readFile(trash + "/info/" + baseOf(entry) + ".trashinfo");
    QVERIFY2(record.contains("\nPath=" + QByteArray::fromStdString(platform::escapedTrashPath(original.toStdString()))
                             + "\n"),
             record.constData());

    // The desktop lists it under its full original path and restores it there.
    const auto stop = qScopeGuard([this] { stopDesktop(); });
    if (m_noDesktop.isEmpty() && !startDesktop() && m_noDesktop.isEmpty())
        QFAIL("the session bus did not start");
    if (!m_noDesktop.isEmpty())
        QSKIP(qPrintable(m_noDesktop));
    bool ok = false;
    QString uri;
    for (const QString &line : gio({QStringLiteral("trash"), QStringLiteral("--list")}, &ok).split(u'\n'))
        if (line.section(u'\t', 1) == QFile::decodeName(original))
            uri = line.section(u'\t', 0, 0);
    QVERIFY(ok);
    QVERIFY2(!uri.isEmpty(), "the desktop does not list the entry");
    gio({QStringLiteral("trash"), QStringLiteral("--restore"), uri}, &ok);
    QVERIFY(ok);
    QCOMPARE(contentOf(original), expected);
    QVERIFY(!exists(entry));
}

// The same places through the program: an original that reached a trash is journalled with
// its name there; one that stayed makes the ending say so.
void tst_TrashLocations::runEndsAsItWent()
{
    QFETCH(QByteArray, place);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, way);
    QFETCH(QByteArray, why);

    QByteArray from, trash;
    QString skip;
    if (!prepare(place, from, trash, skip))
        QSKIP(qPrintable(skip));
    QVERIFY(::mkdir(from.constData(), 0755) == 0);
    const QByteArray original = from + "/" + name;
    const QByteArray expected = makeOriginal(place, original, 0644);

    const QuilletRun run = runQuillet({QStringLiteral("--from"), QFile::decodeName(from), QStringLiteral("--to"),
                                       QFile::decodeName(root() + "/home/to"), QStringLiteral("--prefix"),
                                       QStringLiteral("Trip "), QStringLiteral("--delete-originals"),
                                       QStringLiteral("--yes"), QStringLiteral("--quiet")});
    const QString &out = run.out;
    const QString &err = run.err;
    const QString shown = run.shown();

    const QByteArrayList copies = folderEntries(root() + "/home/to");
    QVERIFY2(copies.size() == 1 && readFile(root() + "/home/to/" + copies.front()) == "photo of " + place,
             qPrintable(shown));
    const JournalContents journal = readJournal(QFile::decodeName(root() + "/home/state/quillet/last-run"));
    QCOMPARE(journal.trashes.size(), std::size_t(1));
    if (way == "stays") {
        QVERIFY2(run.code == 1, qPrintable(shown));
        QVERIFY2(err.contains(statustext::errorEnding()), qPrintable(shown));
        QVERIFY2(err.contains(QStringLiteral("1 of 1 originals could not go to the trash: ")
                              + QFile::decodeName(original) + QStringLiteral(": ")),
                 qPrintable(shown));
        QVERIFY2(err.contains(QFile::decodeName(why)), qPrintable(shown));
        QVERIFY2(!out.contains(statustext::completion(false)), qPrintable(shown));
        QCOMPARE(contentOf(original), expected);
        QVERIFY(journal.trashes.front().failed);
        return;
    }
    QVERIFY2(run.code == 0, qPrintable(shown));
    QVERIFY2(out.contains(statustext::completion(false)), qPrintable(shown));
    QVERIFY(!exists(original));
    // Journalled by its name in the trash, which undo goes back to without a search.
    const QByteArray trashedAs = QByteArray::fromStdString(journal.trashes.front().trashedAs);
    QCOMPARE(parentOf(trashedAs), trash + "/files");
    QCOMPARE(contentOf(trashedAs), expected);

    // Taken back from there, across file systems too.
    const QuilletRun undo = runQuillet({QStringLiteral("--undo-last-run"), QStringLiteral("--yes")});
    QVERIFY2(undo.code == 0, qPrintable(undo.shown()));
    QCOMPARE(contentOf(original), expected);
    QVERIFY(!exists(trashedAs));
    QVERIFY(!exists(parentOf(parentOf(trashedAs)) + "/info/" + baseOf(trashedAs) + ".trashinfo"));
    QCOMPARE(folderEntries(root() + "/home/to"), QByteArrayList{});
}

int main(int argc, char *argv[]) { return mountsMain<tst_TrashLocations>(argc, argv, MountsBy::AnyUser); }

#include "tst_trashlocations.moc"
