#include "support/copyanswer.h"
#include "support/filemetadata.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "platform/filenames.h"
#include "platform/filesystem.h"
#include "platform/linux/filesystem_linux.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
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
#include <sys/xattr.h>
#include <unistd.h>

using platform::CopyMode;
using CopyResult = CopyAnswer;
using platform::TemporaryKind;

Q_DECLARE_METATYPE(platform::CopyMode)
Q_DECLARE_METATYPE(CopyAnswer)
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
    void anyFileMatches_data();
    void anyFileMatches();
    void entryAt_data();
    void entryAt();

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
    void copyKeepsMetadata_data();
    void copyKeepsMetadata();
    void copyKeepsOwner();
    void copyKeepsHoles_data();
    void copyKeepsHoles();
    void copyToDiskWithoutAttributes_data();
    void copyToDiskWithoutAttributes();
    void copyOntoSameFile_data();
    void copyOntoSameFile();
    void copyFails_data();
    void copyFails();
    void copyIntoFullFileSystem_data();
    void copyIntoFullFileSystem();
    void copyIntoUnwritableFolder();
    void copyBetweenHeldFolders_data();
    void copyBetweenHeldFolders();
    void removeLeftoverTemporaries();
    void temporaryIsMarkedOnlyWhileNamed_data();
    void temporaryIsMarkedOnlyWhileNamed();
    void readOnlyTargetIsNeverReplaced_data();
    void readOnlyTargetIsNeverReplaced();
    void sourceHeldToTheListedEntry_data();
    void sourceHeldToTheListedEntry();
    void sourceShrinkingWhileCopiedFails_data();
    void sourceShrinkingWhileCopiedFails();
    void copyRecordsWhatItReadAndMade();
    void moveToTrashOnlyTheExpectedFile_data();
    void moveToTrashOnlyTheExpectedFile();
    void fileNameRule_data();
    void fileNameRule();

    void moveToTrash_data();
    void moveToTrash();
    void moveMissingFileToTrash();
    void moveToTrashFromHeldFolder();

private:
    TestHome m_home;
};

void tst_FileSystem::initTestCase()
{
    // The trash must be a private one, and on the same file system as the files the tests
    // put there.
    QVERIFY(m_home.enter());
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

    QVERIFY(::symlink("folder", pathIn(dir, "folder link").constData()) == 0);
    QVERIFY(writeFile(pathIn(dir, ".quillet-tmp-Ab3xY9"), "a copy's leftover"));

    // A link to a file is a file to the user; one to a folder or to nothing is not.
    const QByteArrayList expected{"B file.JPG", "a.txt", "bad\xff name", "link.txt", "locked.txt"};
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
    // A link to a file reads as that file, so that the run treats both alike.
    QTest::newRow("symlink/to a file") << QByteArray("symlink") << QByteArray("link.jpg") << true << 0x400u;
    QTest::newRow("symlink/to a read-only file") << QByteArray("symlink to locked") << QByteArray("link.jpg")
                                                 << true << 0x401u;
    QTest::newRow("symlink/hidden, to a file") << QByteArray("symlink") << QByteArray(".link.jpg") << true << 0x402u;
    QTest::newRow("symlink/dangling") << QByteArray("dangling") << QByteArray("link.jpg") << true << 0x404u;
    QTest::newRow("symlink/to a folder") << QByteArray("symlink to folder") << QByteArray("link") << true << 0x404u;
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
    else if (kind == "dangling")
        QVERIFY(::symlink("nowhere", path.constData()) == 0);
    else if (kind == "symlink to folder")
        QVERIFY(::mkdir(pathIn(dir, "folder").constData(), 0755) == 0 && ::symlink("folder", path.constData()) == 0);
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

void tst_FileSystem::anyFileMatches_data()
{
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<bool>("expected");

    QTest::newRow("name/ordinary file") << QByteArray("photo 01.jpg") << true;
    QTest::newRow("name/read-only file") << QByteArray("locked.txt") << true;
    QTest::newRow("name/hidden file") << QByteArray(".hidden.jpg") << false;
    QTest::newRow("name/other letter case is another file") << QByteArray("PHOTO 01.JPG") << false;
    // A link to a file is a file, as in a listing; one to a folder or to nothing is not.
    QTest::newRow("name/symlink to a file") << QByteArray("link.png") << true;
    QTest::newRow("name/symlink to a folder") << QByteArray("folder link") << false;
    QTest::newRow("name/dangling symlink") << QByteArray("dangling.gif") << false;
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
    QTest::newRow("wildcard/only a symlink to a file matches") << QByteArray("*.png") << true;
    QTest::newRow("wildcard/only a dangling symlink matches") << QByteArray("*.gif") << false;
    QTest::newRow("wildcard/only a folder matches") << QByteArray("fu*") << false;
    QTest::newRow("wildcard/only a hidden file matches") << QByteArray("*hidden*") << false;
    QTest::newRow("wildcard/nothing matches") << QByteArray("*.bmp") << false;
    QTest::newRow("wildcard/in missing folder") << QByteArray("missing/*.*") << false;
}

void tst_FileSystem::anyFileMatches()
{
    QFETCH(QByteArray, relative);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(pathIn(dir, "photo 01.jpg"), "p"));
    QVERIFY(writeFile(pathIn(dir, "locked.txt"), "l", 0444));
    QVERIFY(writeFile(pathIn(dir, ".hidden.jpg"), "h"));
    QVERIFY(::symlink("photo 01.jpg", pathIn(dir, "link.png").constData()) == 0);
    QVERIFY(::symlink("nowhere", pathIn(dir, "dangling.gif").constData()) == 0);
    QVERIFY(::symlink("full", pathIn(dir, "folder link").constData()) == 0);
    QVERIFY(::mkdir(pathIn(dir, "full").constData(), 0755) == 0);
    QVERIFY(writeFile(pathIn(dir, "full/x.txt"), "x"));
    QVERIFY(::mkdir(pathIn(dir, "sparse").constData(), 0755) == 0);
    QVERIFY(::mkdir(pathIn(dir, "sparse/inner").constData(), 0755) == 0);
    QVERIFY(writeFile(pathIn(dir, "sparse/.dot"), "d"));

    auto fs = platform::makeNativeFileSystem();
    QCOMPARE(fs->anyFileMatches(pathIn(dir, relative).toStdString()), expected);
}

Q_DECLARE_METATYPE(platform::EntryKind)

