#include "support/testfiles.h"

#include "platform/cleanup.h"
#include "platform/filesystem.h"
#include "platform/linux/filesystem_linux.h"

#include <QByteArrayList>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::CopyMode;
using platform::CopyResult;
using platform::TemporaryKind;

Q_DECLARE_METATYPE(platform::CopyMode)
Q_DECLARE_METATYPE(platform::CopyResult)
Q_DECLARE_METATYPE(platform::TemporaryKind)

namespace {

// Paths stay bytes throughout: several names here are not valid UTF-8.
QByteArray pathIn(const QTemporaryDir &dir, const QByteArray &name)
{
    return QFile::encodeName(dir.path()) + '/' + name;
}

bool isSymlink(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

QByteArray patterned(qsizetype size)
{
    QByteArray content(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        content[i] = char((i * 7 + i / 4096) & 0xFF);
    return content;
}

std::unique_ptr<platform::FileSystem> fileSystem(TemporaryKind kind)
{
    return platform::makeLinuxFileSystem(kind);
}

} // namespace

class tst_FileSystem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void listFiles();
    void listFilesOfMissingFolder();
    void readAttributes_data();
    void readAttributes();
    void findFirstFile_data();
    void findFirstFile();

    void copyToFreeName_data();
    void copyToFreeName();
    void copyOntoExistingFile_data();
    void copyOntoExistingFile();
    void copyWhenTargetAppearsMeanwhile_data();
    void copyWhenTargetAppearsMeanwhile();
    void copyOntoSymlink_data();
    void copyOntoSymlink();
    void copyStopped_data();
    void copyStopped();
    void copyKeepsPermissionsAndTime_data();
    void copyKeepsPermissionsAndTime();
    void copyOntoSameFile_data();
    void copyOntoSameFile();
    void copyFails_data();
    void copyFails();
    void copyIntoFullFileSystem_data();
    void copyIntoFullFileSystem();
    void copyIntoUnwritableFolder();
    void removeLeftoverTemporaries();

    void moveToTrash_data();
    void moveToTrash();
    void moveMissingFileToTrash();

private:
    QTemporaryDir m_home;
};

void tst_FileSystem::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid());
    // GIO reads both once, at its first use: the trash must be a private one, and on the
    // same file system as the files the tests put there.
    QVERIFY(qputenv("HOME", m_home.path().toLocal8Bit()));
    QVERIFY(qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit()));
}

void tst_FileSystem::listFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(pathIn(dir, "a.txt"), "a"));
    QVERIFY(writeFile(pathIn(dir, "B file.JPG"), "b"));
    QVERIFY(writeFile(pathIn(dir, "locked.txt"), "c", 0444));
    // QTemporaryDir cannot remove a name that is not valid UTF-8.
    const auto removeBadName = qScopeGuard([&] { ::unlink(pathIn(dir, "bad\xff name").constData()); });
    QVERIFY(writeFile(pathIn(dir, "bad\xff name"), "d"));
    QVERIFY(writeFile(pathIn(dir, ".hidden"), "e"));
    QVERIFY(::mkdir(pathIn(dir, "folder").constData(), 0755) == 0);
    QVERIFY(::symlink("a.txt", pathIn(dir, "link.txt").constData()) == 0);
    QVERIFY(::symlink("nowhere", pathIn(dir, "dangling").constData()) == 0);
    QVERIFY(::mkfifo(pathIn(dir, "pipe").constData(), 0644) == 0);

    const QByteArrayList expected{"B file.JPG", "a.txt", "bad\xff name", "locked.txt"};
    for (const QByteArray &folder : {QFile::encodeName(dir.path()), QFile::encodeName(dir.path()) + '/'}) {
        auto fs = platform::makeNativeFileSystem();
        std::vector<std::string> names{"stale entry"};
        QVERIFY(fs->listFiles(folder.toStdString(), names));
        QByteArrayList listed;
        for (const std::string &name : names)
            listed << QByteArray::fromStdString(name);
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, expected);
    }
}

void tst_FileSystem::listFilesOfMissingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(pathIn(dir, "file"), "x"));
    auto fs = platform::makeNativeFileSystem();
    std::vector<std::string> names;
    QCOMPARE(fs->listFiles(pathIn(dir, "missing").toStdString(), names), false);
    QCOMPARE(fs->listFiles(pathIn(dir, "file").toStdString(), names), false);
}

