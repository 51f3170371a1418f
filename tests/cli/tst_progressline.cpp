#include "cli/terminalhost.h"

#include <QTest>

#include <optional>

class tst_ProgressLine : public QObject {
    Q_OBJECT
private slots:
    void line_data();
    void line();
    void secondsLeft_data();
    void secondsLeft();
    void timeLeftText_data();
    void timeLeftText();
};

using OptionalSeconds = std::optional<qint64>;
Q_DECLARE_METATYPE(OptionalSeconds)

void tst_ProgressLine::line_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("listedName");
    QTest::addColumn<OptionalSeconds>("secondsLeft");
    QTest::addColumn<QString>("line");
    const OptionalSeconds unknown;
    QTest::newRow("first file") << 1 << 4 << 80 << "a.jpg" << unknown
                                << QString::fromUtf8("[#####...............] 25% 1/4 a.jpg → Trip 01.jpg");
    QTest::newRow("half way") << 2 << 4 << 80 << "a.jpg" << unknown
                              << QString::fromUtf8("[##########..........] 50% 2/4 a.jpg → Trip 01.jpg");
    QTest::newRow("last file") << 4 << 4 << 80 << "a.jpg" << unknown
                               << QString::fromUtf8("[####################] 100% 4/4 a.jpg → Trip 01.jpg");
    // Counts read as at the ending, grouped; 100% only once every file is done.
    QTest::newRow("bar and share round down")
        << 9998 << 9999 << 80 << "a.jpg" << unknown
        << QString::fromUtf8("[###################.] 99% 9,998/9,999 a.jpg → Trip 01.jpg");
    QTest::newRow("time left") << 1200 << 9999 << 80 << "a.jpg" << OptionalSeconds(190)
                               << QString::fromUtf8("[##..................] 12% 1,200/9,999 (3 min 10 s left) a.jpg "
                                                    "→ Trip 01.jpg");
    // One column stays free, so that the terminal never wraps the line it redraws.
    QTest::newRow("cut to a narrow terminal") << 2 << 4 << 30 << "a.jpg" << unknown
                                              << QString::fromUtf8("[##########..........] 50% 2…");
    // A name never moves the cursor of the line it is drawn in.
    QTest::newRow("control bytes quoted")
        << 1 << 4 << 80 << "\x1b[2Ja\rb.jpg" << unknown
        << QString::fromUtf8("[#####...............] 25% 1/4 $'\\033[2Ja\\rb.jpg' → Trip 01.jpg");
}

void tst_ProgressLine::line()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, width);
    QFETCH(QString, listedName);
    QFETCH(OptionalSeconds, secondsLeft);
    QFETCH(QString, line);
    QCOMPARE(::progressLine(done, total, listedName, QStringLiteral("Trip 01.jpg"), width, secondsLeft), line);
}

void tst_ProgressLine::secondsLeft_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<OptionalSeconds>("left");
    // Too early to tell: the first file can be a slow one, and a short run needs no estimate.
    QTest::newRow("nothing done yet") << 0 << 100 << qint64(60000) << OptionalSeconds();
    QTest::newRow("under two seconds") << 50 << 100 << qint64(1999) << OptionalSeconds();
    QTest::newRow("every file done") << 100 << 100 << qint64(60000) << OptionalSeconds();
    QTest::newRow("half way") << 50 << 100 << qint64(2000) << OptionalSeconds(2);
    QTest::newRow("a tenth") << 1000 << 10000 << qint64(20000) << OptionalSeconds(180);
    // Rounded up: never less than the pace says.
    QTest::newRow("part of a second rounds up") << 3 << 4 << qint64(3000) << OptionalSeconds(1);
    QTest::newRow("uneven share rounds up") << 3 << 10 << qint64(2000) << OptionalSeconds(5);
    QTest::newRow("long run, no overflow") << 1 << 9999 << qint64(3600000) << OptionalSeconds(35992800);
}

void tst_ProgressLine::secondsLeft()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(OptionalSeconds, left);
    QCOMPARE(::secondsLeft(done, total, elapsedMs), left);
}

void tst_ProgressLine::timeLeftText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(59) << "59 s left";
    QTest::newRow("a minute") << qint64(60) << "1 min 0 s left";
    QTest::newRow("minutes") << qint64(3599) << "59 min 59 s left";
    QTest::newRow("an hour") << qint64(3600) << "1 h 0 min left";
    QTest::newRow("hours") << qint64(35992800) << "9,998 h 0 min left";
}

void tst_ProgressLine::timeLeftText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(::timeLeftText(seconds), text);
}

QTEST_GUILESS_MAIN(tst_ProgressLine)
#include "tst_progressline.moc"
