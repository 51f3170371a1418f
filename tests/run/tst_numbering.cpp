#include "support/photofiles.h"
#include "support/recordinghost.h"
#include "support/runfolders.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "run/fileselection.h"
#include "run/numberingorder.h"
#include "run/photodate.h"
#include "run/reviewsummary.h"
#include "run/rundriver.h"

#include "platform/filesystem.h"

#include <QDateTime>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(NumberingOrder)
Q_DECLARE_METATYPE(ExtensionMode)

namespace {

const QString Arrow = QString::fromUtf8(" → ");
constexpr int StartNext = 0; // the start column's "next"

// A source file from its description: "NAME", then "|exif=2024:05:01 10:00:02" (a JPEG taken
// then), "|sub=5" (its Exif fraction of a second), "|xmp=2024-05-01T10:00:02" (an XMP
// sidecar), "|broken" (a JPEG cut off inside its Exif segment) and "|mtime=2024-05-01
// 10:00:02" (its modification time, UTC; the tests run in UTC). Every file's content is its
// own, so that a copy tells which source it came from.
bool addSource(const QString &folder, const QString &description)
{
    const QStringList parts = description.split(u'|');
    const QString name = parts.first();
    QByteArray exif, sub, xmp, mtime;
    bool broken = false;
    for (const QString &part : parts.mid(1)) {
        const QByteArray value = part.section(u'=', 1).toUtf8();
        if (part.startsWith(QLatin1String("exif=")))
            exif = value;
        else if (part.startsWith(QLatin1String("sub=")))
            sub = value;
        else if (part.startsWith(QLatin1String("xmp=")))
            xmp = value;
        else if (part.startsWith(QLatin1String("mtime=")))
            mtime = value;
        else if (part == QLatin1String("broken"))
            broken = true;
    }
    QByteArray content = name.toUtf8();
    if (!exif.isEmpty())
        content = photofiles::exifJpeg(exif, sub, name.toUtf8());
    else if (!xmp.isEmpty())
        content = photofiles::xmpSidecar(xmp).replace("</rdf:RDF>", "</rdf:RDF><!-- " + name.toUtf8() + " -->");
    else if (broken)
        content = QByteArray("\xff\xd8\xff\xe1\x7f\xff" "Exif\0\0II*\0\x08\0\0\0\xff\xff", 20) + name.toUtf8();
    const QString path = folder + name;
    if (!writeFile(path, content))
        return false;
    // Files made one after another share a modification time, which would order them by
    // name alone: each gets one of its own, or the one the row gives.
    static qint64 next = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    qint64 seconds = ++next;
    if (!mtime.isEmpty())
        seconds = QDateTime::fromString(QString::fromUtf8(mtime), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                      .toUTC()
                      .toSecsSinceEpoch();
    const struct timespec times[2] = {{std::time_t(seconds), 0}, {std::time_t(seconds), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Each copy in the To folder as "new=source", found by its content; what stood there
// before ("old:" content) is left out.
QStringList copiesIn(const RunFolders &folders)
{
    QHash<QByteArray, QString> sourceOf;
    for (const QString &name : QDir(folders.from).entryList(QDir::Files | QDir::Hidden))
        sourceOf.insert(readFile(folders.from + name), name);
    QStringList copies;
    for (const QString &name : QDir(folders.to).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QByteArray content = readFile(folders.to + name);
        if (!content.startsWith("old:"))
            copies << name + u'=' + sourceOf.value(content, QStringLiteral("?"));
    }
    return copies;
}

// The plan's lines as "new=source", with what the order went by left out.
QStringList plannedIn(const QString &details)
{
    QStringList planned;
    for (QString line : details.split(u'\n')) {
        if (line.startsWith(QLatin1String("Numbered ")))
            continue;
        if (const qsizetype key = line.indexOf(QLatin1String(" [")); key >= 0)
            line.truncate(key);
        if (const qsizetype taken = line.indexOf(QLatin1String(" (taken: ")); taken >= 0)
            line.truncate(taken);
        const qsizetype arrow = line.indexOf(Arrow);
        if (arrow >= 0)
            planned << line.mid(arrow + Arrow.size()) + u'=' + line.left(arrow);
    }
    planned.sort();
    return planned;
}

} // namespace

class tst_Numbering : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void naturalOrder_data();
    void naturalOrder();
    void numberedRun_data();
    void numberedRun();
    void photoDates_data();
    void photoDates();
    void damagedCopiesOfAPhotoAreRead();
    void highestNumberUnderThePrefix_data();
    void highestNumberUnderThePrefix();
    void reviewNamesEachChoiceThatIsNotItsDefault_data();
    void reviewNamesEachChoiceThatIsNotItsDefault();
    void detailsShowTheOrderUsed();

private:
    TestHome m_home;
    std::unique_ptr<platform::FileSystem> m_native;
};

void tst_Numbering::initTestCase()
{
    QVERIFY(m_home.enter());
    // Photos' dates are their camera's clock; modification times join them by the local
    // clock, which is UTC here.
    qputenv("TZ", "UTC");
    tzset();
    m_native = platform::makeNativeFileSystem();
}

void tst_Numbering::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names"); // in name order, as listed
    QTest::addColumn<QStringList>("natural");

    QTest::newRow("numbers by value") << QStringList{"IMG_1.jpg", "IMG_10.jpg", "IMG_2.jpg"}
                                      << QStringList{"IMG_1.jpg", "IMG_2.jpg", "IMG_10.jpg"};
    QTest::newRow("several runs of digits") << QStringList{"a1b10", "a1b2", "a10b1", "a2b1"}
                                            << QStringList{"a1b2", "a1b10", "a2b1", "a10b1"};
    QTest::newRow("case ignored") << QStringList{"b2.txt", "B10.txt", "a3.TXT"}
                                  << QStringList{"a3.TXT", "b2.txt", "B10.txt"};
    // Equal by value and letters: the listing's order, whatever order they came in.
    QTest::newRow("ties/case variants") << QStringList{"File1", "file1", "FILE1"}
                                        << QStringList{"FILE1", "File1", "file1"};
    QTest::newRow("ties/leading zeros") << QStringList{"x002", "x02", "x2"} << QStringList{"x002", "x02", "x2"};
    QTest::newRow("numbers longer than any integer")
        << QStringList{"n100000000000000000000", "n99999999999999999999", "n9"}
        << QStringList{"n9", "n99999999999999999999", "n100000000000000000000"};
    QTest::newRow("digits before letters, as by name") << QStringList{"a1", "ab", "a"}
                                                       << QStringList{"a", "a1", "ab"};
}

void tst_Numbering::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, natural);
    RenameOptions options;
    options.order = NumberingOrder::Natural;
    // Given in the listing's order and reversed: the same order comes out.
    for (bool reversed : {false, true}) {
        std::vector<std::string> listed;
        for (const QString &name : names)
            listed.push_back(name.toStdString());
        if (reversed)
            std::reverse(listed.begin(), listed.end());
        sortListing(listed);
        orderListing(std::string(), options, listed);
        QStringList ordered;
        for (const std::string &name : listed)
            ordered << QString::fromStdString(name);
        QCOMPARE(ordered, natural);
    }
}