void tst_FileSystem::readAttributes_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<uint>("attributes");

    QTest::newRow("file/writable") << QByteArray("file 0644") << QByteArray("plain.jpg") << true << 0u;
    QTest::newRow("file/owner may not write") << QByteArray("file 0466") << QByteArray("locked.jpg") << true << 1u;
    QTest::newRow("file/read-only for all") << QByteArray("file 0444") << QByteArray("locked.jpg") << true << 1u;
    QTest::newRow("file/only owner may write") << QByteArray("file 0200") << QByteArray("w.jpg") << true << 0u;
    QTest::newRow("file/hidden") << QByteArray("file 0644") << QByteArray(".hidden") << true << 2u;
    QTest::newRow("file/hidden read-only") << QByteArray("file 0444") << QByteArray(".hidden") << true << 3u;
    QTest::newRow("folder") << QByteArray("folder") << QByteArray("sub") << true << 20u;
    QTest::newRow("folder/hidden") << QByteArray("folder") << QByteArray(".sub") << true << 22u;
    QTest::newRow("symlink/to a file") << QByteArray("symlink") << QByteArray("link.jpg") << true << 4u;
    QTest::newRow("symlink/to a read-only file") << QByteArray("symlink to locked") << QByteArray("link.jpg")
                                                 << true << 4u;
    QTest::newRow("fifo") << QByteArray("fifo") << QByteArray("pipe") << true << 4u;
    QTest::newRow("missing") << QByteArray("none") << QByteArray("missing.jpg") << false << 0u;
}

void tst_FileSystem::readAttributes()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, name);
    QFETCH(bool, found);
    QFETCH(uint, attributes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = pathIn(dir, name);
    QVERIFY(writeFile(pathIn(dir, "target"), "x"));
    QVERIFY(writeFile(pathIn(dir, "locked target"), "x", 0444));
    if (kind.startsWith("file "))
        QVERIFY(writeFile(path, "content", mode_t(kind.mid(5).toUInt(nullptr, 8))));
    else if (kind == "folder")
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
    else if (kind == "symlink")
        QVERIFY(::symlink("target", path.constData()) == 0);
    else if (kind == "symlink to locked")
        QVERIFY(::symlink("locked target", path.constData()) == 0);
    else if (kind == "fifo")
        QVERIFY(::mkfifo(path.constData(), 0644) == 0);

    auto fs = platform::makeNativeFileSystem();
    std::uint32_t read = 99;
    QCOMPARE(fs->readAttributes(path.toStdString(), read), found);
    if (found)
        QCOMPARE(uint(read), attributes);
    if (kind == "folder") {
        QVERIFY(fs->readAttributes((path + '/').toStdString(), read));
        QCOMPARE(uint(read), attributes);
    }
}

void tst_FileSystem::findFirstFile_data()
{
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<bool>("expected");

    QTest::newRow("name/ordinary file") << QByteArray("photo 01.jpg") << true;
    QTest::newRow("name/read-only file") << QByteArray("locked.txt") << true;
    QTest::newRow("name/hidden file") << QByteArray(".hidden.jpg") << false;
    QTest::newRow("name/other letter case is another file") << QByteArray("PHOTO 01.JPG") << false;
    QTest::newRow("name/symlink") << QByteArray("link.png") << false;
    QTest::newRow("name/missing") << QByteArray("missing.txt") << false;
    QTest::newRow("name/file taken as folder") << QByteArray("photo 01.jpg/") << false;
    QTest::newRow("name/in missing folder") << QByteArray("missing/photo 01.jpg") << false;
    QTest::newRow("folder/without separator") << QByteArray("full") << false;
    QTest::newRow("folder/with ordinary file") << QByteArray("full/") << true;
    QTest::newRow("folder/only hidden file and folder") << QByteArray("sparse/") << false;
    QTest::newRow("folder/missing") << QByteArray("missing/") << false;
    QTest::newRow("wildcard/type") << QByteArray("*.jpg") << true;
    QTest::newRow("wildcard/type in other case") << QByteArray("*.JPG") << true;
    QTest::newRow("wildcard/question marks") << QByteArray("lock?d.*") << true;
    QTest::newRow("wildcard/only a symlink matches") << QByteArray("*.png") << false;
    QTest::newRow("wildcard/only a folder matches") << QByteArray("fu*") << false;
    QTest::newRow("wildcard/only a hidden file matches") << QByteArray("*hidden*") << false;
    QTest::newRow("wildcard/nothing matches") << QByteArray("*.gif") << false;
    QTest::newRow("wildcard/in missing folder") << QByteArray("missing/*.*") << false;
}

