// Before any Qt header: the library's headers use the word "signals".
#include <gio/gio.h>

#include "support/desktopsession.h"
#include "support/fileidentity.h"
#include "support/ownchildren.h"
#include "support/testfiles.h"

#include "platform/linux/freedesktoptrash.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileIdentity;
using platform::FreedesktopTrash;
using Result = platform::FreedesktopTrash::Result;

Q_DECLARE_METATYPE(platform::FreedesktopTrash::Result)

namespace {

// What a file manager does with an entry: read where it came from, as bytes, and move it
// back there through the trash backend.
bool restoreThroughLibrary(const QString &uri, QByteArray &restoredTo)
{
    GFile *item = g_file_new_for_uri(uri.toUtf8().constData());
    const auto freeItem = qScopeGuard([&] { g_object_unref(item); });
    GFileInfo *info = g_file_query_info(item, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info)
        return false;
    const auto freeInfo = qScopeGuard([&] { g_object_unref(info); });
    const char *originalPath = g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH);
    if (!originalPath)
        return false;
    restoredTo = originalPath;
    GFile *destination = g_file_new_for_path(originalPath);
    const auto freeDestination = qScopeGuard([&] { g_object_unref(destination); });
    return g_file_move(item, destination, G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

class tst_FreedesktopTrash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void trashedEntryRestores_data();
    void trashedEntryRestores();
    void twoOriginalsOfOneName();
    void takenNameInFilesIsKept();
    void entryThatIsNoLongerExpected_data();
    void entryThatIsNoLongerExpected();
    void linkGoesAsTheLink();
    void staysWhereNoTrashTakesIt_data();
    void staysWhereNoTrashTakesIt();
    void missingTrashIsMade();
    void entriesOfOneFolderShareItsTrash_data();
    void entriesOfOneFolderShareItsTrash();
    void recordsOfAHeldFolder();
    void trashEntryName_data();
    void trashEntryName();
    void escapedTrashPath_data();
    void escapedTrashPath();

private:
    QByteArray dataHome() const { return QFile::encodeName(m_home.path()) + "/data"; }
    QByteArray trashFiles() const { return dataHome() + "/Trash/files"; }
    QByteArray trashInfo() const { return dataHome() + "/Trash/info"; }
    // A folder of originals beside the trash, on its device.
    QByteArray newFolder(const QByteArray &name) const
    {
        const QByteArray folder = QFile::encodeName(m_home.path()) + "/" + name;
        ::mkdir(folder.constData(), 0755);
        return folder;
    }
    QString gio(const QStringList &arguments, bool *ok = nullptr) const { return m_desktop.gio(arguments, ok); }

    QTemporaryDir m_home;
    DesktopSession m_desktop;
    QString m_skipReason;
};

void tst_FreedesktopTrash::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid());
    QVERIFY(adoptOrphans());

    // What a desktop sees of the trash comes from the library's trash backend, reached
    // through a session bus: one of our own, with this test's home.
    m_skipReason = m_desktop.findTools();
    if (!m_skipReason.isEmpty())
        return;
    QVERIFY2(m_desktop.start(m_home.path(), QFile::decodeName(dataHome())), "the session bus gave no address");
    // The library in this process reads them once, at its first use.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "GVFS_DISABLE_FUSE", "DBUS_SESSION_BUS_ADDRESS"})
        QVERIFY(qputenv(name, m_desktop.environment().value(QString::fromLatin1(name)).toLocal8Bit()));
    qunsetenv("XDG_RUNTIME_DIR");

    QVERIFY(::mkdir(dataHome().constData(), 0700) == 0);
    m_skipReason = m_desktop.reachTrash();
}

void tst_FreedesktopTrash::cleanupTestCase()
{
    m_desktop.stop();
    // The trash daemons leave with their bus; their home goes once they have.
    endOwnChildren();
}

void tst_FreedesktopTrash::init()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    // Each case starts from an empty trash, as the library makes it.
    QDir(QFile::decodeName(dataHome() + "/Trash")).removeRecursively();
    QVERIFY(::mkdir((dataHome() + "/Trash").constData(), 0700) == 0);
    QVERIFY(::mkdir(trashFiles().constData(), 0700) == 0);
    QVERIFY(::mkdir(trashInfo().constData(), 0700) == 0);
}

