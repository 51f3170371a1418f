#include "help/shellopen.h"

#include <QTest>

class tst_ShellOpen : public QObject {
    Q_OBJECT

private slots:
    void opensWhatTheLabelShows_data();
    void opensWhatTheLabelShows();
};

void tst_ShellOpen::opensWhatTheLabelShows_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("host name/gets the web scheme") << "www.example.com" << QUrl("http://www.example.com");
    QTest::newRow("host name/other domain") << "support.example.com" << QUrl("http://support.example.com");
    QTest::newRow("full address/kept") << "https://docs.example.net/start?page=2"
                                       << QUrl("https://docs.example.net/start?page=2");
    QTest::newRow("absolute file path/as a file") << "/tmp/notes.txt" << QUrl("file:///tmp/notes.txt");
    QTest::newRow("empty/handed on empty") << "" << QUrl();
}

void tst_ShellOpen::opensWhatTheLabelShows()
{
    QFETCH(QString, target);
    QFETCH(QUrl, expected);

    QList<QUrl> opened;
    // The desktop refuses: that is never reported.
    ::shellOpen(target, [&](const QUrl &url) { opened << url; return false; });

    QCOMPARE(opened, QList<QUrl>{expected});
}

QTEST_MAIN(tst_ShellOpen)
#include "tst_shellopen.moc"
