#include "support/faultfilesystem.h"
#include "support/recordinghost.h"
#include "support/testfiles.h"

#include "platform/filesystem.h"
#include "run/fileselection.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>
#include <set>

#include <fcntl.h>
#include <unistd.h>

class tst_FileSelection : public QObject {
    Q_OBJECT
private slots:
    void filterDecision_data();
    void filterDecision();
    void cleaning_data();
    void cleaning();
    void pattern_data();
    void pattern();
    void listing_data();
    void listing();
    void unreadableFolder();
    void limit_data();
    void limit();
    void sortOrder_data();
    void sortOrder();
    void sortOrderOfManyNames_data();
    void sortOrderOfManyNames();
};

namespace {

// The listing's order as QString's comparison states it, names decoded from UTF-8 and ties
// broken by bytes: the reference that any quicker way to sort must keep to, name for name.
bool unicodeOrder(const std::string &a, const std::string &b)
{
    const int order = QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

std::vector<std::string> bytesOf(const QByteArrayList &names)
{
    std::vector<std::string> bytes;
    for (const QByteArray &name : names)
        bytes.push_back(name.toStdString());
    return bytes;
}

} // namespace

void tst_FileSelection::filterDecision_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("applies");
    QTest::newRow("ticked/two letters") << true << "js" << true;
    QTest::newRow("ticked/one letter") << true << "c" << false;
    QTest::newRow("ticked/one letter in spaces") << true << "  c  " << false;
    QTest::newRow("ticked/empty") << true << "" << false;
    QTest::newRow("not ticked") << false << "jpg" << false;
}

void tst_FileSelection::filterDecision()
{
    QFETCH(bool, checked);
    QFETCH(QString, text);
    QFETCH(bool, applies);
    QCOMPARE(filterApplies(checked, text), applies);
}

void tst_FileSelection::cleaning_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<bool>("cleaned");
    QTest::newRow("spaces, dots and one trailing comma") << ".JPG , bmp," << QStringList{".JPG,bmp,", "JPG,bmp,", "JPG,bmp"}
                                                          << true;
    QTest::newRow("only one trailing comma removed") << "jpg,," << QStringList{"jpg,,", "jpg,,", "jpg,"} << true;
    QTest::newRow("already clean") << "jpg" << QStringList{"jpg", "jpg"} << true;
    QTest::newRow("nothing left") << ". . ." << QStringList{"...", ""} << false;
}

void tst_FileSelection::cleaning()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, writes);
    QFETCH(bool, cleaned);

    QStringList shown;
    const std::optional<QString> result =
        cleanFilterText(typed, [&](const QString &text) { shown << text; });

    QCOMPARE(shown, writes);
    QCOMPARE(result.has_value(), cleaned);
    if (cleaned)
        QCOMPARE(*result, writes.last());
}

void tst_FileSelection::pattern_data()
{
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("filePattern");
    QTest::addColumn<QString>("listPattern");
    QTest::newRow("one type") << "jpg" << "jpg" << "*.jpg";
    QTest::newRow("two types") << "bmp,jpg" << "*.bmp;*.jpg" << "*.bmp;*.jpg";
    QTest::newRow("case kept") << "JPG,bmp" << "*.JPG;*.bmp" << "*.JPG;*.bmp";
    QTest::newRow("empty piece kept") << "jpg,,bmp" << "*.jpg;*.;*.bmp" << "*.jpg;*.;*.bmp";
    QTest::newRow("five types") << "bmp,jpg,htm,html,gif" << "*.bmp;*.jpg;*.htm;*.html;*.gif"
                                << "*.bmp;*.jpg;*.htm;*.html;*.gif";
}

void tst_FileSelection::pattern()
{
    QFETCH(QString, filterText);
    QFETCH(QString, filePattern);
    QFETCH(QString, listPattern);
    const FilePatterns patterns = buildFilePattern(filterText);
    QCOMPARE(patterns.filePattern, filePattern);
    QCOMPARE(patterns.listPattern, listPattern);
}

void tst_FileSelection::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("listPattern");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("order/without regard to case") << QStringList{"b.txt", "A.txt", "c.txt"} << "*.*"
                                                  << QStringList{"A.txt", "b.txt", "c.txt"};
    QTest::newRow("order/text not numeric") << QStringList{"file2", "file10", "file1"} << "*.*"
                                            << QStringList{"file1", "file10", "file2"};