void tst_FreedesktopTrash::trashedEntryRestores_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("uri"); // as the trash backend names the entry

    QTest::newRow("plain") << QByteArray("IMG_0001.JPG") << QStringLiteral("trash:///IMG_0001.JPG");
    QTest::newRow("spaces and percent") << QByteArray("100% sure, 2 of 3.jpg")
                                        << QStringLiteral("trash:///100%25%20sure,%202%20of%203.jpg");
    QTest::newRow("newline") << QByteArray("two\nlines.txt") << QStringLiteral("trash:///two%0Alines.txt");
    QTest::newRow("non-ascii") << QByteArray("caf\xc3\xa9 \xc5\x81\xc3\xb3" "d\xc5\xba.jpg")
                               << QStringLiteral("trash:///caf%C3%A9%20%C5%81%C3%B3d%C5%BA.jpg");
    QTest::newRow("quotes and hash") << QByteArray("say \"cheese\" #1 'now'.jpg")
                                     << QStringLiteral("trash:///say%20%22cheese%22%20%231%20'now'.jpg");
}

void tst_FreedesktopTrash::trashedEntryRestores()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, uri);

    const QByteArray folder = newFolder("photos " + QByteArray(QTest::currentDataTag()));
    const QByteArray original = folder + "/" + name;
    QVERIFY(writeFile(original, "original of " + name));
    const FileIdentity identity = identityOf(original);

    FreedesktopTrash trash(dataHome().toStdString());
    std::string trashedAs;
    QCOMPARE(trash.trash(original.toStdString(), &identity, &trashedAs), Result::Trashed);
    QVERIFY(!exists(original));
    QCOMPARE(QByteArray::fromStdString(trashedAs), trashFiles() + "/" + name);
    QCOMPARE(folderEntries(trashInfo()), QByteArrayList{name + ".trashinfo"});

    // The desktop lists the one entry, under its name, from its folder. How the tool prints
    // the original's name is its own (glib 2.74 escapes a newline as \x0a, 2.84 does not); the
    // bytes a restore puts back are checked below.
    bool ok = false;
    const QString listing = gio({QStringLiteral("trash"), QStringLiteral("--list")}, &ok);
    QVERIFY(ok);
    QVERIFY2(listing.startsWith(uri + QLatin1Char('\t') + QString::fromUtf8(folder) + QLatin1Char('/')),
             qPrintable(listing));
    QCOMPARE(listing.count(QStringLiteral("trash:///")), 1);
    // The gio tool of some versions restores to the printable form of such names (it does
    // so with its own entries too); a file manager restores from the recorded bytes.
    QByteArray restoredTo;
    QVERIFY(restoreThroughLibrary(uri, restoredTo));
    QCOMPARE(restoredTo, original);
    QCOMPARE(readFile(original), "original of " + name);
    QCOMPARE(folderEntries(trashFiles()), QByteArrayList{});
    QCOMPARE(folderEntries(trashInfo()), QByteArrayList{});
}

void tst_FreedesktopTrash::twoOriginalsOfOneName()
{
    const QByteArray first = newFolder("first") + "/Trip 01 100%.jpg";
    const QByteArray second = newFolder("second") + "/Trip 01 100%.jpg";
    QVERIFY(writeFile(first, "first trip"));
    QVERIFY(writeFile(second, "second trip"));

    FreedesktopTrash trash(dataHome().toStdString());
    std::string firstAs, secondAs;
    QCOMPARE(trash.trash(first.toStdString(), nullptr, &firstAs), Result::Trashed);
    QCOMPARE(trash.trash(second.toStdString(), nullptr, &secondAs), Result::Trashed);
    QCOMPARE(QByteArray::fromStdString(firstAs), trashFiles() + "/Trip 01 100%.jpg");
    QCOMPARE(QByteArray::fromStdString(secondAs), trashFiles() + "/Trip 01 100%.jpg.2");

    bool ok = false;
    QStringList listed = gio({QStringLiteral("trash"), QStringLiteral("--list")}, &ok).split('\n', Qt::SkipEmptyParts);
    QVERIFY(ok);
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("trash:///Trip%2001%20100%25.jpg\t") + QString::fromUtf8(first),
                                  QStringLiteral("trash:///Trip%2001%20100%25.jpg.2\t") + QString::fromUtf8(second)}));
    for (const QString &uri : {QStringLiteral("trash:///Trip%2001%20100%25.jpg"), QStringLiteral("trash:///Trip%2001%20100%25.jpg.2")}) {
        gio({QStringLiteral("trash"), QStringLiteral("--restore"), uri}, &ok);
        QVERIFY(ok);
    }
    QCOMPARE(readFile(first), QByteArray("first trip"));
    QCOMPARE(readFile(second), QByteArray("second trip"));
}