void tst_FileSystem::findFirstFile()
{
    QFETCH(QByteArray, relative);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(pathIn(dir, "photo 01.jpg"), "p"));
    QVERIFY(writeFile(pathIn(dir, "locked.txt"), "l", 0444));
    QVERIFY(writeFile(pathIn(dir, ".hidden.jpg"), "h"));
    QVERIFY(::symlink("photo 01.jpg", pathIn(dir, "link.png").constData()) == 0);
    QVERIFY(::mkdir(pathIn(dir, "full").constData(), 0755) == 0);
    QVERIFY(writeFile(pathIn(dir, "full/x.txt"), "x"));
    QVERIFY(::mkdir(pathIn(dir, "sparse").constData(), 0755) == 0);
    QVERIFY(::mkdir(pathIn(dir, "sparse/inner").constData(), 0755) == 0);
    QVERIFY(writeFile(pathIn(dir, "sparse/.dot"), "d"));

    auto fs = platform::makeNativeFileSystem();
    QCOMPARE(fs->findFirstFile(pathIn(dir, relative).toStdString()), expected);
}

void tst_FileSystem::copyToFreeName_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<qsizetype>("size");

    QTest::newRow("unnamed/replace/small") << TemporaryKind::Unnamed << CopyMode::Replace << qsizetype(11);
    QTest::newRow("unnamed/no clobber/small") << TemporaryKind::Unnamed << CopyMode::NoClobber << qsizetype(11);
    QTest::newRow("unnamed/no clobber/empty") << TemporaryKind::Unnamed << CopyMode::NoClobber << qsizetype(0);
    QTest::newRow("unnamed/replace/several chunks") << TemporaryKind::Unnamed << CopyMode::Replace
                                                    << qsizetype(5 * 1024 * 1024 + 3);
    QTest::newRow("named/replace/small") << TemporaryKind::Named << CopyMode::Replace << qsizetype(11);
    QTest::newRow("named/no clobber/small") << TemporaryKind::Named << CopyMode::NoClobber << qsizetype(11);
    QTest::newRow("named/no clobber/several chunks") << TemporaryKind::Named << CopyMode::NoClobber
                                                     << qsizetype(5 * 1024 * 1024 + 3);
}

void tst_FileSystem::copyToFreeName()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(CopyMode, mode);
    QFETCH(qsizetype, size);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray content = patterned(size);
    QVERIFY(writeFile(pathIn(from, "source.jpg"), content));

    int asked = 0;
    std::string error;
    const CopyResult result = fileSystem(kind)->copyFile(pathIn(from, "source.jpg").toStdString(),
                                                         pathIn(to, "Trip 01.jpg").toStdString(), mode,
                                                         [&] { return ++asked > 0; }, &error);
    QCOMPARE(result, CopyResult::Ok);
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), QByteArrayList{"Trip 01.jpg"});
    QVERIFY(readFile(pathIn(to, "Trip 01.jpg")) == content);
    QVERIFY(readFile(pathIn(from, "source.jpg")) == content);
    if (size > 4 * 1024 * 1024)
        QVERIFY(asked >= 2);
}

void tst_FileSystem::copyOntoExistingFile_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<CopyResult>("result");
    QTest::addColumn<QByteArray>("targetAfter");

    QTest::newRow("unnamed/no clobber") << TemporaryKind::Unnamed << CopyMode::NoClobber << CopyResult::TargetExists
                                        << QByteArray("earlier photo, keep me");
    QTest::newRow("unnamed/replace") << TemporaryKind::Unnamed << CopyMode::Replace << CopyResult::Ok
                                     << QByteArray("new");
    QTest::newRow("named/no clobber") << TemporaryKind::Named << CopyMode::NoClobber << CopyResult::TargetExists
                                      << QByteArray("earlier photo, keep me");
    QTest::newRow("named/replace") << TemporaryKind::Named << CopyMode::Replace << CopyResult::Ok
                                   << QByteArray("new");
}

void tst_FileSystem::copyOntoExistingFile()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(CopyMode, mode);
    QFETCH(CopyResult, result);
    QFETCH(QByteArray, targetAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(pathIn(dir, "source.jpg"), "new"));
    QVERIFY(writeFile(pathIn(dir, "Trip 01.jpg"), "earlier photo, keep me"));

    const CopyResult got = fileSystem(kind)->copyFile(pathIn(dir, "source.jpg").toStdString(),
                                                      pathIn(dir, "Trip 01.jpg").toStdString(), mode, {}, nullptr);
    QCOMPARE(got, result);
    QCOMPARE(readFile(pathIn(dir, "Trip 01.jpg")), targetAfter);
    QCOMPARE(readFile(pathIn(dir, "source.jpg")), QByteArray("new"));
    QCOMPARE(folderEntries(QFile::encodeName(dir.path())), (QByteArrayList{"Trip 01.jpg", "source.jpg"}));
}