// Whole runs by every choice: the copies are numbered as the row says, and the plan shown
// at the review named the same copies.
void tst_Numbering::numberedRun_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("existing"); // in the To folder before the run
    QTest::addColumn<NumberingOrder>("order");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<ExtensionMode>("mode");
    QTest::addColumn<QStringList>("copies");

    const auto M = ExtensionMode::Maintain;
    QTest::newRow("name/as always: 10 before 2")
        << QStringList{"IMG_2.jpg", "IMG_10.jpg", "img_1.jpg"} << QStringList{} << NumberingOrder::Name << 1 << false
        << "" << M << QStringList{"01.jpg=img_1.jpg", "02.jpg=IMG_10.jpg", "03.jpg=IMG_2.jpg"};
    QTest::newRow("natural/2 before 10")
        << QStringList{"IMG_2.jpg", "IMG_10.jpg", "img_1.jpg"} << QStringList{} << NumberingOrder::Natural << 1
        << false << "" << M << QStringList{"01.jpg=img_1.jpg", "02.jpg=IMG_2.jpg", "03.jpg=IMG_10.jpg"};

    // Two cameras, their names interleaving otherwise: by the moment each photo was taken.
    const QStringList cameras{"DSC_0001.JPG|exif=2024:05:01 10:00:04", "DSC_0002.JPG|exif=2024:05:01 10:00:01",
                              "IMG_0001.JPG|exif=2024:05:01 10:00:03", "IMG_0002.JPG|exif=2024:05:01 10:00:02"};
    QTest::newRow("taken/two cameras")
        << cameras << QStringList{} << NumberingOrder::Taken << 1 << false << "" << M
        << QStringList{"01.jpg=DSC_0002.JPG", "02.jpg=IMG_0002.JPG", "03.jpg=IMG_0001.JPG", "04.jpg=DSC_0001.JPG"};
    QTest::newRow("taken/no date: by modification time, broken metadata too")
        << QStringList{"a.jpg|exif=2024:05:01 10:00:05", "b.txt|mtime=2024-05-01 10:00:03",
                       "c.jpg|broken|mtime=2024-05-01 10:00:07", "d.jpg|exif=2024:05:01 10:00:01"}
        << QStringList{} << NumberingOrder::Taken << 1 << false << "" << M
        << QStringList{"01.jpg=d.jpg", "02.txt=b.txt", "03.jpg=a.jpg", "04.jpg=c.jpg"};
    QTest::newRow("taken/an XMP sidecar's date")
        << QStringList{"a.xmp|xmp=2024-05-01T10:00:09", "b.jpg|exif=2024:05:01 10:00:05",
                       "c.xmp|xmp=2024-05-01T10:00:02+02:00"}
        << QStringList{} << NumberingOrder::Taken << 1 << false << "" << M
        << QStringList{"01.xmp=c.xmp", "02.jpg=b.jpg", "03.xmp=a.xmp"};
    QTest::newRow("taken/fractions of a second")
        << QStringList{"a.jpg|exif=2024:05:01 10:00:05|sub=5", "b.jpg|exif=2024:05:01 10:00:05|sub=25"}
        << QStringList{} << NumberingOrder::Taken << 1 << false << "" << M
        << QStringList{"01.jpg=b.jpg", "02.jpg=a.jpg"};
    QTest::newRow("taken/ties by name, case variants in a fixed order")
        << QStringList{"b.jpg|exif=2024:05:01 10:00:05", "B.JPG|exif=2024:05:01 10:00:05",
                       "a.jpg|exif=2024:05:01 10:00:05"}
        << QStringList{} << NumberingOrder::Taken << 1 << false << "" << M
        << QStringList{"01.jpg=a.jpg", "02.jpg=B.JPG", "03.jpg=b.jpg"};
    QTest::newRow("modified/metadata left aside")
        << QStringList{"a.jpg|exif=2024:05:01 10:00:01|mtime=2024-05-02 09:00:00",
                       "b.jpg|exif=2024:05:01 10:00:02|mtime=2024-05-02 08:00:00", "c.txt|mtime=2024-05-02 08:30:00"}
        << QStringList{} << NumberingOrder::Modified << 1 << false << "" << M
        << QStringList{"01.jpg=b.jpg", "02.txt=c.txt", "03.jpg=a.jpg"};

    QTest::newRow("start/at a number") << QStringList{"a.jpg", "b.jpg"} << QStringList{} << NumberingOrder::Name
                                       << 7 << false << "" << M << QStringList{"07.jpg=a.jpg", "08.jpg=b.jpg"};
    QTest::newRow("start/taken numbers still skipped")
        << QStringList{"a.jpg", "b.jpg"} << QStringList{"07.jpg", "09.jpg"} << NumberingOrder::Name << 7 << false
        << "" << M << QStringList{"08.jpg=a.jpg", "10.jpg=b.jpg"};
    QTest::newRow("start/next after the highest under the prefix")
        << QStringList{"a.jpg", "b.cr2"}
        << QStringList{"Trip 03.jpg", "Trip 12.CR2", "Trip 40b.jpg", "Other 90.jpg", "Trip 7", "Trip x.jpg"}
        << NumberingOrder::Name << StartNext << false << "Trip " << M
        << QStringList{"Trip 13.jpg=a.jpg", "Trip 14.cr2=b.cr2"};
    QTest::newRow("start/next in an empty To folder")
        << QStringList{"a.jpg"} << QStringList{} << NumberingOrder::Name << StartNext << false << "" << M
        << QStringList{"01.jpg=a.jpg"};

    QTest::newRow("pairs/raw, JPEG and sidecar share a number, missing members too")
        << QStringList{"IMG_0001.CR2", "IMG_0001.JPG", "img_0001.xmp", "IMG_0002.JPG", "IMG_0003.CR2",
                       "IMG_0003.xmp"}
        << QStringList{} << NumberingOrder::Name << 1 << true << "" << M
        << QStringList{"01.cr2=IMG_0001.CR2", "01.jpg=IMG_0001.JPG", "01.xmp=img_0001.xmp", "02.jpg=IMG_0002.JPG",
                       "03.cr2=IMG_0003.CR2", "03.xmp=IMG_0003.xmp"};
    QTest::newRow("pairs/a number any member's name takes is skipped")
        << QStringList{"IMG_1.JPG", "IMG_2.JPG", "IMG_2.xmp"} << QStringList{"02.xmp"} << NumberingOrder::Name << 1
        << true << "" << M << QStringList{"01.jpg=IMG_1.JPG", "03.jpg=IMG_2.JPG", "03.xmp=IMG_2.xmp"};
    QTest::newRow("pairs/one new name for two members: a number each")
        << QStringList{"IMG_1.JPG", "IMG_1.jpg", "IMG_1.xmp"} << QStringList{} << NumberingOrder::Name << 1 << true
        << "" << M << QStringList{"01.jpg=IMG_1.JPG", "01.xmp=IMG_1.xmp", "02.jpg=IMG_1.jpg"};
    // 120 files, 60 numbers: two digits, as for 60 files.
    QStringList pairSources, pairCopies;
    for (int i = 1; i <= 60; ++i) {
        const QString base = QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        pairSources << base + QStringLiteral(".CR2") << base + QStringLiteral(".JPG");
        pairCopies << number + QStringLiteral(".cr2=") + base + QStringLiteral(".CR2")
                   << number + QStringLiteral(".jpg=") + base + QStringLiteral(".JPG");
    }
    QTest::newRow("pairs/the width counts numbers, not files")
        << pairSources << QStringList{} << NumberingOrder::Name << 1 << true << "" << M << pairCopies;
    QTest::newRow("pairs/extensions removed: a number each")
        << QStringList{"IMG_1.CR2", "IMG_1.JPG"} << QStringList{} << NumberingOrder::Name << 1 << true << ""
        << ExtensionMode::Remove << QStringList{"01=IMG_1.CR2", "02=IMG_1.JPG"};
    QTest::newRow("pairs/placed by their first photo taken")
        << QStringList{"DSC_1.JPG|exif=2024:05:01 10:00:03", "IMG_1.CR2|mtime=2024-05-09 00:00:00",
                       "IMG_1.JPG|exif=2024:05:01 10:00:01", "IMG_2.JPG|exif=2024:05:01 10:00:02"}
        << QStringList{} << NumberingOrder::Taken << 1 << true << "" << M
        << QStringList{"01.cr2=IMG_1.CR2", "01.jpg=IMG_1.JPG", "02.jpg=IMG_2.JPG", "03.jpg=DSC_1.JPG"};
    QTest::newRow("pairs/taken order, start next, all together")
        << QStringList{"IMG_5.CR2|exif=2024:05:01 10:00:01", "IMG_5.JPG|exif=2024:05:01 10:00:01",
                       "DSC_9.JPG|exif=2024:05:01 09:00:00"}
        << QStringList{"Card 41.jpg"} << NumberingOrder::Taken << StartNext << true << "Card " << M
        << QStringList{"Card 42.jpg=DSC_9.JPG", "Card 43.cr2=IMG_5.CR2", "Card 43.jpg=IMG_5.JPG"};
}