void tst_FileSystem::entryAt_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<platform::EntryKind>("expected");
    // What a copy that never overwrites finds at a name: anything at all, wildcards not
    // expanded and hidden names not hidden.
    QTest::newRow("missing") << QByteArray("missing.jpg") << platform::EntryKind::None;
    QTest::newRow("ordinary file") << QByteArray("01.jpg") << platform::EntryKind::File;
    QTest::newRow("hidden file") << QByteArray(".01.jpg") << platform::EntryKind::File;
    QTest::newRow("read-only file") << QByteArray("02.jpg") << platform::EntryKind::ReadOnlyFile;
    QTest::newRow("folder") << QByteArray("03.jpg") << platform::EntryKind::Folder;
    QTest::newRow("dangling link") << QByteArray("04.jpg") << platform::EntryKind::Other;
    QTest::newRow("link to a file") << QByteArray("05.jpg") << platform::EntryKind::Other;
    QTest::newRow("fifo") << QByteArray("06.jpg") << platform::EntryKind::Other;
    QTest::newRow("wildcard is a letter") << QByteArray("0?.jpg") << platform::EntryKind::None;
    QTest::newRow("in a missing folder") << QByteArray("missing/01.jpg") << platform::EntryKind::None;
    QTest::newRow("below a file") << QByteArray("01.jpg/01.jpg") << platform::EntryKind::None;
}

void tst_FileSystem::entryAt()
{
    QFETCH(QByteArray, name);
    QFETCH(platform::EntryKind, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(pathIn(dir, "01.jpg"), "1"));
    QVERIFY(writeFile(pathIn(dir, ".01.jpg"), "h"));
    QVERIFY(writeFile(pathIn(dir, "02.jpg"), "2", 0444));
    QVERIFY(::mkdir(pathIn(dir, "03.jpg").constData(), 0755) == 0);
    QVERIFY(::symlink("nowhere", pathIn(dir, "04.jpg").constData()) == 0);
    QVERIFY(::symlink("01.jpg", pathIn(dir, "05.jpg").constData()) == 0);
    QVERIFY(::mkfifo(pathIn(dir, "06.jpg").constData(), 0644) == 0);

    auto fs = platform::makeNativeFileSystem();
    QCOMPARE(fs->entryAt(pathIn(dir, name).toStdString()), expected);
    // The same through the run's held folders.
    const std::string folder = pathIn(dir, "").toStdString();
    fs->openRunFolders(folder, folder);
    QCOMPARE(fs->entryAt(pathIn(dir, name).toStdString()), expected);
    fs->closeRunFolders();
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
    const CopyResult result = copyWith(*fileSystem(kind), pathIn(from, "source.jpg").toStdString(),
                                                         pathIn(to, "Trip 01.jpg").toStdString(), mode,
                                                         [&] { return ++asked > 0; }, &error);
    QCOMPARE(result, CopyResult::Ok);
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), QByteArrayList{"Trip 01.jpg"});
    QVERIFY(readFile(pathIn(to, "Trip 01.jpg")) == content);
    QVERIFY(readFile(pathIn(from, "source.jpg")) == content);
    // However fast the disk, a copy this large takes more than one call, and asks between them.
    if (size > 4 * 1024 * 1024)
        QVERIFY(asked >= 1);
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

    const CopyResult got = copyWith(*fileSystem(kind), pathIn(dir, "source.jpg").toStdString(),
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
    const CopyResult got = copyWith(*fileSystem(kind), pathIn(from, "big.raw").toStdString(), target.toStdString(),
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

    const CopyResult got = copyWith(*fileSystem(kind), pathIn(from, "source.txt").toStdString(),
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
    const CopyResult result = copyWith(*fileSystem(kind), pathIn(from, "big.raw").toStdString(),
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
    QCOMPARE(copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(), CopyMode::NoClobber, {}, nullptr),
             CopyResult::Ok);
    struct stat status;
    QVERIFY(::stat(target.constData(), &status) == 0);
    QCOMPARE(uint(status.st_mode & 07777), expectedMode);
    QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(981173106));
    QCOMPARE(qint64(status.st_mtim.tv_nsec), qint64(123456789));
    QCOMPARE(readFile(target), QByteArray("pixels"));
}

// A copy carries what `cp -a` carries: the user's attributes (desktop tags live there), the
// access list with its mask, both times; and, never granting more than its source, it drops
// the list it would take from a default list of its folder.
void tst_FileSystem::copyKeepsMetadata_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QByteArrayList>("attributes");
    QTest::addColumn<QByteArray>("list");          // the source's access list, or none
    QTest::addColumn<QByteArray>("folderDefault"); // the To folder's default list, or none
    QTest::addColumn<uint>("expectedMode");
    QTest::addColumn<QByteArray>("expectedList");

    const QByteArrayList tags{"user.xdg.origin.url=https://example.org/beach.jpg", "user.xdg.tags=beach,2019"};
    const QByteArray readOnlyMask("u::rw-,u:65534:r--,g::---,m::r--,o::---");
    const QByteArray keptMask("user::rw-,user:65534:r--,group::---,mask::r--,other::---");
    const QByteArray shared("u::rwx,u:65534:rwx,g::rwx,m::rwx,o::---");
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named}) {
        const QByteArray k = kind == TemporaryKind::Unnamed ? "unnamed/" : "named/";
        QTest::newRow(k + "attributes/desktop tags") << kind << 0644u << tags << QByteArray() << QByteArray() << 0644u
                                                     << QByteArray("user::rw-,group::r--,other::r--");
        QTest::newRow(k + "attributes/empty value and binary value")
            << kind << 0600u << QByteArrayList{"user.empty=", QByteArray("user.raw=\x01\x00\xff", 12)} << QByteArray()
            << QByteArray() << 0600u << QByteArray("user::rw-,group::---,other::---");
        QTest::newRow(k + "access list/group may only read") << kind << 0600u << QByteArrayList{} << readOnlyMask
                                                             << QByteArray() << 0640u << keptMask;
        QTest::newRow(k + "access list/with attributes") << kind << 0600u << tags << readOnlyMask << QByteArray()
                                                         << 0640u << keptMask;
        QTest::newRow(k + "folder default list/not taken on") << kind << 0640u << QByteArrayList{} << QByteArray()
                                                              << shared << 0640u
                                                              << QByteArray("user::rw-,group::r--,other::---");
        QTest::newRow(k + "folder default list/source list wins") << kind << 0600u << QByteArrayList{} << readOnlyMask
                                                                  << shared << 0640u << keptMask;
    }
}