void tst_FileSystem::copyWhenTargetAppearsMeanwhile_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<bool>("appearsAsLink");
    QTest::addColumn<CopyResult>("result");
    QTest::addColumn<QByteArray>("targetAfter");

    QTest::newRow("unnamed/no clobber/file") << TemporaryKind::Unnamed << CopyMode::NoClobber << false
                                             << CopyResult::TargetExists << QByteArray("arrived meanwhile");
    QTest::newRow("unnamed/no clobber/link") << TemporaryKind::Unnamed << CopyMode::NoClobber << true
                                             << CopyResult::TargetExists << QByteArray("<link>");
    QTest::newRow("unnamed/replace/file") << TemporaryKind::Unnamed << CopyMode::Replace << false
                                          << CopyResult::Ok << QByteArray("<source>");
    QTest::newRow("unnamed/replace/link") << TemporaryKind::Unnamed << CopyMode::Replace << true
                                          << CopyResult::Ok << QByteArray("<source>");
    QTest::newRow("named/no clobber/file") << TemporaryKind::Named << CopyMode::NoClobber << false
                                           << CopyResult::TargetExists << QByteArray("arrived meanwhile");
    QTest::newRow("named/no clobber/link") << TemporaryKind::Named << CopyMode::NoClobber << true
                                           << CopyResult::TargetExists << QByteArray("<link>");
    QTest::newRow("named/replace/file") << TemporaryKind::Named << CopyMode::Replace << false
                                        << CopyResult::Ok << QByteArray("<source>");
}

// The name is free when the copy starts and taken when it is about to be published.
void tst_FileSystem::copyWhenTargetAppearsMeanwhile()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(CopyMode, mode);
    QFETCH(bool, appearsAsLink);
    QFETCH(CopyResult, result);
    QFETCH(QByteArray, targetAfter);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray content = patterned(3 * 1024 * 1024);
    QVERIFY(writeFile(pathIn(from, "big.raw"), content));
    QVERIFY(writeFile(pathIn(to, "victim.raw"), "victim"));
    const QByteArray target = pathIn(to, "Trip 01.raw");

    bool appeared = false;
    const CopyResult got = fileSystem(kind)->copyFile(pathIn(from, "big.raw").toStdString(), target.toStdString(),
                                                      mode, [&] {
                                                          if (!appeared)
                                                              appeared = appearsAsLink
                                                                  ? ::symlink("victim.raw", target.constData()) == 0
                                                                  : writeFile(target, "arrived meanwhile");
                                                          return true;
                                                      },
                                                      nullptr);
    QVERIFY(appeared);
    QCOMPARE(got, result);
    QCOMPARE(readFile(pathIn(to, "victim.raw")), QByteArray("victim"));
    QCOMPARE(isSymlink(target), targetAfter == "<link>");
    if (targetAfter == "<source>")
        QVERIFY(readFile(target) == content);
    else if (targetAfter != "<link>")
        QCOMPARE(readFile(target), targetAfter);
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), (QByteArrayList{"Trip 01.raw", "victim.raw"}));
}

void tst_FileSystem::copyOntoSymlink_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<QByteArray>("linkTo");
    QTest::addColumn<CopyResult>("result");
    QTest::addColumn<bool>("linkKept");

    QTest::newRow("unnamed/replace/live link") << TemporaryKind::Unnamed << CopyMode::Replace
                                               << QByteArray("victim.txt") << CopyResult::Ok << false;
    QTest::newRow("unnamed/no clobber/live link") << TemporaryKind::Unnamed << CopyMode::NoClobber
                                                  << QByteArray("victim.txt") << CopyResult::TargetExists << true;
    QTest::newRow("unnamed/no clobber/dangling link") << TemporaryKind::Unnamed << CopyMode::NoClobber
                                                      << QByteArray("nowhere.txt") << CopyResult::TargetExists << true;
    QTest::newRow("unnamed/replace/dangling link") << TemporaryKind::Unnamed << CopyMode::Replace
                                                   << QByteArray("nowhere.txt") << CopyResult::Ok << false;
    QTest::newRow("named/replace/live link") << TemporaryKind::Named << CopyMode::Replace
                                             << QByteArray("victim.txt") << CopyResult::Ok << false;
    QTest::newRow("named/no clobber/dangling link") << TemporaryKind::Named << CopyMode::NoClobber
                                                    << QByteArray("nowhere.txt") << CopyResult::TargetExists << true;
}

