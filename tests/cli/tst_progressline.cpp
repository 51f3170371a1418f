#include "cli/terminalhost.h"

#include <QTest>

class tst_ProgressLine : public QObject {
    Q_OBJECT
private slots:
    void line_data();
    void line();
};

void tst_ProgressLine::line_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("listedName");
    QTest::addColumn<QString>("line");
    QTest::newRow("first file") << 1 << 4 << 80 << "a.jpg"
                                << QString::fromUtf8("[#####...............] 1/4 a.jpg → Trip 01.jpg");
    QTest::newRow("half way") << 2 << 4 << 80 << "a.jpg"
                              << QString::fromUtf8("[##########..........] 2/4 a.jpg → Trip 01.jpg");
    QTest::newRow("last file") << 4 << 4 << 80 << "a.jpg"
                               << QString::fromUtf8("[####################] 4/4 a.jpg → Trip 01.jpg");
    QTest::newRow("bar rounds down") << 9998 << 9999 << 80 << "a.jpg"
                                     << QString::fromUtf8("[###################.] 9998/9999 a.jpg → Trip 01.jpg");
    // One column stays free, so that the terminal never wraps the line it redraws.
    QTest::newRow("cut to a narrow terminal") << 2 << 4 << 30 << "a.jpg"
                                              << QString::fromUtf8("[##########..........] 2/4 a…");
    // A name never moves the cursor of the line it is drawn in.
    QTest::newRow("control bytes quoted")
        << 1 << 4 << 80 << "\x1b[2Ja\rb.jpg"
        << QString::fromUtf8("[#####...............] 1/4 $'\\033[2Ja\\rb.jpg' → Trip 01.jpg");
}

void tst_ProgressLine::line()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, width);
    QFETCH(QString, listedName);
    QFETCH(QString, line);
    QCOMPARE(ProgressLine(done, total, listedName, QStringLiteral("Trip 01.jpg"), width), line);
}

QTEST_GUILESS_MAIN(tst_ProgressLine)
#include "tst_progressline.moc"