void tst_FileSystem::copyKeepsMetadata()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(uint, mode);
    QFETCH(QByteArrayList, attributes);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, folderDefault);
    QFETCH(uint, expectedMode);
    QFETCH(QByteArray, expectedList);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    if (!keepsUserAttributes(QFile::encodeName(from.path())))
        QSKIP("the test home's file system keeps no user attributes");
    const QByteArray source = pathIn(from, "beach.jpg");
    QVERIFY(writeFile(source, "pixels", mode_t(mode)));
    QVERIFY(setUserAttributes(source, attributes));
    if (!list.isEmpty() && !setAccessList(source, list))
        QSKIP("the test home's file system keeps no access lists");
    if (!folderDefault.isEmpty())
        QVERIFY(setAccessList(QFile::encodeName(to.path()), folderDefault, ACL_TYPE_DEFAULT));
    // 2000-01-01 00:00:00.5 and 2001-02-03 04:05:06.123456789 UTC
    const struct timespec times[2] = {{946684800, 500000000}, {981173106, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, source.constData(), times, 0) == 0);
    const QByteArray sourceList = accessList(source);

    const QByteArray target = pathIn(to, "Trip 01.jpg");
    std::string error;
    QCOMPARE(copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(), CopyMode::NoClobber, {}, &error),
             CopyResult::Ok);
    // Looked at before it is read, which may move its access time.
    struct stat status;
    QVERIFY(::stat(target.constData(), &status) == 0);
    QCOMPARE(readFile(target), QByteArray("pixels"));
    QCOMPARE(uint(status.st_mode & 07777), expectedMode);
    QCOMPARE(accessList(target), expectedList);
    QCOMPARE(userAttributes(target), attributes);
    QCOMPARE(qint64(status.st_atim.tv_sec), qint64(946684800));
    QCOMPARE(qint64(status.st_atim.tv_nsec), qint64(500000000));
    QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(981173106));
    QCOMPARE(qint64(status.st_mtim.tv_nsec), qint64(123456789));
    // The source keeps all of it.
    QCOMPARE(userAttributes(source), attributes);
    QCOMPARE(accessList(source), sourceList);
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), QByteArrayList{"Trip 01.jpg"});
}

// As root a copy keeps the owner and group (cp -a does the same); a user's copy keeps the
// group where the user belongs to it, which a child that has given up root shows.
void tst_FileSystem::copyKeepsOwner()
{
    if (::geteuid() != 0)
        QSKIP("only root may give a file to another owner");
    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray source = pathIn(from, "beach.jpg");
    QVERIFY(writeFile(source, "pixels", 0640));
    QVERIFY(::chown(source.constData(), 4242, 4243) == 0);
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named}) {
        const QByteArray target = pathIn(to, kind == TemporaryKind::Unnamed ? "Trip 01.jpg" : "Trip 02.jpg");
        QCOMPARE(copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(), CopyMode::NoClobber, {},
                                            nullptr),
                 CopyResult::Ok);
        struct stat status;
        QVERIFY(::stat(target.constData(), &status) == 0);
        QCOMPARE(uint(status.st_uid), 4242u);
        QCOMPARE(uint(status.st_gid), 4243u);
        QCOMPARE(uint(status.st_mode & 07777), 0640u);
        QCOMPARE(readFile(target), QByteArray("pixels"));
    }

    // A user in group 4243, whose own group is another: the copy is in 4243 all the same.
    // The user passes through the test home's folders on the way.
    struct stat home, temp;
    const QByteArray homePath = QFile::encodeName(m_home.path());
    const QByteArray tempPath = QFile::encodeName(m_home.temp());
    QVERIFY(::stat(homePath.constData(), &home) == 0 && ::stat(tempPath.constData(), &temp) == 0);
    const auto closeHome = qScopeGuard([&] {
        ::chmod(homePath.constData(), home.st_mode & 07777);
        ::chmod(tempPath.constData(), temp.st_mode & 07777);
    });
    QVERIFY(::chmod(homePath.constData(), 0711) == 0 && ::chmod(tempPath.constData(), 0711) == 0);
    QVERIFY(::chown(source.constData(), 65534, 4243) == 0);
    QVERIFY(::chmod(QFile::encodeName(from.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(to.path()).constData(), 0777) == 0);
    const QByteArray target = pathIn(to, "Trip 03.jpg");
    constexpr int kCannotDropPrivileges = 100;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const gid_t groups[] = {4243};
        if (::setgroups(1, groups) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(kCannotDropPrivileges);
        const CopyResult result = copyWith(*fileSystem(TemporaryKind::Unnamed), source.toStdString(), target.toStdString(), CopyMode::NoClobber,
                                                 {}, nullptr);
        ::_exit(result == CopyResult::Ok ? 0 : 1);
    }
    int waited = 0;
    QCOMPARE(::waitpid(child, &waited, 0), child);
    QVERIFY(WIFEXITED(waited));
    if (WEXITSTATUS(waited) == kCannotDropPrivileges)
        QSKIP("cannot drop root privileges here");
    QCOMPARE(WEXITSTATUS(waited), 0);
    struct stat status;
    QVERIFY(::stat(target.constData(), &status) == 0);
    QCOMPARE(uint(status.st_uid), 65534u);
    QCOMPARE(uint(status.st_gid), 4243u);
    QCOMPARE(readFile(target), QByteArray("pixels"));
}

// A sparse file keeps its holes: it takes no more room than its data, and so fits on a disk
// smaller than its size.
void tst_FileSystem::copyKeepsHoles_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("smallDisk"); // the To folder is a 64 MiB memory file system

    const qint64 tenMiB = 10 * 1024 * 1024;
    const qint64 twoGiB = 2LL * 1024 * 1024 * 1024;
    QTest::newRow("unnamed/10 MiB/test home") << TemporaryKind::Unnamed << tenMiB << false;
    QTest::newRow("named/10 MiB/test home") << TemporaryKind::Named << tenMiB << false;
    QTest::newRow("unnamed/2 GiB/small disk") << TemporaryKind::Unnamed << twoGiB << true;
    QTest::newRow("named/2 GiB/small disk") << TemporaryKind::Named << twoGiB << true;
}