void tst_FileSystem::copyOntoSymlink()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(CopyMode, mode);
    QFETCH(QByteArray, linkTo);
    QFETCH(CopyResult, result);
    QFETCH(bool, linkKept);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    QVERIFY(writeFile(pathIn(from, "source.txt"), "copied"));
    QVERIFY(writeFile(pathIn(to, "victim.txt"), "victim"));
    const QByteArray target = pathIn(to, "new.txt");
    QVERIFY(::symlink(linkTo.constData(), target.constData()) == 0);

    const CopyResult got = fileSystem(kind)->copyFile(pathIn(from, "source.txt").toStdString(),
                                                      target.toStdString(), mode, {}, nullptr);
    QCOMPARE(got, result);
    QCOMPARE(readFile(pathIn(to, "victim.txt")), QByteArray("victim"));
    QCOMPARE(readFile(pathIn(to, "nowhere.txt")), QByteArray("<missing>"));
    QCOMPARE(isSymlink(target), linkKept);
    if (!linkKept)
        QCOMPARE(readFile(target), QByteArray("copied"));
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), (QByteArrayList{"new.txt", "victim.txt"}));
}

void tst_FileSystem::copyStopped_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("unnamed/no clobber/free name") << TemporaryKind::Unnamed << CopyMode::NoClobber << false;
    QTest::newRow("unnamed/replace/existing target") << TemporaryKind::Unnamed << CopyMode::Replace << true;
    QTest::newRow("named/no clobber/free name") << TemporaryKind::Named << CopyMode::NoClobber << false;
    QTest::newRow("named/replace/existing target") << TemporaryKind::Named << CopyMode::Replace << true;
}

void tst_FileSystem::copyStopped()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(CopyMode, mode);
    QFETCH(bool, targetExists);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray content = patterned(9 * 1024 * 1024);
    QVERIFY(writeFile(pathIn(from, "big.raw"), content));
    if (targetExists)
        QVERIFY(writeFile(pathIn(to, "Trip 01.raw"), "older"));

    int asked = 0;
    const CopyResult result = fileSystem(kind)->copyFile(pathIn(from, "big.raw").toStdString(),
                                                         pathIn(to, "Trip 01.raw").toStdString(), mode, [&] {
                                                             ++asked;
                                                             return false;
                                                         },
                                                         nullptr);
    QCOMPARE(result, CopyResult::Stopped);
    QCOMPARE(asked, 1);
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), targetExists ? QByteArrayList{"Trip 01.raw"} : QByteArrayList{});
    if (targetExists)
        QCOMPARE(readFile(pathIn(to, "Trip 01.raw")), QByteArray("older"));
    QVERIFY(readFile(pathIn(from, "big.raw")) == content);
}

void tst_FileSystem::copyKeepsPermissionsAndTime_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("expectedMode");

    QTest::newRow("unnamed/group readable") << TemporaryKind::Unnamed << 0640u << 0640u;
    QTest::newRow("unnamed/executable") << TemporaryKind::Unnamed << 0755u << 0755u;
    QTest::newRow("unnamed/read-only") << TemporaryKind::Unnamed << 0444u << 0444u;
    QTest::newRow("unnamed/set-id bits dropped") << TemporaryKind::Unnamed << 06755u << 0755u;
    QTest::newRow("named/group readable") << TemporaryKind::Named << 0640u << 0640u;
    QTest::newRow("named/read-only") << TemporaryKind::Named << 0444u << 0444u;
}

void tst_FileSystem::copyKeepsPermissionsAndTime()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(uint, mode);
    QFETCH(uint, expectedMode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray source = pathIn(dir, "source.jpg");
    QVERIFY(writeFile(source, "pixels", mode_t(mode)));
    // 2001-02-03 04:05:06.123456789 UTC
    const struct timespec times[2] = {{981173106, 0}, {981173106, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, source.constData(), times, 0) == 0);

    const QByteArray target = pathIn(dir, "Trip 01.jpg");
    QCOMPARE(fileSystem(kind)->copyFile(source.toStdString(), target.toStdString(), CopyMode::NoClobber, {}, nullptr),
             CopyResult::Ok);
    struct stat status;
    QVERIFY(::stat(target.constData(), &status) == 0);
    QCOMPARE(uint(status.st_mode & 07777), expectedMode);
    QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(981173106));
    QCOMPARE(qint64(status.st_mtim.tv_nsec), qint64(123456789));
    QCOMPARE(readFile(target), QByteArray("pixels"));
}

