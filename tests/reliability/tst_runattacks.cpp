// Whole runs on real folders, attacked the way another program or an unlucky folder can:
// names that differ only in case, names equal to new names, read-only targets, files that
// look like a copy's temporaries, symbolic links, and files swapped or changed between two
// steps of the run. Beside every case that would lose or misplace a file, its safe
// neighbour, so that the defences do not refuse sound runs.

#include "support/faultfilesystem.h"
#include "support/recordinghost.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "run/reviewsummary.h"
#include "run/rundriver.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ErrorEnding = QStringLiteral("Possible Error. Please check your results and run again if neccessary.");
const QString RenameEnding = QStringLiteral("Successful Rename Completed. Congratulations");
const QString CopyEnding = QStringLiteral("Successful Copy and Rename Completed. Congratulations");

// Zeros are limited unless a row asks otherwise, so that numbers read 01, 02 ...
enum Option { Prevent = 1, Delete = 2, NoZeroLimit = 4 };

// A content of n bytes, written for "name=@n".
QByteArray bigContent(qsizetype size)
{
    QByteArray content(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        content[i] = char((i * 13 + i / 1000) & 0xFF);
    return content;
}

// "name=content" a file, "name=content:ro" a read-only one, "name=@5242880" one of that
// many bytes, "name->destination" a symbolic link, "name/" a folder.
bool create(const QByteArray &folder, const QString &entry)
{
    const QByteArray spec = entry.toUtf8();
    if (const qsizetype arrow = spec.indexOf("->"); arrow > 0)
        return ::symlink(spec.mid(arrow + 2).constData(), (folder + '/' + spec.left(arrow)).constData()) == 0;
    if (spec.endsWith('/'))
        return ::mkdir((folder + '/' + spec.chopped(1)).constData(), 0755) == 0;
    const qsizetype equals = spec.indexOf('=');
    QByteArray content = spec.mid(equals + 1);
    mode_t mode = 0644;
    if (content.endsWith(":ro")) {
        content.chop(3);
        mode = 0444;
    }
    if (content.startsWith('@'))
        content = bigContent(content.mid(1).toLongLong());
    return writeFile(folder + '/' + spec.left(equals), content, mode);
}

// folderContents, with a large content shown by its size.
QStringList summary(const QString &folder)
{
    QStringList lines;
    for (const QString &line : folderContents(folder))
        lines << (line.size() > 200 ? line.left(line.indexOf(u'=') + 1) + u'@'
                                          + QString::number(QFileInfo(folder + u'/' + line.left(line.indexOf(u'=')))
                                                                .size())
                                    : line);
    return lines;
}

} // namespace

class tst_RunAttacks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void attacks_data();
    void attacks();

private:
    TestHome m_home;
    std::unique_ptr<platform::FileSystem> m_native;
};

void tst_RunAttacks::initTestCase()
{
    // The trash the runs send originals to: private, and on the file system of the folders.
    QVERIFY(m_home.enter());
    m_native = platform::makeNativeFileSystem();
}

void tst_RunAttacks::init()
{
    QVERIFY(QDir(m_home.trash()).removeRecursively());
}