void tst_FileSystem::copyKeepsHoles()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(qint64, size);
    QFETCH(bool, smallDisk);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray toFolder = QFile::encodeName(to.path());
    if (smallDisk && ::mount("tmpfs", toFolder.constData(), "tmpfs", 0, "size=64m,mode=0755") != 0)
        QSKIP("a small file system cannot be mounted here (needs root with mount rights)");
    const auto unmount = qScopeGuard([&] {
        if (smallDisk)
            ::umount2(toFolder.constData(), MNT_DETACH);
    });

    // Data at the start, in the middle and at the end, with holes between; a disk image
    // looks like this.
    const QByteArray source = pathIn(from, "disk.img");
    const QByteArray start = patterned(64 * 1024);
    const QByteArray middle("partition table");
    const QByteArray end("last sector");
    {
        QFile file(QFile::decodeName(source));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(start) == start.size());
        QVERIFY(file.seek(size / 2) && file.write(middle) == middle.size());
        QVERIFY(file.seek(size - end.size()) && file.write(end) == end.size());
    }
    if (spaceTaken(source) >= size / 2)
        QSKIP("the test home's file system keeps no holes");

    const QByteArray target = toFolder + "/Disk 01.img";
    std::string error;
    QCOMPARE(copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(), CopyMode::NoClobber, {}, &error),
             CopyResult::Ok);
    QVERIFY2(spaceTaken(target) <= 1024 * 1024, qPrintable(QString::number(spaceTaken(target))));
    QCOMPARE(QFileInfo(QFile::decodeName(target)).size(), size);
    // Every byte, holes read as zeros, compared a piece at a time.
    QFile a(QFile::decodeName(source)), b(QFile::decodeName(target));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    for (qint64 at = 0; at < size; at += 8 * 1024 * 1024) {
        const QByteArray x = a.read(8 * 1024 * 1024);
        const QByteArray y = b.read(8 * 1024 * 1024);
        QVERIFY2(x == y, qPrintable(QStringLiteral("differs in the 8 MiB from %1").arg(at)));
    }
    QVERIFY(b.atEnd());
}

// Where the target's disk keeps no attributes and no access lists at all, the copy goes on
// without them, as `cp -a` does (the original keeps them, in its folder or in the trash),
// and it grants no more than its source: the list's mask becomes the group bits.
void tst_FileSystem::copyToDiskWithoutAttributes_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::newRow("unnamed") << TemporaryKind::Unnamed;
    QTest::newRow("named") << TemporaryKind::Named;
}

void tst_FileSystem::copyToDiskWithoutAttributes()
{
    QFETCH(TemporaryKind, kind);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray toFolder = QFile::encodeName(to.path());
    const QByteArray source = pathIn(from, "beach.jpg");
    QVERIFY(writeFile(source, "pixels", 0600));
    if (!keepsUserAttributes(QFile::encodeName(from.path()))
        || !setAccessList(source, "u::rw-,u:65534:r--,g::---,m::r--,o::---"))
        QSKIP("the test home's file system keeps no user attributes or access lists");
    QVERIFY(setUserAttributes(source, {"user.xdg.tags=beach"}));
    // A memory file system that keeps no extended attributes of any kind.
    if (::mount("ramfs", toFolder.constData(), "ramfs", 0, "mode=0755") != 0)
        QSKIP("a file system without attributes cannot be mounted here (needs root with mount rights)");
    const auto unmount = qScopeGuard([&] { ::umount2(toFolder.constData(), MNT_DETACH); });
    QVERIFY(!keepsUserAttributes(toFolder));

    const QByteArray target = toFolder + "/Trip 01.jpg";
    std::string error;
    QCOMPARE(copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(), CopyMode::NoClobber, {}, &error),
             CopyResult::Ok);
    QCOMPARE(readFile(target), QByteArray("pixels"));
    struct stat status;
    QVERIFY(::stat(target.constData(), &status) == 0);
    QCOMPARE(uint(status.st_mode & 07777), 0640u);
    QCOMPARE(userAttributes(target), QByteArrayList{});
    QCOMPARE(userAttributes(source), QByteArrayList{"user.xdg.tags=beach"});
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
    QCOMPARE(copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(), mode, {}, &error),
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
        const CopyResult result = copyWith(*fileSystem(kind), pathIn(dir, source).toStdString(),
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
    const CopyResult result = copyWith(*fileSystem(kind), pathIn(from, "big.raw").toStdString(),
                                                         (mountPoint + "/other.raw").toStdString(), mode, {}, &error);
    QCOMPARE(result, mode == CopyMode::NoClobber ? CopyResult::TargetExists : CopyResult::Failed);
    if (mode == CopyMode::Replace)
        QVERIFY2(error.find("No space") != std::string::npos, error.c_str());
    QCOMPARE(folderEntries(mountPoint), QByteArrayList{"other.raw"});
    QCOMPARE(readFile(mountPoint + "/other.raw"), QByteArray("older"));

    const CopyResult fresh = copyWith(*fileSystem(kind), pathIn(from, "big.raw").toStdString(),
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
        return copyWith(*fs, (root + "/source.jpg").toStdString(), (root + "/locked/" + "new.jpg").toStdString(), mode,
                            {}, nullptr);
    };
    const auto copyReplacing = [&] {
        return copyWith(*fs, (root + "/source.jpg").toStdString(), (root + "/locked/kept.jpg").toStdString(),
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
    // Under the same root as the trash, so that the move is a rename within one file system.
    QTemporaryDir dir(m_home.path() + "/files-XXXXXX");
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    const auto mark = [](const QByteArray &path) {
        return ::lsetxattr(path.constData(), platform::TemporaryMarkName.data(), platform::TemporaryMarkValue.data(),
                           platform::TemporaryMarkValue.size(), 0)
            == 0;
    };
    QVERIFY(writeFile(root + "/.quillet-tmp-Ab3xY9", "marked leftover"));
    if (!mark(root + "/.quillet-tmp-Ab3xY9"))
        QSKIP("this file system keeps no extended attributes");
    QVERIFY(writeFile(root + "/.quillet-tmp-000000", "user's, unmarked"));
    QVERIFY(writeFile(root + "/.quillet-tmp-wrong0", "user's, other mark"));
    QVERIFY(::lsetxattr((root + "/.quillet-tmp-wrong0").constData(), platform::TemporaryMarkName.data(), "x", 1, 0) == 0);
    QVERIFY(writeFile(root + "/.quillet-tmp-short", "user's"));
    QVERIFY(writeFile(root + "/.quillet-tmp-toolong", "user's"));
    QVERIFY(mark(root + "/.quillet-tmp-toolong"));
    QVERIFY(writeFile(root + "/quillet-tmp-Ab3xY9", "user's"));
    QVERIFY(mark(root + "/quillet-tmp-Ab3xY9"));
    QVERIFY(writeFile(root + "/Trip 01.jpg", "photo"));
    QVERIFY(mark(root + "/Trip 01.jpg"));
    QVERIFY(::mkdir((root + "/.quillet-tmp-Folder").constData(), 0755) == 0);
    QVERIFY(::symlink("Trip 01.jpg", (root + "/.quillet-tmp-Link00").constData()) == 0);

    auto fs = platform::makeNativeFileSystem();
    QVERIFY(fs->removeLeftoverTemporaries(root.toStdString()));
    QCOMPARE(folderEntries(root), (QByteArrayList{".quillet-tmp-000000", ".quillet-tmp-Folder", ".quillet-tmp-Link00",
                                              ".quillet-tmp-short", ".quillet-tmp-toolong", ".quillet-tmp-wrong0",
                                              "Trip 01.jpg", "quillet-tmp-Ab3xY9"}));
    QCOMPARE(readFile(root + "/Trip 01.jpg"), QByteArray("photo"));
    // Gone to the trash, not to oblivion.
    QCOMPARE(readFile(QFile::encodeName(m_home.trash()) + "/files/.quillet-tmp-Ab3xY9"),
             QByteArray("marked leftover"));
    QCOMPARE(fs->removeLeftoverTemporaries((root + "/missing").toStdString()), false);
}

void tst_FileSystem::temporaryIsMarkedOnlyWhileNamed_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("named/free name") << TemporaryKind::Named << false;
    QTest::newRow("named/replacing") << TemporaryKind::Named << true;
    QTest::newRow("unnamed/replacing") << TemporaryKind::Unnamed << true;
}

void tst_FileSystem::temporaryIsMarkedOnlyWhileNamed()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(bool, targetExists);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray toRoot = QFile::encodeName(to.path());
    QVERIFY(writeFile(pathIn(from, "big.raw"), patterned(5 * 1024 * 1024)));
    if (targetExists)
        QVERIFY(writeFile(pathIn(to, "Trip 01.raw"), "older"));
    char probe[4];
    if (::lgetxattr(pathIn(from, "big.raw").constData(), "user.none", probe, sizeof probe) < 0 && errno == ENOTSUP)
        QSKIP("this file system keeps no extended attributes");

    // A named temporary exists while the data goes over; a kill then would leave it.
    QByteArrayList markedMeanwhile;
    const CopyResult result = copyWith(*fileSystem(kind), 
        pathIn(from, "big.raw").toStdString(), pathIn(to, "Trip 01.raw").toStdString(), CopyMode::Replace,
        [&] {
            for (const QByteArray &name : folderEntries(toRoot)) {
                char value[64];
                if (platform::isTemporaryName(name.toStdString())
                    && ::lgetxattr((toRoot + '/' + name).constData(), platform::TemporaryMarkName.data(), value,
                                   sizeof value)
                        > 0)
                    markedMeanwhile << name;
            }
            return true;
        },
        nullptr);
    QCOMPARE(result, CopyResult::Ok);
    if (kind == TemporaryKind::Named)
        QVERIFY(!markedMeanwhile.isEmpty());
    char value[64];
    QCOMPARE(::lgetxattr(pathIn(to, "Trip 01.raw").constData(), platform::TemporaryMarkName.data(), value, sizeof value),
             ssize_t(-1));
    QCOMPARE(folderEntries(toRoot), QByteArrayList{"Trip 01.raw"});
}