#ifndef Q_OS_WIN // whose names ignore case: a.txt and A.txt are one file there
    QTest::newRow("order/case ties by bytes") << QStringList{"a.txt", "B.txt", "A.txt"} << "*.*"
                                              << QStringList{"A.txt", "a.txt", "B.txt"};
#endif
    QTest::newRow("pattern/types in any case") << QStringList{"x.JPG", "y.jpg", "z.bmp", "w.png", "README"}
                                               << "*.JPG;*.bmp" << QStringList{"x.JPG", "y.jpg", "z.bmp"};
    QTest::newRow("pattern/empty piece lists names without a dot")
        << QStringList{"a.jpg", "README", "b.png"} << "*.jpg;*.;*.bmp" << QStringList{"a.jpg", "README"};
    QTest::newRow("pattern/every name") << QStringList{"README", "a.b.c"} << "*.*" << QStringList{"a.b.c", "README"};
    QTest::newRow("hidden files never listed") << QStringList{".hidden.jpg", "shown.jpg"} << "*.*"
                                               << QStringList{"shown.jpg"};
}

void tst_FileSelection::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QString, listPattern);
    QFETCH(QStringList, listed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : files)
        QVERIFY(writeFile(dir.filePath(name), name.toUtf8()));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));

    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    std::vector<std::string> names;
    QVERIFY(listFolder(*fileSystem, dir.path().toStdString() + '/', listPattern, names));
    QStringList got;
    for (const std::string &name : names)
        got << QString::fromStdString(name);
    QCOMPARE(got, listed);
}

void tst_FileSelection::unreadableFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    std::vector<std::string> names{"left over"};
    QVERIFY(!listFolder(*fileSystem, dir.filePath(QStringLiteral("missing/")).toStdString(), QStringLiteral("*.*"), names));
    QVERIFY(names.empty());
}

void tst_FileSelection::limit_data()
{
    QTest::addColumn<int>("jpgs");
    QTest::addColumn<int>("pngs");
    QTest::addColumn<QString>("listPattern");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("handedOver"); // files the listing read before it stopped
    QTest::newRow("9,999: all, in order") << 9999 << 0 << "*.*" << 9999 << 9999;
    QTest::newRow("10,000: all") << 10000 << 0 << "*.*" << 10000 << 10000;
    QTest::newRow("12,000: stops at the 10,000th") << 12000 << 0 << "*.*" << 10000 << 10000;
    QTest::newRow("other types do not count") << 9999 << 600 << "*.jpg" << 9999 << 10599;
    QTest::newRow("other types read until the 10,000th match") << 10300 << 600 << "*.jpg" << 10000 << -1;
}

// A huge folder is refused by the count alone: its listing reads no further than the first
// name past the limit, and only what can be run is sorted.
void tst_FileSelection::limit()
{
    QFETCH(int, jpgs);
    QFETCH(int, pngs);
    QFETCH(QString, listPattern);
    QFETCH(int, listed);
    QFETCH(int, handedOver);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto make = [&](const QString &name) {
        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    };
    // Descending numbers, so that the order read from disk is no accidental name order.
    for (int i = jpgs; i > 0; --i)
        QVERIFY(make(QStringLiteral("f%1.jpg").arg(i)));
    for (int i = 0; i < pngs; ++i)
        QVERIFY(make(QStringLiteral("g%1.png").arg(i)));

    const std::unique_ptr<platform::FileSystem> native = platform::makeNativeFileSystem();
    FaultFileSystem fileSystem(*native);
    std::vector<std::string> names;
    QVERIFY(listFolder(fileSystem, dir.path().toStdString() + '/', listPattern, names));
    QCOMPARE(int(names.size()), listed);
    QCOMPARE(fileSystem.listings, 1);
    if (handedOver >= 0)
        QCOMPARE(fileSystem.filesListed, handedOver);
    else
        QVERIFY(fileSystem.filesListed >= listed && fileSystem.filesListed < jpgs + pngs);
    for (const std::string &name : names)
        QVERIFY(name.ends_with(".jpg"));
    if (listed <= MaxFilesPerRun) {
        std::vector<std::string> sorted = names;
        sortListing(sorted);
        QVERIFY(names == sorted);
    }
}