void tst_FileSystem::copyOntoSameFile_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<bool>("hardLink");

    QTest::newRow("unnamed/replace/same path") << TemporaryKind::Unnamed << CopyMode::Replace << false;
    QTest::newRow("unnamed/no clobber/same path") << TemporaryKind::Unnamed << CopyMode::NoClobber << false;
    QTest::newRow("unnamed/replace/hard link") << TemporaryKind::Unnamed << CopyMode::Replace << true;
    QTest::newRow("named/replace/hard link") << TemporaryKind::Named << CopyMode::Replace << true;
}

void tst_FileSystem::copyOntoSameFile()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(CopyMode, mode);
    QFETCH(bool, hardLink);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray source = pathIn(dir, "only copy.jpg");
    QVERIFY(writeFile(source, "irreplaceable"));
    QByteArray target = source;
    if (hardLink) {
        target = pathIn(dir, "second name.jpg");
        QVERIFY(::link(source.constData(), target.constData()) == 0);
    }

    std::string error;
    QCOMPARE(fileSystem(kind)->copyFile(source.toStdString(), target.toStdString(), mode, {}, &error),
             CopyResult::SameFile);
    QVERIFY(!error.empty());
    QCOMPARE(readFile(source), QByteArray("irreplaceable"));
    QCOMPARE(folderEntries(QFile::encodeName(dir.path())),
             hardLink ? (QByteArrayList{"only copy.jpg", "second name.jpg"}) : QByteArrayList{"only copy.jpg"});
}

void tst_FileSystem::copyFails_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("unnamed/missing source") << TemporaryKind::Unnamed << QByteArray("gone.jpg")
                                            << QByteArray("to/new.jpg");
    QTest::newRow("unnamed/source is a folder") << TemporaryKind::Unnamed << QByteArray("folder")
                                                << QByteArray("to/new.jpg");
    QTest::newRow("unnamed/source is a fifo") << TemporaryKind::Unnamed << QByteArray("pipe")
                                              << QByteArray("to/new.jpg");
    QTest::newRow("unnamed/missing target folder") << TemporaryKind::Unnamed << QByteArray("a.jpg")
                                                   << QByteArray("missing/new.jpg");
    QTest::newRow("unnamed/target folder is a file") << TemporaryKind::Unnamed << QByteArray("a.jpg")
                                                     << QByteArray("a.jpg/new.jpg");
    QTest::newRow("unnamed/folder at target") << TemporaryKind::Unnamed << QByteArray("a.jpg")
                                              << QByteArray("to/taken");
    QTest::newRow("named/missing source") << TemporaryKind::Named << QByteArray("gone.jpg")
                                          << QByteArray("to/new.jpg");
    QTest::newRow("named/missing target folder") << TemporaryKind::Named << QByteArray("a.jpg")
                                                 << QByteArray("missing/new.jpg");
    QTest::newRow("named/folder at target") << TemporaryKind::Named << QByteArray("a.jpg")
                                            << QByteArray("to/taken");
}

void tst_FileSystem::copyFails()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, target);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(pathIn(dir, "a.jpg"), "a"));
    QVERIFY(::mkdir(pathIn(dir, "folder").constData(), 0755) == 0);
    QVERIFY(::mkfifo(pathIn(dir, "pipe").constData(), 0644) == 0);
    QVERIFY(::mkdir(pathIn(dir, "to").constData(), 0755) == 0);
    QVERIFY(::mkdir(pathIn(dir, "to/taken").constData(), 0755) == 0);

    for (const CopyMode mode : {CopyMode::Replace, CopyMode::NoClobber}) {
        std::string error;
        const CopyResult result = fileSystem(kind)->copyFile(pathIn(dir, source).toStdString(),
                                                             pathIn(dir, target).toStdString(), mode, {}, &error);
        if (target == "to/taken" && mode == CopyMode::NoClobber) {
            QCOMPARE(result, CopyResult::TargetExists);
        } else {
            QCOMPARE(result, CopyResult::Failed);
            QVERIFY(!error.empty());
        }
        QCOMPARE(folderEntries(pathIn(dir, "to")), QByteArrayList{"taken"});
        QCOMPARE(folderEntries(pathIn(dir, "to/taken")), QByteArrayList{});
        QCOMPARE(folderEntries(QFile::encodeName(dir.path())), (QByteArrayList{"a.jpg", "folder", "pipe", "to"}));
        QCOMPARE(readFile(pathIn(dir, "a.jpg")), QByteArray("a"));
    }
}