void tst_FileSystem::copyBetweenHeldFolders_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<CopyResult>("result");
    QTest::addColumn<QByteArray>("targetAfter");

    QTest::newRow("free name") << QByteArray("free") << CopyMode::NoClobber << CopyResult::Ok << QByteArray("new");
    QTest::newRow("taken/replace") << QByteArray("taken") << CopyMode::Replace << CopyResult::Ok << QByteArray("new");
    QTest::newRow("taken/no clobber") << QByteArray("taken") << CopyMode::NoClobber << CopyResult::TargetExists
                                      << QByteArray("earlier photo, keep me");
    QTest::newRow("hard link of the source/replace") << QByteArray("hard link") << CopyMode::Replace
                                                     << CopyResult::SameFile << QByteArray("new");
    QTest::newRow("one folder/same name/replace") << QByteArray("one folder") << CopyMode::Replace
                                                  << CopyResult::SameFile << QByteArray("new");
    QTest::newRow("one folder under two texts/replace") << QByteArray("two texts") << CopyMode::Replace
                                                        << CopyResult::SameFile << QByteArray("new");
    QTest::newRow("link to the source/replace") << QByteArray("link") << CopyMode::Replace << CopyResult::Ok
                                                << QByteArray("new");
}

// With the run's folders held open, the copy skips its look at the target where the target
// cannot be the source; these are the cases where it can, or where the name is taken.
void tst_FileSystem::copyBetweenHeldFolders()
{
    QFETCH(QByteArray, setup);
    QFETCH(CopyMode, mode);
    QFETCH(CopyResult, result);
    QFETCH(QByteArray, targetAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(::mkdir((root + "/from").constData(), 0755) == 0);
    QVERIFY(::mkdir((root + "/to").constData(), 0755) == 0);
    QByteArray fromFolder = root + "/from/";
    QByteArray toFolder = root + "/to/";
    const QByteArray source = fromFolder + "IMG_0001.JPG";
    QVERIFY(writeFile(source, "new", 0640));
    QByteArray target = toFolder + "01.jpg";
    if (setup == "taken") {
        QVERIFY(writeFile(target, "earlier photo, keep me"));
    } else if (setup == "hard link") {
        QVERIFY(::link(source.constData(), target.constData()) == 0);
    } else if (setup == "one folder") {
        toFolder = fromFolder;
        target = source;
    } else if (setup == "two texts") {
        toFolder = root + "/to/../from/";
        target = toFolder + "IMG_0001.JPG";
    } else if (setup == "link") {
        QVERIFY(::symlink(source.constData(), target.constData()) == 0);
    }

    auto fs = platform::makeNativeFileSystem();
    fs->openRunFolders(fromFolder.toStdString(), toFolder.toStdString());
    std::string error;
    QCOMPARE(copyWith(*fs, source.toStdString(), target.toStdString(), mode, {}, &error), result);
    fs->closeRunFolders();

    QCOMPARE(readFile(source), QByteArray("new"));
    QCOMPARE(readFile(target, Links::DoNotFollow), targetAfter);
    if (result == CopyResult::Ok) {
        struct stat status;
        QVERIFY(::lstat(target.constData(), &status) == 0);
        QCOMPARE(uint(status.st_mode & 07777), 0640u);
    }
    QVERIFY(!folderEntries(root + "/to").contains("<unreadable>"));
    for (const QByteArray &name : folderEntries(root + "/to"))
        QVERIFY2(!name.startsWith(".quillet-tmp-"), name.constData());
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

    const QByteArray trash = QFile::encodeName(m_home.trash());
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

void tst_FileSystem::readOnlyTargetIsNeverReplaced_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<QByteArray>("when");
    QTest::newRow("unnamed/there before") << TemporaryKind::Unnamed << QByteArray("before");
    QTest::newRow("unnamed/appears meanwhile") << TemporaryKind::Unnamed << QByteArray("meanwhile");
    QTest::newRow("named/there before") << TemporaryKind::Named << QByteArray("before");
    QTest::newRow("named/appears meanwhile") << TemporaryKind::Named << QByteArray("meanwhile");
}

void tst_FileSystem::readOnlyTargetIsNeverReplaced()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(QByteArray, when);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    QVERIFY(writeFile(pathIn(from, "new.jpg"), patterned(3 * 1024 * 1024)));
    const QByteArray target = pathIn(to, "Trip 01.jpg");
    if (when == "before")
        QVERIFY(writeFile(target, "kept, read-only", 0444));
    const CopyResult result = copyWith(*fileSystem(kind), 
        pathIn(from, "new.jpg").toStdString(), target.toStdString(), CopyMode::Replace,
        [&] { return when == "before" || writeFile(target, "kept, read-only", 0444); }, nullptr);

    QCOMPARE(result, CopyResult::Failed);
    QCOMPARE(readFile(target), QByteArray("kept, read-only"));
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), QByteArrayList{"Trip 01.jpg"});
}