// A file in Trash/files without its record is still trashed data: a new entry of the same
// name goes beside it.
void tst_FreedesktopTrash::takenNameInFilesIsKept()
{
    QVERIFY(writeFile(trashFiles() + "/notes.txt", "older notes, record lost"));
    const QByteArray original = newFolder("notes") + "/notes.txt";
    QVERIFY(writeFile(original, "new notes"));

    FreedesktopTrash trash(dataHome().toStdString());
    std::string trashedAs;
    QCOMPARE(trash.trash(original.toStdString(), nullptr, &trashedAs), Result::Trashed);
    QCOMPARE(QByteArray::fromStdString(trashedAs), trashFiles() + "/notes.txt.2");
    QCOMPARE(readFile(trashFiles() + "/notes.txt"), QByteArray("older notes, record lost"));
    QCOMPARE(readFile(trashFiles() + "/notes.txt.2"), QByteArray("new notes"));
    QCOMPARE(folderEntries(trashInfo()), QByteArrayList{"notes.txt.2.trashinfo"});
}

void tst_FreedesktopTrash::entryThatIsNoLongerExpected_data()
{
    QTest::addColumn<QByteArray>("change"); // what happens between listing and trashing
    QTest::addColumn<QByteArray>("left");   // what the name then holds, and keeps

    QTest::newRow("gone") << QByteArray("remove") << QByteArray("<missing>");
    QTest::newRow("replaced by another file") << QByteArray("replace") << QByteArray("someone else's");
    QTest::newRow("rewritten, longer") << QByteArray("append") << QByteArray("listed content, and more");
    QTest::newRow("replaced by a link to a copy") << QByteArray("link") << QByteArray("listed content");
    QTest::newRow("touched") << QByteArray("touch") << QByteArray("listed content");
}

void tst_FreedesktopTrash::entryThatIsNoLongerExpected()
{
    QFETCH(QByteArray, change);
    QFETCH(QByteArray, left);

    const QByteArray folder = newFolder("changing " + QByteArray(QTest::currentDataTag()));
    const QByteArray path = folder + "/listed.jpg";
    QVERIFY(writeFile(path, "listed content"));
    const FileIdentity listed = identityOf(path);

    if (change == "remove") {
        QVERIFY(::unlink(path.constData()) == 0);
    } else if (change == "replace") {
        QVERIFY(writeFile(folder + "/other", "someone else's"));
        QVERIFY(::rename((folder + "/other").constData(), path.constData()) == 0);
    } else if (change == "append") {
        QVERIFY(writeFile(path, "listed content, and more"));
    } else if (change == "link") {
        QVERIFY(writeFile(folder + "/copy", "listed content"));
        QVERIFY(::unlink(path.constData()) == 0);
        QVERIFY(::symlink("copy", path.constData()) == 0);
    } else if (change == "touch") {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
    }

    FreedesktopTrash trash(dataHome().toStdString());
    std::string trashedAs = "untouched";
    QCOMPARE(trash.trash(path.toStdString(), &listed, &trashedAs), Result::NotExpected);
    QCOMPARE(trashedAs, std::string("untouched"));
    QCOMPARE(readFile(path), left);
    QCOMPARE(folderEntries(trashFiles()), QByteArrayList{});
    QCOMPARE(folderEntries(trashInfo()), QByteArrayList{});
}

void tst_FreedesktopTrash::linkGoesAsTheLink()
{
    const QByteArray folder = newFolder("links");
    QVERIFY(writeFile(folder + "/target.jpg", "the target"));
    QVERIFY(::symlink("target.jpg", (folder + "/link.jpg").constData()) == 0);
    const FileIdentity link = identityOf(folder + "/link.jpg");

    FreedesktopTrash trash(dataHome().toStdString());
    QCOMPARE(trash.trash((folder + "/link.jpg").toStdString(), &link), Result::Trashed);
    QCOMPARE(folderEntries(folder), QByteArrayList{"target.jpg"});
    QCOMPARE(readFile(folder + "/target.jpg"), QByteArray("the target"));
    char destination[64] = {};
    QCOMPARE(::readlink((trashFiles() + "/link.jpg").constData(), destination, sizeof destination - 1), 10);
    QCOMPARE(QByteArray(destination), QByteArray("target.jpg"));
}

