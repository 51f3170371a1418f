#include "quilletprocess.h"

#include "cli/exitcodes.h"
#include "run/statustexts.h"
#include "support/testfiles.h"

#include <QScopeGuard>
#include <QTest>

// File names are bytes, whatever the locale says: a run started with no UTF-8 locale at
// all, as minimal systems and containers start programs, keeps every name's bytes, takes a
// prefix and folders with accents as typed, and ends as under C.UTF-8.
class tst_CommandLineLocale : public QObject {
    Q_OBJECT
private slots:
    void namesAreBytes_data();
    void namesAreBytes();
};

using Locale = QMap<QString, QString>;

void tst_CommandLineLocale::namesAreBytes_data()
{
    QTest::addColumn<Locale>("locale");

    QTest::newRow("C.UTF-8") << Locale{{"LC_ALL", "C.UTF-8"}};
    QTest::newRow("no locale variables") << Locale{};
    QTest::newRow("LANG=C") << Locale{{"LANG", "C"}};
    QTest::newRow("LC_ALL=POSIX") << Locale{{"LC_ALL", "POSIX"}};
    QTest::newRow("UTF-8 language, C characters") << Locale{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C"}};
}

void tst_CommandLineLocale::namesAreBytes()
{
    QFETCH(Locale, locale);

    QuilletWorld world;
    QVERIFY(world.isValid());
    world.setLocale(locale);
    const QString from = world.path("home") + QString::fromUtf8("/Fotos \xC3\x89t\xC3\xA9/");
    const QString to = world.path("home") + QStringLiteral("/to/");
    QVERIFY(QDir().mkpath(from));
    QVERIFY(QDir().mkpath(to));
    const QByteArray fromBytes = QFile::encodeName(from);
    QVERIFY(writeFile(fromBytes + "\xC3\x89t\xC3\xA9.jpg", "accented"));
    QVERIFY(writeFile(fromBytes + "bad\xff name.jpg", "not UTF-8"));
    QVERIFY(writeFile(fromBytes + "plain.jpg", "plain"));
    // QTemporaryDir cannot remove a name that is not valid UTF-8.
    const QByteArray trashFiles = QFile::encodeName(world.trashFiles());
    const auto removeBadName = qScopeGuard([&] {
        ::unlink((fromBytes + "bad\xff name.jpg").constData());
        ::unlink((trashFiles + "/bad\xff name.jpg").constData());
        ::unlink((trashFiles + "/../info/bad\xff name.jpg.trashinfo").constData());
    });

    const QuilletResult result = world.run({"--from", from, "--to", to, "--prefix", QString::fromUtf8("Caf\xC3\xA9 "),
                                            "--yes", "--quiet", "--delete-originals"});

    QCOMPARE(result.err, QString());
    QCOMPARE(result.code, exitcode::Done);
    QCOMPARE(result.out, statustext::copyDone() + QStringLiteral("\n3 of 3 files done\n"));
    QCOMPARE(folderContents(fromBytes), QByteArrayList());
    QCOMPARE(folderContents(QFile::encodeName(to)),
             QByteArrayList({"Caf\xC3\xA9 01.jpg=not UTF-8", "Caf\xC3\xA9 02.jpg=plain", "Caf\xC3\xA9 03.jpg=accented"}));
    QCOMPARE(folderContents(trashFiles),
             QByteArrayList({"bad\xff name.jpg=not UTF-8", "plain.jpg=plain", "\xC3\x89t\xC3\xA9.jpg=accented"}));
}

QTEST_GUILESS_MAIN(tst_CommandLineLocale)
#include "tst_commandlinelocale.moc"