void tst_FileSystem::sourceHeldToTheListedEntry_data()
{
    QTest::addColumn<bool>("held");          // the run's folders held open, as during a run
    QTest::addColumn<QByteArray>("initial"); // what stands at the source's name when it is listed
    QTest::addColumn<QByteArray>("swap");    // what another program does before the copy
    QTest::addColumn<bool>("useListed");
    QTest::addColumn<CopyResult>("result");
    QTest::addColumn<QByteArray>("published");
    // How the copy's error text may start after the source's path, where it fails.
    QTest::addColumn<QByteArrayList>("errors");

    const QByteArray missing("<missing>");
    const QByteArray notListed(": is no longer the file that was listed");
    // The new entry may be given the number of the one just removed.
    const QByteArrayList notListedOr{notListed, ": is a folder", ": is not a regular file"};
    for (const bool held : {false, true}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow((QByteArray(name) + (held ? " (held folders)" : "")).constData()) << held;
        };
        row("file/unchanged") << QByteArray("file") << QByteArray() << true << CopyResult::Ok << QByteArray("photo")
                              << QByteArrayList();
        row("file/unchanged, no listing") << QByteArray("file") << QByteArray() << false << CopyResult::Ok
                                          << QByteArray("photo") << QByteArrayList();
        row("file/link to outside swapped in") << QByteArray("file") << QByteArray("link outside") << true
                                               << CopyResult::Failed << missing
                                               << QByteArrayList{": is no longer the link that was listed"};
        row("file/link swapped in, no listing") << QByteArray("file") << QByteArray("link outside") << false
                                                << CopyResult::Failed << missing
                                                << QByteArrayList{": is a symbolic link that was not listed"};
        row("file/other file swapped in") << QByteArray("file") << QByteArray("other file") << true
                                          << CopyResult::Failed << missing << QByteArrayList{notListed};
        row("file/other file of the same size and time swapped in")
            << QByteArray("file") << QByteArray("twin file") << true << CopyResult::Failed << missing
            << QByteArrayList{notListed};
        row("file/folder swapped in") << QByteArray("file") << QByteArray("folder") << true << CopyResult::Failed
                                      << missing << notListedOr;
        row("file/pipe swapped in") << QByteArray("file") << QByteArray("pipe") << true << CopyResult::Failed
                                    << missing << notListedOr;
        // Read from where it is opened when nothing held it open; a run's copy starts from the
        // listing's look at the file, and a change since is a change while it is copied.
        if (held)
            row("file/rewritten in place") << QByteArray("file") << QByteArray("rewritten") << true
                                           << CopyResult::Failed << missing
                                           << QByteArrayList{": changed while it was copied"};
        else
            row("file/rewritten in place") << QByteArray("file") << QByteArray("rewritten") << true << CopyResult::Ok
                                           << QByteArray("photo, retouched") << QByteArrayList();
        row("link/listed") << QByteArray("link") << QByteArray() << true << CopyResult::Ok << QByteArray("photo")
                           << QByteArrayList();
        row("link/absolute, listed") << QByteArray("absolute link") << QByteArray() << true << CopyResult::Ok
                                     << QByteArray("photo") << QByteArrayList();
        row("link/never listed") << QByteArray("link") << QByteArray() << false << CopyResult::Failed << missing
                                 << QByteArrayList{": is a symbolic link that was not listed"};
        row("link/replaced by a link to outside") << QByteArray("link") << QByteArray("link outside") << true
                                                  << CopyResult::Failed << missing
                                                  << QByteArrayList{": is no longer the link that was listed"};
        row("link/dangling") << QByteArray("dangling") << QByteArray() << true << CopyResult::Failed << missing
                             << QByteArrayList();
    }
}