void tst_Numbering::numberedRun()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, existing);
    QFETCH(NumberingOrder, order);
    QFETCH(int, start);
    QFETCH(bool, pairs);
    QFETCH(QString, prefix);
    QFETCH(ExtensionMode, mode);
    QFETCH(QStringList, copies);

    RunFolders folders;
    QVERIFY(folders.root.isValid());
    for (const QString &source : sources)
        QVERIFY(addSource(folders.from, source));
    for (const QString &name : existing)
        QVERIFY(writeFile(folders.to + name, "old:" + name.toUtf8()));

    RenameOptions options = folders.options();
    options.order = order;
    options.startAfterHighest = start == StartNext;
    options.startNumber = start == StartNext ? 1 : start;
    options.keepPairs = pairs;
    options.filePrefix = prefix;
    options.extensionMode = mode;
    options.extensionDescription = extensionDescriptionFor(mode, QString());
    RecordingHost host(options);
    RunDriver driver(host, *m_native);
    RunState state;
    const RunResult result = driver.run(options, state);

    QCOMPARE(result.outcome, RunOutcome::Done);
    QCOMPARE(copiesIn(folders), copies);
    QVERIFY(!host.messages.isEmpty());
    QCOMPARE(plannedIn(host.messages.first().detailedText), copies);
}