void tst_FreedesktopTrash::staysWhereNoTrashTakesIt_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("why");   // part of the reason given
    QTest::addColumn<bool>("expected");    // the caller holds the entry to its identity

    for (const bool expected : {false, true}) {
        const char *held = expected ? ", held to its identity" : "";
        QTest::addRow("trash info is a file%s", held)
            << QByteArray("info is a file") << QByteArray("/Trash/info is not a folder") << expected;
        QTest::addRow("a folder%s", held) << QByteArray("folder") << QByteArray("kept.jpg is a folder") << expected;
        QTest::addRow("relative data home%s", held)
            << QByteArray("relative home") << QByteArray("is not a full path") << expected;
        QTest::addRow("entry inside the trash%s", held)
            << QByteArray("in trash") << QByteArray("in the trash already") << expected;
    }
}

void tst_FreedesktopTrash::staysWhereNoTrashTakesIt()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, why);

    QByteArray path = newFolder("left " + QByteArray(QTest::currentDataTag())) + "/kept.jpg";
    std::string home = dataHome().toStdString();
    if (setup == "info is a file") {
        QVERIFY(::rmdir(trashInfo().constData()) == 0);
        QVERIFY(writeFile(trashInfo(), "not a folder"));
    } else if (setup == "folder") {
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
    } else if (setup == "relative home") {
        home = "data";
    } else if (setup == "in trash") {
        path = trashFiles() + "/kept.jpg";
    }
    if (setup != "folder")
        QVERIFY(writeFile(path, "stays"));

    QFETCH(bool, expected);
    const FileIdentity identity = identityOf(path);

    FreedesktopTrash trash(home);
    std::string reason;
    QCOMPARE(trash.trash(path.toStdString(), expected ? &identity : nullptr, nullptr, &reason), Result::Failed);
    QVERIFY2(QByteArray::fromStdString(reason).contains(why), reason.c_str());
    QVERIFY(exists(path));
    if (setup != "folder")
        QCOMPARE(readFile(path), QByteArray("stays"));
    if (setup != "info is a file")
        QCOMPARE(folderEntries(trashInfo()), QByteArrayList{});

    // An entry that is no longer the one held to is told apart before any reason the
    // trash has: the run must learn that another file stands at the name.
    if (expected && setup != "folder") {
        QVERIFY(::unlink(path.constData()) == 0);
        QVERIFY(writeFile(path, "someone else's"));
        QCOMPARE(trash.trash(path.toStdString(), &identity, nullptr, &reason), Result::NotExpected);
        QCOMPARE(readFile(path), QByteArray("someone else's"));
        if (setup != "info is a file")
            QCOMPARE(folderEntries(trashInfo()), QByteArrayList{});
    }
}