void tst_FileSystem::sourceHeldToTheListedEntry()
{
    QFETCH(bool, held);
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, swap);
    QFETCH(bool, useListed);
    QFETCH(CopyResult, result);
    QFETCH(QByteArray, published);
    QFETCH(QByteArrayList, errors);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::mkdir(pathIn(dir, "from").constData(), 0755) == 0 && ::mkdir(pathIn(dir, "to").constData(), 0755) == 0);
    QVERIFY(writeFile(pathIn(dir, "secret.txt"), "outside From"));
    QVERIFY(writeFile(pathIn(dir, "from/photo.jpg"), "photo"));
    QVERIFY(writeFile(pathIn(dir, "from/other.jpg"), "other"));
    const QByteArray source = pathIn(dir, "from/source.jpg");
    if (initial == "file")
        QVERIFY(writeFile(source, "photo"));
    else if (initial == "link")
        QVERIFY(::symlink("photo.jpg", source.constData()) == 0);
    else if (initial == "absolute link")
        QVERIFY(::symlink(pathIn(dir, "from/photo.jpg").constData(), source.constData()) == 0);
    else if (initial == "dangling")
        QVERIFY(::symlink("nowhere.jpg", source.constData()) == 0);

    auto fs = platform::makeNativeFileSystem();
    if (held)
        fs->openRunFolders(pathIn(dir, "from/").toStdString(), pathIn(dir, "to/").toStdString());
    std::uint32_t attributes = 0;
    platform::FileIdentity listed;
    QVERIFY(fs->readAttributes(source.toStdString(), attributes, &listed));
    struct stat before;
    QVERIFY(::lstat(source.constData(), &before) == 0);
    if (swap == "link outside") {
        QVERIFY(::unlink(source.constData()) == 0 && ::symlink(pathIn(dir, "secret.txt").constData(), source.constData()) == 0);
    } else if (swap == "other file") {
        QVERIFY(::rename(pathIn(dir, "from/other.jpg").constData(), source.constData()) == 0);
    } else if (swap == "twin file") {
        // Only the number of the entry tells it from the listed one.
        const QByteArray twin = pathIn(dir, "from/twin.jpg");
        QVERIFY(writeFile(twin, "PHOTO"));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, twin.constData(), times, 0) == 0);
        QVERIFY(::rename(twin.constData(), source.constData()) == 0);
    } else if (swap == "folder") {
        QVERIFY(::unlink(source.constData()) == 0 && ::mkdir(source.constData(), 0755) == 0);
    } else if (swap == "pipe") {
        QVERIFY(::unlink(source.constData()) == 0 && ::mkfifo(source.constData(), 0644) == 0);
    } else if (swap == "rewritten") {
        QVERIFY(writeFile(source, "photo, retouched"));
    }

    const QByteArray target = pathIn(dir, "to/Trip 01.jpg");
    std::string errorText;
    QCOMPARE(copyWith(*fs, source.toStdString(), target.toStdString(), CopyMode::NoClobber, {}, &errorText, nullptr,
                          useListed ? &listed : nullptr),
             result);
    QCOMPARE(readFile(target, Links::DoNotFollow), published);
    QCOMPARE(readFile(pathIn(dir, "secret.txt")), QByteArray("outside From"));
    if (!errors.isEmpty())
        QVERIFY2(std::any_of(errors.begin(), errors.end(),
                             [&](const QByteArray &error) {
                                 return QByteArray::fromStdString(errorText).startsWith(source + error);
                             }),
                 errorText.c_str());
    fs->closeRunFolders();
    QCOMPARE(QDir(pathIn(dir, "to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             published == "<missing>" ? QStringList() : QStringList{QStringLiteral("Trip 01.jpg")});
}

void tst_FileSystem::sourceShrinkingWhileCopiedFails_data()
{
    QTest::addColumn<TemporaryKind>("kind");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<qint64>("sizeMeanwhile");
    QTest::newRow("unnamed/free name/truncated") << TemporaryKind::Unnamed << false << qint64(1024 * 1024);
    QTest::newRow("unnamed/replacing/truncated") << TemporaryKind::Unnamed << true << qint64(1024 * 1024);
    QTest::newRow("unnamed/free name/emptied") << TemporaryKind::Unnamed << false << qint64(0);
    QTest::newRow("named/free name/truncated") << TemporaryKind::Named << false << qint64(1024 * 1024);
    QTest::newRow("named/replacing/emptied") << TemporaryKind::Named << true << qint64(0);
    QTest::newRow("unnamed/free name/grown") << TemporaryKind::Unnamed << false << qint64(7 * 1024 * 1024);
}

void tst_FileSystem::sourceShrinkingWhileCopiedFails()
{
    QFETCH(TemporaryKind, kind);
    QFETCH(bool, targetExists);
    QFETCH(qint64, sizeMeanwhile);

    QTemporaryDir from, to;
    QVERIFY(from.isValid() && to.isValid());
    const QByteArray source = pathIn(from, "video.raw");
    QVERIFY(writeFile(source, patterned(5 * 1024 * 1024)));
    const QByteArray target = pathIn(to, "Trip 01.raw");
    if (targetExists)
        QVERIFY(writeFile(target, "older"));

    bool changed = false;
    const CopyResult result = copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(),
                                                         CopyMode::Replace, [&] {
                                                             if (!changed)
                                                                 changed = ::truncate(source.constData(), sizeMeanwhile) == 0;
                                                             return true;
                                                         },
                                                         nullptr);
    QVERIFY(changed);
    QCOMPARE(result, CopyResult::Failed);
    QCOMPARE(readFile(target), targetExists ? QByteArray("older") : QByteArray("<missing>"));
    QCOMPARE(folderEntries(QFile::encodeName(to.path())), targetExists ? QByteArrayList{"Trip 01.raw"} : QByteArrayList{});
}

void tst_FileSystem::copyRecordsWhatItReadAndMade()
{
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray source = pathIn(dir, "a.jpg");
        const QByteArray target = pathIn(dir, "Trip 01.jpg");
        QVERIFY(writeFile(source, "twelve bytes"));
        QVERIFY(writeFile(target, "replaced"));
        platform::CopyRecord record;
        QCOMPARE(copyWith(*fileSystem(kind), source.toStdString(), target.toStdString(), CopyMode::Replace, {}, nullptr,
                                            &record),
                 CopyResult::Ok);
        struct stat sourceStatus, targetStatus;
        QVERIFY(::lstat(source.constData(), &sourceStatus) == 0 && ::lstat(target.constData(), &targetStatus) == 0);
        QCOMPARE(record.source.inode, std::uint64_t(sourceStatus.st_ino));
        QCOMPARE(record.source.device, std::uint64_t(sourceStatus.st_dev));
        QCOMPARE(record.source.size, std::uint64_t(12));
        QCOMPARE(record.source.modifiedNs, sourceStatus.st_mtim.tv_sec * 1000000000 + sourceStatus.st_mtim.tv_nsec);
        QCOMPARE(record.copy.inode, std::uint64_t(targetStatus.st_ino));
        QCOMPARE(record.copy.size, std::uint64_t(12));
        QCOMPARE(record.copy.modifiedNs, record.source.modifiedNs);
    }
}