void tst_FileSelection::sortOrder_data()
{
    QTest::addColumn<QByteArrayList>("ordered");
    QTest::newRow("ascii/signs between the capitals and the small letters")
        << QByteArrayList{"1.jpg", "[x].jpg", "_a.jpg", "a.jpg", "B.jpg"};
    QTest::newRow("ascii/names that differ only in case, by bytes") << QByteArrayList{"ABC", "ABc", "AbC", "abc"};
    QTest::newRow("ascii/a shorter name first") << QByteArrayList{"a", "A.jpg", "a.JPG", "a.jpg", "ab"};
    QTest::newRow("ascii/alike past the first eight or twelve bytes")
        << QByteArrayList{"Holiday by the sea 01.jpg", "holiday by the sea 01.jpg", "Holiday by the sea 1.jpg",
                          "IMG_0001.jpg", "img_0001.JPG", "IMG_00010.jpg", "IMG_0002.jpg", "img_0002.jpg.bak"};
    QTest::newRow("non-ascii/accented letters after the plain ones")
        << QByteArrayList{"e.jpg", "f.jpg", "Z.jpg", "\xc3\x89.jpg", "\xc3\xa9.jpg"};
    QTest::newRow("non-ascii/after an equal ascii start")
        << QByteArrayList{"Zebra", "zz", "\xc3\x84rger", "\xc3\xa4rger"};
    QTest::newRow("non-ascii/letters whose case pair is ascii")
        << QByteArrayList{"k1", "\xe2\x84\xaa" "2", "K3", "s1", "\xc5\xbf" "2", "S3"};
    QTest::newRow("non-utf-8/broken bytes read as one replacement character")
        << QByteArrayList{"A\xff", "a\xc3", "a\xef\xbf\xbd", "a\xfe", "a\xff", "b"};
    QTest::newRow("outside the basic plane/by UTF-16 units")
        << QByteArrayList{"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", "\xf0\x9f\x98\x80", "\xef\xbc\xa1",
                          "\xef\xbd\x81"};
}

// The names come in reversed and turned about, and leave in the order the table gives,
// which is also the reference comparison's, pair by pair.
void tst_FileSelection::sortOrder()
{
    QFETCH(QByteArrayList, ordered);
    const std::vector<std::string> expected = bytesOf(ordered);
    for (std::size_t i = 0; i + 1 < expected.size(); ++i)
        QVERIFY2(unicodeOrder(expected[i], expected[i + 1]), expected[i].c_str());

    for (std::size_t turn = 0; turn < expected.size(); ++turn) {
        std::vector<std::string> names(expected.rbegin(), expected.rend());
        std::rotate(names.begin(), names.begin() + std::ptrdiff_t(turn), names.end());
        sortListing(names);
        QCOMPARE(names, expected);
    }
}

void tst_FileSelection::sortOrderOfManyNames_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::newRow("ascii") << QByteArrayList{"a", "A", "b", "B", "z", "Z", "_", "[", "1", ".", " ", "~", "jpg", "JPG"};
    QTest::newRow("ascii with letters of other scripts, broken bytes and emoji")
        << QByteArrayList{"a",  "A",  "s",  "S",  "k",  "K",  "_",  ".", "1",
                          "\xc3\xa9", "\xc3\x89", "\xc3\x9f", "\xc5\xbf", "\xe2\x84\xaa", "\xcf\x83", "\xcf\x82",
                          "\xce\xa3", "\xc4\xb0", "\xc4\xb1", "\xff", "\xc3", "\xef\xbf\xbd", "\xf0\x9f\x98\x80",
                          "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", "\xef\xbc\xa1", "\xef\xbd\x81"};
}

// Thousands of names made of the pieces, in the reference comparison's order, whichever of
// them are ASCII.
void tst_FileSelection::sortOrderOfManyNames()
{
    QFETCH(QByteArrayList, pieces);
    QRandomGenerator random(20261226);
    std::set<std::string> unique;
    while (unique.size() < 3000) {
        std::string name;
        for (int n = random.bounded(1, 9); n > 0; --n)
            name += pieces[random.bounded(int(pieces.size()))].toStdString();
        unique.insert(name);
    }
    std::vector<std::string> names(unique.begin(), unique.end());
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), unicodeOrder);

    sortListing(names);
    QCOMPARE(names, expected);
}

QTEST_APPLESS_MAIN(tst_FileSelection)
#include "tst_fileselection.moc"
