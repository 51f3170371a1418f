#include "platform/wildcard.h"

#include <QTest>

#include <string>

class tst_Wildcard : public QObject {
    Q_OBJECT

private slots:
    void match_data();
    void match();
    void manyStarsStayFast();
};

void tst_Wildcard::match_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("star dot star/plain") << QByteArray("*.*") << QByteArray("photo.jpg") << true;
    QTest::newRow("star dot star/no dot") << QByteArray("*.*") << QByteArray("README") << true;
    QTest::newRow("star dot star/two dots") << QByteArray("*.*") << QByteArray("a.tar.gz") << true;
    QTest::newRow("star dot star/trailing dot") << QByteArray("*.*") << QByteArray("notes.") << true;
    QTest::newRow("stem dot star/bare stem") << QByteArray("photo.*") << QByteArray("photo") << true;
    QTest::newRow("stem dot star/longer stem") << QByteArray("photo.*") << QByteArray("photos") << false;

    QTest::newRow("star dot/no dot") << QByteArray("*.") << QByteArray("Makefile") << true;
    QTest::newRow("star dot/with extension") << QByteArray("*.") << QByteArray("a.jpg") << false;
    QTest::newRow("star dot/trailing dot") << QByteArray("*.") << QByteArray("notes.") << false;

    QTest::newRow("type/upper name") << QByteArray("*.jpg") << QByteArray("a.JPG") << true;
    QTest::newRow("type/upper pattern") << QByteArray("*.JPG") << QByteArray("a.jpg") << true;
    QTest::newRow("type/mixed") << QByteArray("*.JpG") << QByteArray("holiday.jPg") << true;
    QTest::newRow("type/other type") << QByteArray("*.jpg") << QByteArray("a.jpeg") << false;
    QTest::newRow("type/only suffix") << QByteArray("*.jpg") << QByteArray("ajpg") << false;
    QTest::newRow("type/extra suffix") << QByteArray("*.jpg") << QByteArray("a.jpg.bak") << false;
    QTest::newRow("type/last of several dots") << QByteArray("*.gz") << QByteArray("a.tar.gz") << true;
    QTest::newRow("type/bare extension") << QByteArray("*.jpg") << QByteArray(".jpg") << true;
    QTest::newRow("type/name shorter than the type") << QByteArray("*.jpeg") << QByteArray("jpeg") << false;
    QTest::newRow("type/two stars") << QByteArray("**.jpg") << QByteArray("a.JPG") << true;
    QTest::newRow("type/star in the type") << QByteArray("*.j*g") << QByteArray("a.jpeg") << true;
    QTest::newRow("type/letters beyond ASCII before it") << QByteArray("*.jpg") << QByteArray("caf\xc3\xa9.JPG") << true;
    QTest::newRow("type/a broken byte in it") << QByteArray("*.jpg") << QByteArray("a.j\xffg") << false;
    QTest::newRow("type/a letter beyond ASCII in it") << QByteArray("*.\xc3\xa9t\xc3\xa9") << QByteArray("x.\xc3\x89T\xc3\x89") << true;

    QTest::newRow("question/one letter") << QByteArray("a?c") << QByteArray("abc") << true;
    QTest::newRow("question/none") << QByteArray("a?c") << QByteArray("ac") << false;
    QTest::newRow("question/two") << QByteArray("a?c") << QByteArray("abbc") << false;
    QTest::newRow("question/two-byte letter") << QByteArray("a?c") << QByteArray("a\xc3\xa9" "c") << true;
    QTest::newRow("question/four-byte emoji") << QByteArray("?.png") << QByteArray("\xf0\x9f\x98\x80.png") << true;
    QTest::newRow("question/invalid byte") << QByteArray("a?c") << QByteArray("a\xff" "c") << true;

    QTest::newRow("literal/exact") << QByteArray("file.txt") << QByteArray("file.txt") << true;
    QTest::newRow("literal/case") << QByteArray("FILE.TXT") << QByteArray("file.txt") << true;
    QTest::newRow("literal/prefix only") << QByteArray("file") << QByteArray("file.txt") << false;
    QTest::newRow("literal/spaces") << QByteArray("my photo 01.jpg") << QByteArray("My Photo 01.JPG") << true;
    QTest::newRow("literal/empty pattern") << QByteArray("") << QByteArray("a") << false;

    QTest::newRow("star/middle") << QByteArray("IMG_*_x.png") << QByteArray("img_2024_01_x.PNG") << true;
    QTest::newRow("star/needs retry") << QByteArray("*ab") << QByteArray("aab") << true;
    QTest::newRow("star/empty run") << QByteArray("a*b") << QByteArray("ab") << true;
    QTest::newRow("star/alone") << QByteArray("*") << QByteArray("anything.at.all") << true;
    QTest::newRow("star/no match") << QByteArray("a*z") << QByteArray("abc") << false;

    QTest::newRow("non-ascii/latin-1") << QByteArray("\xc3\x89T\xc3\x89.*") << QByteArray("\xc3\xa9t\xc3\xa9.jpg") << true;
    QTest::newRow("non-ascii/latin extended") << QByteArray("\xc5\x81\xc3\x93" "D\xc5\xb9.txt") << QByteArray("\xc5\x82\xc3\xb3" "d\xc5\xba.TXT") << true;
    QTest::newRow("non-ascii/greek") << QByteArray("\xce\xa3*") << QByteArray("\xcf\x83\xce\xb1") << true;
    QTest::newRow("non-ascii/cyrillic") << QByteArray("\xd0\x9f\xd0\xa0\xd0\x98*") << QByteArray("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2") << true;
    QTest::newRow("non-ascii/different letters") << QByteArray("\xc3\xa9") << QByteArray("e") << false;
    QTest::newRow("invalid bytes/match themselves") << QByteArray("*\xfe\xff.jpg") << QByteArray("x\xfe\xff.JPG") << true;
    QTest::newRow("invalid bytes/differ") << QByteArray("\xfe") << QByteArray("\xff") << false;
    QTest::newRow("invalid bytes/not a letter") << QByteArray("\xc3") << QByteArray("\xc3\xa9") << false;
}

void tst_Wildcard::match()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, name);
    QFETCH(bool, expected);
    QCOMPARE(platform::wildcardMatch(pattern.toStdString(), name.toStdString()), expected);

    // A pattern made ready once answers the same, for a name after a longer one too.
    platform::WildcardMatcher matcher({pattern.toStdString()});
    matcher.matchesAny(std::string(300, 'x') + name.toStdString());
    QCOMPARE(matcher.matchesAny(name.toStdString()), expected);
}

// A backtracking matcher takes exponential time here; this one answers at once.
void tst_Wildcard::manyStarsStayFast()
{
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    const std::string name(2000, 'a');
    QCOMPARE(platform::wildcardMatch(pattern, name), false);
    QCOMPARE(platform::wildcardMatch(pattern, name + "b"), true);
}

QTEST_APPLESS_MAIN(tst_Wildcard)
#include "tst_wildcard.moc"