// A home without a trash gets one, private, with the first entry.
void tst_FreedesktopTrash::missingTrashIsMade()
{
    QVERIFY(QDir(QFile::decodeName(dataHome() + "/Trash")).removeRecursively());
    const QByteArray original = newFolder("first ever") + "/first.jpg";
    QVERIFY(writeFile(original, "first"));
    FreedesktopTrash trash(dataHome().toStdString());
    std::string trashedAs;
    QCOMPARE(trash.trash(original.toStdString(), nullptr, &trashedAs), Result::Trashed);
    QCOMPARE(QByteArray::fromStdString(trashedAs), trashFiles() + "/first.jpg");
    for (const QByteArray &folder : {dataHome() + "/Trash", trashFiles(), trashInfo()}) {
        struct stat status;
        QVERIFY(::lstat(folder.constData(), &status) == 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
    }
    QCOMPARE(folderEntries(trashInfo()), QByteArrayList{"first.jpg.trashinfo"});
}

// The entries of one held folder go one after another into the trash opened for the first:
// a trash emptied by removing it is made again, and one whose folder is swapped for a link
// between two entries is never written through.
void tst_FreedesktopTrash::entriesOfOneFolderShareItsTrash_data()
{
    QTest::addColumn<QByteArray>("swapped"); // the part of the trash moved away and replaced, if any

    QTest::newRow("nothing meddled with") << QByteArray();
    QTest::newRow("trash emptied by removing it") << QByteArray("removed");
    QTest::newRow("files swapped for a link") << QByteArray("files");
    QTest::newRow("info swapped for a link") << QByteArray("info");
    QTest::newRow("trash swapped for a link") << QByteArray("Trash");
}

void tst_FreedesktopTrash::entriesOfOneFolderShareItsTrash()
{
    QFETCH(QByteArray, swapped);
    const QByteArray folder = newFolder("run " + QByteArray(QTest::currentDataTag()));
    QVERIFY(writeFile(folder + "/one.jpg", "one") && writeFile(folder + "/two.jpg", "two"));
    const QByteArray elsewhere = newFolder("elsewhere " + QByteArray(QTest::currentDataTag()));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeFolder = qScopeGuard([&] { ::close(fd); });

    FreedesktopTrash trash(dataHome().toStdString());
    FreedesktopTrash::Origin origin(fd);
    std::string trashedAs;
    const FileIdentity one = identityOf(folder + "/one.jpg");
    QCOMPARE(trash.trashFrom(origin, "one.jpg", &one, &trashedAs), Result::Trashed);
    QCOMPARE(QByteArray::fromStdString(trashedAs), trashFiles() + "/one.jpg");

    const QByteArray trashFolder = dataHome() + "/Trash";
    QByteArray movedAway;
    if (swapped == "removed") {
        QVERIFY(QDir(QFile::decodeName(trashFolder)).removeRecursively());
    } else if (!swapped.isEmpty()) {
        const QByteArray part = swapped == "Trash" ? trashFolder : trashFolder + '/' + swapped;
        movedAway = part + ".old";
        QVERIFY(::rename(part.constData(), movedAway.constData()) == 0);
        QVERIFY(::symlink(elsewhere.constData(), part.constData()) == 0);
    }
    // The next case starts from a trash of its own.
    const auto dropLink = qScopeGuard([&] {
        if (swapped == "Trash")
            ::unlink(trashFolder.constData());
    });

    const FileIdentity two = identityOf(folder + "/two.jpg");
    std::string reason;
    const Result result = trash.trashFrom(origin, "two.jpg", &two, &trashedAs, &reason);

    QCOMPARE(folderEntries(elsewhere), QByteArrayList{});
    if (movedAway.isEmpty()) {
        QCOMPARE(result, Result::Trashed);
        QCOMPARE(QByteArray::fromStdString(trashedAs), trashFiles() + "/two.jpg");
        QCOMPARE(readFile(trashFiles() + "/two.jpg"), QByteArray("two"));
        QVERIFY(exists(trashInfo() + "/two.jpg.trashinfo"));
        QVERIFY(!exists(folder + "/two.jpg"));
        return;
    }
    // Into the folders held since the first entry, or not at all: the file is somewhere
    // it can be had back from, and the link leads to nothing new.
    const QByteArray heldFiles = swapped == "files"   ? movedAway
                               : swapped == "Trash" ? movedAway + "/files"
                                                    : trashFiles();
    QVERIFY2(result == Result::Trashed ? readFile(heldFiles + "/two.jpg") == "two"
                                       : readFile(folder + "/two.jpg") == "two",
             reason.c_str());
}

// Entries of one held folder: each record names its own entry and folder, an entry of the
// same name from another folder gets a record of its own, and an entry that changed stays
// with no record left of it.
void tst_FreedesktopTrash::recordsOfAHeldFolder()
{
    const QByteArray folder = newFolder("ahead");
    const QByteArray elsewhere = newFolder("ahead elsewhere");
    for (const char *name : {"one.jpg", "two.jpg", "three.jpg"})
        QVERIFY(writeFile(folder + "/" + name, name));
    QVERIFY(writeFile(elsewhere + "/two.jpg", "another two"));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeFolder = qScopeGuard([&] { ::close(fd); });
    const auto recordOf = [&](const QByteArray &name) {
        return readFile(trashInfo() + "/" + name + ".trashinfo", Links::DoNotFollow);
    };
    const auto pathLine = [](const QByteArray &path) {
        return "\nPath=" + QByteArray::fromStdString(platform::escapedTrashPath(path.toStdString())) + "\n";
    };

    {
        FreedesktopTrash trash(dataHome().toStdString());
        FreedesktopTrash::Origin origin(fd);
        std::string trashedAs;

        // Taken by its entry: one record, naming it.
        const FileIdentity one = identityOf(folder + "/one.jpg");
        QCOMPARE(trash.trashFrom(origin, "one.jpg", &one, &trashedAs), Result::Trashed);
        QCOMPARE(QByteArray::fromStdString(trashedAs), trashFiles() + "/one.jpg");
        QVERIFY2(recordOf("one.jpg").contains(pathLine(folder + "/one.jpg")), recordOf("one.jpg").constData());

        // Another entry of the same name from another folder gets a record of its own.
        QCOMPARE(trash.trash((elsewhere + "/two.jpg").toStdString(), nullptr, &trashedAs), Result::Trashed);
        QVERIFY2(recordOf("two.jpg").contains(pathLine(elsewhere + "/two.jpg")), recordOf("two.jpg").constData());
        QCOMPARE(folderEntries(trashInfo()), (QByteArrayList{"one.jpg.trashinfo", "two.jpg.trashinfo"}));

        // An entry that changed stays, and its record goes.
        const FileIdentity three = identityOf(folder + "/three.jpg");
        QVERIFY(writeFile(folder + "/three.jpg", "three, rewritten"));
        QCOMPARE(trash.trashFrom(origin, "three.jpg", &three, &trashedAs), Result::NotExpected);
        QCOMPARE(readFile(folder + "/three.jpg"), QByteArray("three, rewritten"));
        QCOMPARE(trash.trashFrom(origin, "missing.jpg", nullptr, &trashedAs), Result::NotExpected);
    }
    QCOMPARE(folderEntries(trashInfo()), (QByteArrayList{"one.jpg.trashinfo", "two.jpg.trashinfo"}));
    QCOMPARE(folderEntries(folder), (QByteArrayList{"three.jpg", "two.jpg"}));
}

void tst_FreedesktopTrash::trashEntryName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray longest(245, 'a');
    QTest::newRow("short") << QByteArray("a.jpg") << 1 << QByteArray("a.jpg");
    QTest::newRow("short, second") << QByteArray("a.jpg") << 2 << QByteArray("a.jpg.2");
    QTest::newRow("longest that fits") << longest << 1 << longest;
    QTest::newRow("longest, second") << longest << 2 << QByteArray(243, 'a') + "~2";
    QTest::newRow("one byte more") << QByteArray(242, 'b') + ".jpg" << 1 << QByteArray(239, 'b') + "~1.jpg";
    QTest::newRow("longest name") << QByteArray(251, 'c') + ".jpg" << 7 << QByteArray(239, 'c') + "~7.jpg";
    // Two-byte characters: the cut never falls inside one.
    QByteArray accents;
    for (int i = 0; i < 125; ++i)
        accents += "\xc3\xa9";
    QTest::newRow("utf-8 kept whole") << accents + ".jpg" << 1 << accents.left(238) + "~1.jpg";
    QTest::newRow("long extension is name") << QByteArray(200, 'd') + "." + QByteArray(50, 'e') << 1
                                            << QByteArray(200, 'd') + "." + QByteArray(42, 'e') + "~1";
}

