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
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("listedName");
    QTest::newRow("first file") << 1 << 4 << 80 << QString::fromUtf8("[#####...............] 1/4 a.jpg → Trip 01.jpg") << "a.jpg";
    QTest::newRow("half way") << 2 << 4 << 80 << QString::fromUtf8("[##########..........] 2/4 a.jpg → Trip 01.jpg") << "a.jpg";
    QTest::newRow("last file") << 4 << 4 << 80 << QString::fromUtf8("[####################] 4/4 a.jpg → Trip 01.jpg") << "a.jpg";
    QTest::newRow("bar rounds down") << 9998 << 9999 << 80
                                     << QString::fromUtf8("[###################.] 9998/9999 a.jpg → Trip 01.jpg") << "a.jpg";
    // One column stays free, so that the terminal never wraps the line it redraws.
    QTest::newRow("cut to a narrow terminal") << 2 << 4 << 30 << QString::fromUtf8("[##########..........] 2/4 a…")
                                              << "a.jpg";
    // A name never moves the cursor of the line it is drawn in.
    QTest::newRow("control bytes quoted") << 1 << 4 << 80
                                          << QString::fromUtf8("[#####...............] 1/4 $'\\033[2Ja\\rb.jpg' → Trip 01.jpg")
                                          << "\x1b[2Ja\rb.jpg";
}

void tst_ProgressLine::line()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, width);
    QFETCH(QString, line);
    QFETCH(QString, listedName);
    QCOMPARE(ProgressLine(done, total, listedName, QStringLiteral("Trip 01.jpg"), width), line);
}

QTEST_GUILESS_MAIN(tst_ProgressLine)
#include "tst_progressline.moc"