void tst_FileSystem::moveToTrashOnlyTheExpectedFile_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("change"); // what happens between reading and trashing
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QByteArray>("leftInPlace");

    QTest::newRow("file/unchanged") << QByteArray("file") << QByteArray() << true << QByteArray("<missing>");
    QTest::newRow("file/new file put in its place") << QByteArray("file") << QByteArray("replace") << false
                                                    << QByteArray("newcomer");
    QTest::newRow("file/written to, same size") << QByteArray("file") << QByteArray("rewrite") << false
                                                << QByteArray("ORIGINAL");
    QTest::newRow("file/appended to") << QByteArray("file") << QByteArray("append") << false
                                      << QByteArray("original and more");
    QTest::newRow("file/link to it put in its place") << QByteArray("file") << QByteArray("link") << false
                                                      << QByteArray("original");
    QTest::newRow("link/unchanged") << QByteArray("link") << QByteArray() << true << QByteArray("<missing>");
    QTest::newRow("link/re-pointed") << QByteArray("link") << QByteArray("re-point") << false
                                     << QByteArray("elsewhere");
}

void tst_FileSystem::moveToTrashOnlyTheExpectedFile()
{
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, change);
    QFETCH(bool, moved);
    QFETCH(QByteArray, leftInPlace);

    QTemporaryDir dir(m_home.path() + "/files-XXXXXX");
    QVERIFY(dir.isValid());
    // Named by the row's kind, so that no earlier row's name is taken in the trash.
    const QByteArray path = pathIn(dir, initial + ".jpg");
    QVERIFY(writeFile(pathIn(dir, "target.jpg"), "original"));
    QVERIFY(writeFile(pathIn(dir, "elsewhere.jpg"), "elsewhere"));
    if (initial == "file")
        QVERIFY(writeFile(path, "original"));
    else
        QVERIFY(::symlink("target.jpg", path.constData()) == 0);

    auto fs = platform::makeNativeFileSystem();
    std::uint32_t attributes = 0;
    platform::FileIdentity expected;
    QVERIFY(fs->readAttributes(path.toStdString(), attributes, &expected));
    struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
    if (change == "replace") {
        QVERIFY(writeFile(pathIn(dir, "newcomer"), "newcomer"));
        QVERIFY(::rename(pathIn(dir, "newcomer").constData(), path.constData()) == 0);
    } else if (change == "rewrite") {
        // Same size, and the time set back to the old one: only the inode's change shows it,
        // which is not part of the identity, so the time is put one second later.
        QVERIFY(writeFile(path, "ORIGINAL"));
        later[1].tv_sec = expected.modifiedNs / 1000000000 + 1;
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), later, 0) == 0);
    } else if (change == "append") {
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::Append));
        file.write(" and more");
    } else if (change == "link") {
        QVERIFY(::rename(path.constData(), pathIn(dir, "moved.jpg").constData()) == 0);
        QVERIFY(::symlink("moved.jpg", path.constData()) == 0);
    } else if (change == "re-point") {
        QVERIFY(::unlink(path.constData()) == 0 && ::symlink("elsewhere.jpg", path.constData()) == 0);
    }

    QCOMPARE(fs->moveToTrash(path.toStdString(), &expected), moved);
    QCOMPARE(readFile(path), leftInPlace);
    // What a link pointed to is never trashed with it.
    QCOMPARE(readFile(pathIn(dir, "target.jpg")), QByteArray("original"));
    if (moved && initial == "link")
        QVERIFY(isSymlink(QFile::encodeName(m_home.trash()) + "/files/link.jpg"));
}

void tst_FileSystem::fileNameRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("safePart");
    QTest::addColumn<bool>("oneName");

    QTest::newRow("plain prefix") << QByteArray("Trip ") << true << true;
    QTest::newRow("new name") << QByteArray("Trip 01.jpg") << true << true;
    QTest::newRow("climbing out") << QByteArray("../") << false << false;
    QTest::newRow("subfolder") << QByteArray("sub/x") << false << false;
    QTest::newRow("nul") << QByteArray("a\0b", 3) << false << false;
    QTest::newRow("dot") << QByteArray(".") << true << false;
    QTest::newRow("dot dot") << QByteArray("..") << true << false;
    QTest::newRow("empty") << QByteArray() << true << false;
    // Ordinary characters in a Linux name, whatever they mean elsewhere.
    QTest::newRow("backslash") << QByteArray("..\\x") << true << true;
    QTest::newRow("drive colon") << QByteArray("C:x") << true << true;
    QTest::newRow("wildcards and quotes") << QByteArray("*?\"<>|") << true << true;
    QTest::newRow("device name") << QByteArray("CON.jpg") << true << true;
    QTest::newRow("trailing dot") << QByteArray("01.") << true << true;
}

void tst_FileSystem::fileNameRule()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, safePart);
    QFETCH(bool, oneName);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    QCOMPARE(platform::namePartIsSafe(view), safePart);
    QCOMPARE(platform::isOneFileName(view), oneName);
}

void tst_FileSystem::moveToTrashFromHeldFolder()
{
    QTemporaryDir dir(m_home.path() + "/files-XXXXXX");
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + "/";
    QVERIFY(writeFile(folder + "held 100%.jpg", "held"));
    QVERIFY(writeFile(folder + "next.jpg", "next"));
    QVERIFY(writeFile(folder + "never.jpg", "never"));
    // The trash exists, so that the file goes straight into it.
    QVERIFY(QDir().mkpath(m_home.trash() + "/files") && QDir().mkpath(m_home.trash() + "/info"));
    const QByteArray trash = QFile::encodeName(m_home.trash());

    auto fs = platform::makeNativeFileSystem();
    fs->openRunFolders(folder.toStdString(), folder.toStdString());
    std::string trashedAs;
    QVERIFY(fs->moveToTrash((folder + "held 100%.jpg").toStdString(), nullptr, &trashedAs));
    fs->closeRunFolders();
    QVERIFY(folderEntries(trash + "/info").contains("held 100%.jpg.trashinfo"));
    QVERIFY(!folderEntries(trash + "/info").contains("never.jpg.trashinfo"));
    QCOMPARE(folderEntries(folder), (QByteArrayList{"never.jpg", "next.jpg"}));

    QCOMPARE(QByteArray::fromStdString(trashedAs), trash + "/files/held 100%.jpg");
    QCOMPARE(readFile(trash + "/files/held 100%.jpg"), QByteArray("held"));
    QVERIFY(readFile(trash + "/info/held 100%.jpg.trashinfo").contains("\nPath=" + folder + "held%20100%25.jpg\n"));
}

QTEST_GUILESS_MAIN(tst_FileSystem)
#include "tst_filesystem.moc"