void tst_RunAttacks::attacks_data()
{
    QTest::addColumn<QStringList>("from");
    QTest::addColumn<QStringList>("to");    // entries of a separate To folder
    QTest::addColumn<QString>("toFolder");  // "separate", "same" or "link to From"
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("race");      // what another program does meanwhile
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("fromAfter");
    QTest::addColumn<QStringList>("toAfter");
    QTest::addColumn<QStringList>("trashAfter");

    // Three case variants: copying one of them must not release the others.
    QTest::newRow("case variants/three/same folder")
        << QStringList{"a.txt=a", "P03.TXT=P1", "P03.txt=P2", "p03.txt=p3"} << QStringList() << "same" << "p" << 0
        << "" << ErrorEnding
        << QStringList{"P03.TXT=P1", "P03.txt=P2", "a.txt=a", "p01.txt=a", "p02.txt=P1", "p03.txt=p3"}
        << QStringList() << QStringList();
    QTest::newRow("case variants/three/same folder/delete")
        << QStringList{"a.txt=a", "P03.TXT=P1", "P03.txt=P2", "p03.txt=p3"} << QStringList() << "same" << "p"
        << int(Delete) << "" << ErrorEnding << QStringList{"P03.txt=P2", "p01.txt=a", "p02.txt=P1", "p03.txt=p3"}
        << QStringList() << QStringList{"P03.TXT=P1", "a.txt=a"};
    QTest::newRow("case variants/camera names/delete")
        << QStringList{"DSC1.jpg=d", "IMG_00003.JPG=J1", "IMG_00003.Jpg=J2", "IMG_00003.jpg=j3"} << QStringList()
        << "same" << "IMG_" << int(Delete | NoZeroLimit) << "" << ErrorEnding
        << QStringList{"IMG_00001.jpg=d", "IMG_00002.jpg=J1", "IMG_00003.Jpg=J2", "IMG_00003.jpg=j3"}
        << QStringList() << QStringList{"DSC1.jpg=d", "IMG_00003.JPG=J1"};
    QTest::newRow("case variants/non-ascii")
        << QStringList{"a.txt=a", "\u00c903.TXT=E1", "\u00c903.txt=E2", "\u00e903.txt=e3"} << QStringList() << "same"
        << "\u00e9" << 0 << "" << ErrorEnding
        << QStringList{"a.txt=a", "\u00c903.TXT=E1", "\u00c903.txt=E2", "\u00e901.txt=a", "\u00e902.txt=E1",
                       "\u00e903.txt=e3"}
        << QStringList() << QStringList();
    QTest::newRow("case variants/To is a link to From")
        << QStringList{"a.txt=a", "P03.TXT=P1", "P03.txt=P2", "p03.txt=p3"} << QStringList() << "link to From"
        << "p" << 0 << "" << ErrorEnding
        << QStringList{"P03.TXT=P1", "P03.txt=P2", "a.txt=a", "p01.txt=a", "p02.txt=P1", "p03.txt=p3"}
        << QStringList() << QStringList();
    QTest::newRow("case variants/no new name among them")
        << QStringList{"a.txt=a", "B.TXT=B1", "b.txt=b2", "b.Txt=b3"} << QStringList() << "same" << "p"
        << int(Delete) << "" << RenameEnding << QStringList{"p01.txt=a", "p02.txt=B1", "p03.txt=b3", "p04.txt=b2"}
        << QStringList() << QStringList{"B.TXT=B1", "a.txt=a", "b.Txt=b3", "b.txt=b2"};

    // A file of the user's with a temporary's name is the user's.
    QTest::newRow("temporary's name/user's file kept")
        << QStringList{"a.jpg=a"} << QStringList{".quillet-tmp-Ab3xY9=notes"} << "separate" << "" << 0 << ""
        << CopyEnding << QStringList{"a.jpg=a"} << QStringList{".quillet-tmp-Ab3xY9=notes", "01.jpg=a"}
        << QStringList();

    // Read-only in the program's own sense: the owner write bit is clear.
    QTest::newRow("read-only target/overwriting allowed")
        << QStringList{"a.jpg=a"} << QStringList{"01.jpg=old:ro"} << "separate" << "" << int(Delete) << ""
        << ErrorEnding << QStringList{"a.jpg=a"} << QStringList{"01.jpg=old"} << QStringList();
    QTest::newRow("read-only target/overwriting prevented")
        << QStringList{"a.jpg=a"} << QStringList{"01.jpg=old:ro"} << "separate" << "" << int(Prevent | Delete) << ""
        << CopyEnding << QStringList() << QStringList{"01.jpg=old", "02.jpg=a"} << QStringList{"a.jpg=a"};
    // The file a copy takes the place of goes to the trash first.
    QTest::newRow("writable target/overwriting allowed")
        << QStringList{"a.jpg=a"} << QStringList{"01.jpg=old"} << "separate" << "" << int(Delete) << ""
        << CopyEnding << QStringList() << QStringList{"01.jpg=a"} << QStringList{"01.jpg=old", "a.jpg=a"};

    // Only the file that was copied goes to the trash.
    QTest::newRow("race/new file at a source's name before its trash move")
        << QStringList{"a.jpg=a", "b.jpg=b"} << QStringList() << "separate" << "" << int(Delete)
        << "replace a.jpg at the first pump" << ErrorEnding << QStringList{"a.jpg=newcomer", "b.jpg=b"}
        << QStringList{"01.jpg=a"} << QStringList();
    QTest::newRow("race/source appended to before its trash move")
        << QStringList{"a.jpg=a", "b.jpg=b"} << QStringList() << "separate" << "" << int(Delete)
        << "append to a.jpg at the first pump" << ErrorEnding << QStringList{"a.jpg=a and more", "b.jpg=b"}
        << QStringList{"01.jpg=a"} << QStringList();

    // A link swapped in is never followed.
    QTest::newRow("race/link to outside swapped in before the copy")
        << QStringList{"a.jpg=a", "b.jpg=b"} << QStringList() << "separate" << "" << 0
        << "link b.jpg to ../outside/secret.txt before its copy" << ErrorEnding
        << QStringList{"a.jpg=a", "b.jpg->../outside/secret.txt"} << QStringList{"01.jpg=a"} << QStringList();

    // A copy that read less than the source held is no copy.
    QTest::newRow("race/source truncated during its copy")
        << QStringList{"big.raw=@5242880"} << QStringList() << "separate" << "" << int(Delete)
        << "truncate big.raw at the first pump" << ErrorEnding << QStringList{"big.raw=@1048576"} << QStringList()
        << QStringList();
    QTest::newRow("race/none, big file")
        << QStringList{"big.raw=@5242880"} << QStringList() << "separate" << "" << int(Delete) << "" << CopyEnding
        << QStringList() << QStringList{"01.raw=@5242880"} << QStringList{"big.raw=@5242880"};

    // A link to a file is a file; the link goes to the trash, never what it points to.
    QTest::newRow("links/to a file, to nothing, to a folder")
        << QStringList{"a.jpg=a", "link.jpg->../outside/photo.jpg", "dangling.jpg->nowhere", "folder->../outside"}
        << QStringList() << "separate" << "" << int(Delete) << "" << CopyEnding
        << QStringList{"dangling.jpg->nowhere", "folder->../outside"} << QStringList{"01.jpg=a", "02.jpg=photo"}
        << QStringList{"a.jpg=a", "link.jpg->../outside/photo.jpg"};
    QTest::newRow("links/a folder of links only")
        << QStringList{"x.jpg->../outside/photo.jpg", "y.jpg->../outside/secret.txt"} << QStringList() << "separate"
        << "Trip " << 0 << "" << CopyEnding
        << QStringList{"x.jpg->../outside/photo.jpg", "y.jpg->../outside/secret.txt"}
        << QStringList{"Trip 01.jpg=photo", "Trip 02.jpg=secret"} << QStringList();
    QTest::newRow("links/re-pointed before the copy")
        << QStringList{"x.jpg->../outside/photo.jpg"} << QStringList() << "separate" << "" << int(Delete)
        << "link x.jpg to ../outside/secret.txt before its copy" << ErrorEnding
        << QStringList{"x.jpg->../outside/secret.txt"} << QStringList() << QStringList();
}

