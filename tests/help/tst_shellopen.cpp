#include "help/pendingerror.h"
#include "help/shellopen.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_ShellOpen : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Err.clear(); }

    void opensWhatTheLabelShows_data();
    void opensWhatTheLabelShows();
    void reportsOnlyAPendingError_data();
    void reportsOnlyAPendingError();
    void pendingErrorBoxIsPlainAndModal();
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
    QStringList shown;
    // The desktop refuses: that is never reported.
    ShellOpen(target, [&](const QUrl &url) { opened << url; return false; },
              [&](const QString &text) { shown << text; });

    QCOMPARE(opened, QList<QUrl>{expected});
    QCOMPARE(shown, QStringList());
}

void tst_ShellOpen::reportsOnlyAPendingError_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("expectedLog");

    QTest::newRow("none pending") << 0 << "" << QStringList{"open http://www.example.org"};
    QTest::newRow("none pending/stale description")
        << 0 << "File not found" << QStringList{"open http://www.example.org"};
    QTest::newRow("pending") << 53 << "File not found"
                             << QStringList{"open http://www.example.org", "box Number: 53 Description File not found"};
    QTest::newRow("pending/negative number")
        << -2147467259 << "Automation error"
        << QStringList{"open http://www.example.org", "box Number: -2147467259 Description Automation error"};
    QTest::newRow("pending/empty description")
        << 5 << "" << QStringList{"open http://www.example.org", "box Number: 5 Description "};
}

void tst_ShellOpen::reportsOnlyAPendingError()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QStringList, expectedLog);

    Err.Number = number;
    Err.Description = description;
    QStringList log;
    ShellOpen(QStringLiteral("www.example.org"),
              [&](const QUrl &url) { log << QStringLiteral("open ") + url.toString(); return true; },
              [&](const QString &text) { log << QStringLiteral("box ") + text; });

    // The link is opened whatever is pending, and the box comes after it.
    QCOMPARE(log, expectedLog);
    // Reporting does not take the error over.
    QCOMPARE(Err.Number, number);
    QCOMPARE(Err.Description, description);
}

void tst_ShellOpen::pendingErrorBoxIsPlainAndModal()
{
    Err.raise(53, QStringLiteral("File not found"));
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool seen = false;
    // Runs inside the box's own event loop and answers it.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        modality = box->windowModality();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });

    ShellOpen(QStringLiteral("www.example.com"), [](const QUrl &) { return true; });

    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("Quillet"));
    QCOMPARE(text, QStringLiteral("Number: 53 Description File not found"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(modality, Qt::ApplicationModal);
}

QTEST_MAIN(tst_ShellOpen)
#include "tst_shellopen.moc"