void tst_Numbering::photoDates_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("taken"); // empty: none

    using photofiles::exifJpeg;
    QTest::newRow("exif") << exifJpeg("2024:05:01 10:00:02") << "2024-05-01 10:00:02";
    QTest::newRow("exif/zero date") << exifJpeg("0000:00:00 00:00:00") << "";
    QTest::newRow("exif/blank date") << exifJpeg("    :  :     :  :  ") << "";
    QTest::newRow("exif/impossible month") << exifJpeg("2024:13:01 10:00:02") << "";
    QTest::newRow("exif/year past what the order can hold") << exifJpeg("9999:12:31 23:59:59") << "";
    QTest::newRow("xmp/zone left out") << photofiles::xmpSidecar("2024-05-01T10:00:02-07:00") << "2024-05-01 10:00:02";
    QTest::newRow("no picture") << QByteArray("just some text\n") << "";
    QTest::newRow("empty") << QByteArray() << "";

    // Damaged and hostile files: no date, no crash, no hang.
    const QByteArray whole = exifJpeg("2024:05:01 10:00:02");
    QTest::newRow("hostile/cut inside its Exif") << whole.left(40) << "";
    QByteArray longSegment = whole;
    longSegment[4] = char(0xff);
    longSegment[5] = char(0xff);
    QTest::newRow("hostile/segment longer than the file") << longSegment << "";
    QByteArray loop = whole;
    // IFD0's next-IFD pointer leads back to IFD0.
    const qsizetype tiff = loop.indexOf("II*") ;
    loop[tiff + 8 + 2 + 12] = 8;
    QTest::newRow("hostile/IFDs in a loop") << loop << "2024-05-01 10:00:02";
    QByteArray countPastEnd = whole;
    countPastEnd[tiff + 8] = char(0xff);
    countPastEnd[tiff + 9] = char(0xff);
    QTest::newRow("hostile/entry count past the end") << countPastEnd << "";
    QByteArray noise(8192, '\0');
    quint32 seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    QTest::newRow("hostile/noise after a JPEG start") << QByteArray("\xff\xd8\xff\xe1", 4) + noise << "";
    QByteArray boxes("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic" "\xff\xff\xff\xff" "meta\0\0\0\0"
                     "\0\0\0\x01" "iloc\xff\xff\xff\xff\xff\xff\xff\xff",
                     48);
    QTest::newRow("hostile/HEIF boxes larger than the file") << boxes + noise.left(256) << "";
    QTest::newRow("hostile/noise after a TIFF start") << QByteArray("II*\0\x08\0\0\0", 8) + noise << "";
}