void tst_RunAttacks::attacks()
{
    QFETCH(QStringList, from);
    QFETCH(QStringList, to);
    QFETCH(QString, toFolder);
    QFETCH(QString, prefix);
    QFETCH(int, options);
    QFETCH(QString, race);
    QFETCH(QString, ending);
    QFETCH(QStringList, fromAfter);
    QFETCH(QStringList, toAfter);
    QFETCH(QStringList, trashAfter);

    QTemporaryDir root(m_home.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(root.isValid());
    const QByteArray base = QFile::encodeName(root.path());
    const QByteArray fromPath = base + "/from";
    const QByteArray toPath = base + "/to";
    QVERIFY(::mkdir(fromPath.constData(), 0755) == 0 && ::mkdir(toPath.constData(), 0755) == 0);
    QVERIFY(::mkdir((base + "/outside").constData(), 0755) == 0);
    QVERIFY(create(base + "/outside", "photo.jpg=photo") && create(base + "/outside", "secret.txt=secret"));
    QVERIFY(::symlink("from", (base + "/alias").constData()) == 0);
    for (const QString &entry : from)
        QVERIFY2(create(fromPath, entry), qPrintable(entry));
    for (const QString &entry : to)
        QVERIFY2(create(toPath, entry), qPrintable(entry));

    RenameOptions windowOptions;
    windowOptions.fromFolder = QFile::decodeName(fromPath) + u'/';
    windowOptions.toFolder = toFolder == "same"           ? windowOptions.fromFolder
                             : toFolder == "link to From" ? QFile::decodeName(base) + QStringLiteral("/alias/")
                                                          : QFile::decodeName(toPath) + u'/';
    windowOptions.filePrefix = prefix;
    windowOptions.preventOverwrite = options & Prevent;
    windowOptions.deleteAfterSuccess = options & Delete;
    windowOptions.limitZeros = !(options & NoZeroLimit);
    windowOptions.extensionDescription = extensionDescriptionFor(ExtensionMode::Maintain, QString());
    RunState state;
    RecordingHost host(windowOptions);
    FaultFileSystem fileSystem(*m_native);

    // "<action> <name> ... at the first pump" or "link <name> to <destination> before its copy".
    const QStringList words = race.split(u' ');
    const QByteArray victim = race.isEmpty() ? QByteArray() : fromPath + '/' + words.value(words.first() == "append" ? 2 : 1).toUtf8();
    bool raced = race.isEmpty();
    if (race.endsWith(QLatin1String("at the first pump"))) {
        host.onProcessEvents = [&] {
            if (raced)
                return;
            if (words.first() == "replace")
                raced = writeFile(fromPath + "/newcomer", "newcomer")
                    && ::rename((fromPath + "/newcomer").constData(), victim.constData()) == 0;
            else if (words.first() == "append")
                raced = ::truncate(victim.constData(), 0) == 0 && writeFile(victim, "a and more");
            else if (words.first() == "truncate")
                raced = ::truncate(victim.constData(), 1048576) == 0;
        };
    } else if (race.endsWith(QLatin1String("before its copy"))) {
        fileSystem.beforeCopy = [&](const std::string &source, const std::string &) {
            if (!raced && QByteArray::fromStdString(source) == victim)
                raced = ::unlink(victim.constData()) == 0 && ::symlink(words.value(3).toUtf8().constData(), victim.constData()) == 0;
        };
    }

    RunDriver(host, fileSystem).run(windowOptions, state);

    QVERIFY(raced);
    QCOMPARE(host.statuses.value(host.statuses.size() - 1), ending);
    QCOMPARE(summary(QFile::decodeName(fromPath)), fromAfter);
    if (toFolder == "separate")
        QCOMPARE(summary(QFile::decodeName(toPath)), toAfter);
    QCOMPARE(summary(m_home.trash() + QStringLiteral("/files")), trashAfter);
    // Nothing outside From, To and the trash changed.
    QCOMPARE(folderContents(QFile::decodeName(base + "/outside")), QStringList({"photo.jpg=photo", "secret.txt=secret"}));
}

QTEST_GUILESS_MAIN(tst_RunAttacks)
#include "tst_runattacks.moc"