void tst_FileSystem::copyIntoFullFileSystem_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<CopyMode>("mode");

    QTest::newRow("unnamed/replace") << TemporaryKind::Unnamed << CopyMode::Replace;
    QTest::newRow("unnamed/no clobber") << TemporaryKind::Unnamed << CopyMode::NoClobber;
    QTest::newRow("named/replace") << TemporaryKind::Named << CopyMode::Replace;
}

void tst_FileSystem::copyIntoFullFileSystem()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(CopyMode, mode);

    QTemporaryDir from, small;
    QVERIFY(from.isValid() && small.isValid());
    const QByteArray mountPoint = QFile::encodeName(small.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        QSKIP("a small file system cannot be mounted here (needs root with mount rights)");
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    const QByteArray content = patterned(256 * 1024);
    QVERIFY(writeFile(pathIn(from, "big.raw"), content));
    QVERIFY(writeFile(mountPoint + "/other.raw", "older"));

    std::string error;
    const CopyResult result = fileSystem(kind)->copyFile(pathIn(from, "big.raw").toStdString(),
                                                         (mountPoint + "/other.raw").toStdString(), mode, {}, &error);
    QCOMPARE(result, mode == CopyMode::NoClobber ? CopyResult::TargetExists : CopyResult::Failed);
    if (mode == CopyMode::Replace)
        QVERIFY2(error.find("No space") != std::string::npos, error.c_str());
    QCOMPARE(folderEntries(mountPoint), QByteArrayList{"other.raw"});
    QCOMPARE(readFile(mountPoint + "/other.raw"), QByteArray("older"));

    const CopyResult fresh = fileSystem(kind)->copyFile(pathIn(from, "big.raw").toStdString(),
                                                        (mountPoint + "/new.raw").toStdString(), mode, {}, &error);
    QCOMPARE(fresh, CopyResult::Failed);
    QCOMPARE(folderEntries(mountPoint), QByteArrayList{"other.raw"});
    QVERIFY(readFile(pathIn(from, "big.raw")) == content);
}

// Permission bits do not stop root, so as root the copy runs in a child that has given up
// its privileges.
void tst_FileSystem::copyIntoUnwritableFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(::chmod(root.constData(), 0755) == 0);
    QVERIFY(writeFile(root + "/source.jpg", "photo", 0644));
    QVERIFY(::mkdir((root + "/locked").constData(), 0755) == 0);
    QVERIFY(writeFile(root + "/locked/kept.jpg", "kept", 0644));
    QVERIFY(::chmod((root + "/locked").constData(), 0555) == 0);

    auto fs = platform::makeNativeFileSystem();
    const auto copy = [&](CopyMode mode) {
        return fs->copyFile((root + "/source.jpg").toStdString(), (root + "/locked/" + "new.jpg").toStdString(), mode,
                            {}, nullptr);
    };
    const auto copyReplacing = [&] {
        return fs->copyFile((root + "/source.jpg").toStdString(), (root + "/locked/kept.jpg").toStdString(),
                            CopyMode::Replace, {}, nullptr);
    };

    if (::geteuid() != 0) {
        QCOMPARE(copy(CopyMode::NoClobber), CopyResult::Failed);
        QCOMPARE(copy(CopyMode::Replace), CopyResult::Failed);
        QCOMPARE(copyReplacing(), CopyResult::Failed);
    } else {
        constexpr int kCannotDropPrivileges = 100;
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(kCannotDropPrivileges);
            const bool allFailed = copy(CopyMode::NoClobber) == CopyResult::Failed
                && copy(CopyMode::Replace) == CopyResult::Failed && copyReplacing() == CopyResult::Failed;
            ::_exit(allFailed ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == kCannotDropPrivileges)
            QSKIP("cannot drop root privileges here, and root writes into any folder");
        QCOMPARE(WEXITSTATUS(status), 0);
    }
    QCOMPARE(folderEntries(root + "/locked"), QByteArrayList{"kept.jpg"});
    QCOMPARE(readFile(root + "/locked/kept.jpg"), QByteArray("kept"));
    QVERIFY(::chmod((root + "/locked").constData(), 0755) == 0);
}