void tst_Numbering::photoDates()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, taken);
    const std::optional<std::int64_t> date =
        photoTakenIn(reinterpret_cast<const unsigned char *>(head.constData()), std::size_t(head.size()));
    QCOMPARE(date ? QString::fromStdString(wallTimeText(*date)) : QString(), taken);

    // The same from a file, and a date from a file whose head is followed by a large rest
    // that is not read.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("photo"));
    QVERIFY(writeFile(path, head));
    const std::optional<std::int64_t> fromFile = photoTakenAt(QFile::encodeName(path).toStdString());
    QCOMPARE(fromFile ? QString::fromStdString(wallTimeText(*fromFile)) : QString(), taken);
    if (taken.isEmpty())
        return;
    QVERIFY(::truncate(QFile::encodeName(path).constData(), 1LL << 30) == 0);
    const std::optional<std::int64_t> fromLarge = photoTakenAt(QFile::encodeName(path).toStdString());
    QCOMPARE(fromLarge ? QString::fromStdString(wallTimeText(*fromLarge)) : QString(), taken);
}

// Thousands of photos damaged byte by byte, seeded: each is read to a date or none, none
// crashes the reader or keeps it reading (a hang would end the test at its time limit).
void tst_Numbering::damagedCopiesOfAPhotoAreRead()
{
    const QByteArray whole =
        photofiles::exifJpeg("2024:05:01 10:00:02", "5", QByteArray("\xff\xfe\0\x10trailing bytes", 18));
    quint32 seed = 2024;
    const auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int dated = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray damaged = whole;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const int at = int(random() % quint32(damaged.size()));
            switch (random() % 3) {
            case 0: damaged[at] = char(random()); break;
            case 1: damaged.remove(at, 1 + int(random() % 8)); break;
            default: damaged.insert(at, QByteArray(1 + int(random() % 8), char(random()))); break;
            }
        }
        if (photoTakenIn(reinterpret_cast<const unsigned char *>(damaged.constData()), std::size_t(damaged.size())))
            ++dated;
    }
    // Most damage falls outside the date, which is then still read.
    QVERIFY(dated > 0);
}