void tst_FreedesktopTrash::trashEntryName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, attempt);
    QFETCH(QByteArray, expected);
    const QByteArray made = QByteArray::fromStdString(platform::trashEntryName(name.toStdString(), attempt));
    QCOMPARE(made, expected);
    QVERIFY(made.size() + 10 <= 255);
}

void tst_FreedesktopTrash::escapedTrashPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("escaped");

    QTest::newRow("kept as is") << QByteArray("/home/a-b/c_d/e.f~") << QByteArray("/home/a-b/c_d/e.f~");
    QTest::newRow("space and percent") << QByteArray("/p/100% sure.txt") << QByteArray("/p/100%25%20sure.txt");
    QTest::newRow("reserved characters") << QByteArray("/p/a=b&c;d?e#f+g,h'i!(j)*:@$")
                                         << QByteArray("/p/a%3Db%26c%3Bd%3Fe%23f%2Bg%2Ch%27i%21%28j%29%2A%3A%40%24");
    QTest::newRow("control characters") << QByteArray("/p/two\nlines\ttab\r")
                                        << QByteArray("/p/two%0Alines%09tab%0D");
    QTest::newRow("utf-8 and invalid bytes") << QByteArray("/p/\xc3\xa9\xff") << QByteArray("/p/%C3%A9%FF");
}

void tst_FreedesktopTrash::escapedTrashPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, escaped);
    QCOMPARE(QByteArray::fromStdString(platform::escapedTrashPath(path.toStdString())), escaped);
}

QTEST_GUILESS_MAIN(tst_FreedesktopTrash)
#include "tst_freedesktoptrash.moc"