void tst_FileSystem::removeLeftoverTemporaries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(writeFile(root + "/.quillet-tmp-Ab3xY9", "leftover"));
    QVERIFY(writeFile(root + "/.quillet-tmp-000000", "leftover"));
    QVERIFY(writeFile(root + "/.quillet-tmp-short", "user's"));
    QVERIFY(writeFile(root + "/.quillet-tmp-toolong", "user's"));
    QVERIFY(writeFile(root + "/.quillet-tmp-ab-cd1", "user's"));
    QVERIFY(writeFile(root + "/quillet-tmp-Ab3xY9", "user's"));
    QVERIFY(writeFile(root + "/Trip 01.jpg", "photo"));
    QVERIFY(::mkdir((root + "/.quillet-tmp-Folder").constData(), 0755) == 0);
    QVERIFY(::symlink("Trip 01.jpg", (root + "/.quillet-tmp-Link00").constData()) == 0);

    QVERIFY(platform::removeLeftoverTemporaries(root.toStdString()));
    QCOMPARE(folderEntries(root), (QByteArrayList{".quillet-tmp-Folder", ".quillet-tmp-Link00", ".quillet-tmp-ab-cd1",
                                              ".quillet-tmp-short", ".quillet-tmp-toolong", "Trip 01.jpg",
                                              "quillet-tmp-Ab3xY9"}));
    QCOMPARE(readFile(root + "/Trip 01.jpg"), QByteArray("photo"));
    QCOMPARE(platform::removeLeftoverTemporaries((root + "/missing").toStdString()), false);
}

void tst_FileSystem::moveToTrash_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("escapedName");

    QTest::newRow("plain") << QByteArray("plain.txt") << QByteArray("plain.txt");
    QTest::newRow("percent and space") << QByteArray("100% sure.txt") << QByteArray("100%25%20sure.txt");
    QTest::newRow("newline") << QByteArray("two\nlines.txt") << QByteArray("two%0Alines.txt");
    QTest::newRow("quotes") << QByteArray("say \"cheese\" 'now'.jpg")
                            << QByteArray("say%20%22cheese%22%20%27now%27.jpg");
    QTest::newRow("non-ascii letters") << QByteArray("caf\xc3\xa9 \xc5\x81\xc3\xb3" "d\xc5\xba.jpg")
                                       << QByteArray("caf%C3%A9%20%C5%81%C3%B3d%C5%BA.jpg");
    QTest::newRow("invalid utf-8") << QByteArray("bad\xff\xfe.jpg") << QByteArray("bad%FF%FE.jpg");
}

void tst_FileSystem::moveToTrash()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, escapedName);

    // Under the same root as the trash, so that the move is a rename within one file system.
    QTemporaryDir dir(m_home.path() + "/files-XXXXXX");
    QVERIFY(dir.isValid());
    const QByteArray original = pathIn(dir, name);
    // QTemporaryDir cannot remove a name that is not valid UTF-8.
    const auto removeOriginal = qScopeGuard([&] { ::unlink(original.constData()); });
    QVERIFY(writeFile(original, "original of " + name));
    QVERIFY(writeFile(pathIn(dir, "neighbour.txt"), "stays"));

    auto fs = platform::makeNativeFileSystem();
    QVERIFY(fs->moveToTrash(original.toStdString()));
    QCOMPARE(folderEntries(QFile::encodeName(dir.path())), QByteArrayList{"neighbour.txt"});

    const QByteArray trash = QFile::encodeName(m_home.path()) + "/data/Trash";
    QVERIFY(folderEntries(trash + "/files").contains(name));
    const QByteArray info = readFile(trash + "/info/" + name + ".trashinfo");
    const QByteArrayList lines = info.split('\n');
    QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
    QByteArray recorded;
    for (const QByteArray &line : lines)
        if (line.startsWith("Path="))
            recorded = line.mid(5);
    QCOMPARE(recorded, QFile::encodeName(dir.path()) + '/' + escapedName);

    // Restoring is what a desktop does with the record: move the file back to the decoded path.
    const QByteArray restoreTo = QByteArray::fromPercentEncoding(recorded);
    QCOMPARE(restoreTo, original);
    QVERIFY(::rename((trash + "/files/" + name).constData(), restoreTo.constData()) == 0);
    QVERIFY(::unlink((trash + "/info/" + name + ".trashinfo").constData()) == 0);
    QCOMPARE(readFile(original), "original of " + name);
}

void tst_FileSystem::moveMissingFileToTrash()
{
    QTemporaryDir dir(m_home.path() + "/files-XXXXXX");
    QVERIFY(dir.isValid());
    auto fs = platform::makeNativeFileSystem();
    QCOMPARE(fs->moveToTrash(pathIn(dir, "never there.jpg").toStdString()), false);
}

QTEST_GUILESS_MAIN(tst_FileSystem)
#include "tst_filesystem.moc"