void tst_Numbering::highestNumberUnderThePrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("highest");

    QTest::newRow("digits only") << "" << QStringList{"01.jpg", "09", "10.tar.gz", "7x.jpg", "a1.jpg"} << 10;
    QTest::newRow("prefix with its space")
        << "Trip " << QStringList{"Trip 05.jpg", "Trip5.jpg", "trip 80.jpg", "Trip 070"} << 70;
    QTest::newRow("leading spaces of the prefix dropped") << "  Trip " << QStringList{"Trip 3.jpg"} << 3;
    QTest::newRow("past the largest number: left out")
        << "" << QStringList{"2147483647.jpg", "99999999999.jpg", "0000000000000000012.jpg"} << 2147483647;
    QTest::newRow("none") << "Trip " << QStringList{"Trip .jpg", "Other 1.jpg"} << 0;
}

void tst_Numbering::highestNumberUnderThePrefix()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, files);
    QFETCH(int, highest);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &name : files)
        QVERIFY(writeFile(folder.filePath(name), "x"));
    QCOMPARE(highestNumberIn(*m_native, QFile::encodeName(folder.path() + u'/').toStdString(), prefix), highest);
}

void tst_Numbering::reviewNamesEachChoiceThatIsNotItsDefault_data()
{
    QTest::addColumn<NumberingOrder>("order");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<QStringList>("lines"); // below the zeros line

    QTest::newRow("defaults") << NumberingOrder::Name << 1 << false << QStringList{};
    QTest::newRow("natural") << NumberingOrder::Natural << 1 << false
                             << QStringList{"The files will be numbered by name, numbers in names by their value (2 "
                                            "before 10)."};
    QTest::newRow("modified") << NumberingOrder::Modified << 1 << false
                              << QStringList{"The files will be numbered by the time each file was last modified."};
    QTest::newRow("start at a number") << NumberingOrder::Name << 100 << false
                                       << QStringList{"Numbering will start at 100."};
    QTest::newRow("every choice")
        << NumberingOrder::Taken << StartNext << true
        << QStringList{"The files will be numbered by the date each photo was taken (a file without one by the time it "
                       "was last modified).",
                       "Numbering will start after the highest number already in the target folder.",
                       "Files that share a base name (IMG_0001.CR2, IMG_0001.JPG) will share one number."};
}

void tst_Numbering::reviewNamesEachChoiceThatIsNotItsDefault()
{
    QFETCH(NumberingOrder, order);
    QFETCH(int, start);
    QFETCH(bool, pairs);
    QFETCH(QStringList, lines);
    RenameOptions options;
    options.order = order;
    options.startAfterHighest = start == StartNext;
    options.startNumber = start == StartNext ? 1 : start;
    options.keepPairs = pairs;
    const QStringList prompt = reviewPrompt(options, RunState()).split(QStringLiteral("\r\n"));
    const qsizetype zeros = prompt.indexOf(QStringLiteral(
        "The number of zeros in the generated names will be limited to reflect the current number of files being "
        "renamed."));
    QCOMPARE(zeros, 16);
    QCOMPARE(prompt.mid(zeros + 1), lines);
}

void tst_Numbering::detailsShowTheOrderUsed()
{
    RunFolders folders;
    QVERIFY(folders.root.isValid());
    QVERIFY(addSource(folders.from, QStringLiteral("a.jpg|exif=2024:05:01 10:00:05")));
    QVERIFY(addSource(folders.from, QStringLiteral("b.txt|mtime=2024-05-01 10:00:03")));
    RenameOptions options = folders.options();
    options.order = NumberingOrder::Taken;
    RecordingHost host(options);
    host.answers = {MessageButton::Cancel};
    RunDriver driver(host, *m_native);
    RunState state;
    driver.run(options, state);
    QVERIFY(!host.messages.isEmpty());
    QCOMPARE(host.messages.first().detailedText,
             QString::fromUtf8("Numbered by the date each photo was taken (a file without one by the time it was last "
                               "modified):\n"
                               "b.txt → 01.txt [modified 2024-05-01 10:00:03, no date taken]\n"
                               "a.jpg → 02.jpg [taken 2024-05-01 10:00:05]"));
}

QTEST_GUILESS_MAIN(tst_Numbering)
#include "tst_numbering.moc"
