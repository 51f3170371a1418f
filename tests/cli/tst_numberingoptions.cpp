#include "quilletprocess.h"

#include "cli/exitcodes.h"
#include "support/testfiles.h"

#include <QTest>

using Locale = QMap<QString, QString>;

// The numbering options as a shell gives them: each reaches the plan, and a value the
// program does not know is refused by name before anything is looked at.
class tst_NumberingOptions : public QObject {
    Q_OBJECT
private slots:
    void optionsReachThePlan_data();
    void optionsReachThePlan();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void helpAndManualNameTheOptions();
};

void tst_NumberingOptions::optionsReachThePlan_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Locale>("locale");
    QTest::addColumn<QString>("plan");

    const Locale utf8{{"LC_ALL", "C.UTF-8"}};
    QTest::newRow("order name, the default") << QStringList{} << utf8
                                             << "B_10.jpg -> 01.jpg\nb_2.jpg -> 02.jpg\nb_2.xmp -> 03.xmp\n";
    // Natural order is the program's own, whatever the locale.
    for (const auto &[name, locale] : {std::pair{"C.UTF-8", utf8}, std::pair{"LC_ALL=C", Locale{{"LC_ALL", "C"}}},
                                       std::pair{"no locale", Locale{}}, std::pair{"LANG=de_DE.UTF-8", Locale{{"LANG", "de_DE.UTF-8"}}}})
        QTest::newRow(qPrintable(QStringLiteral("order natural/") + QString::fromLatin1(name)))
            << QStringList{"--order", "natural"} << locale
            << "b_2.jpg -> 01.jpg\nb_2.xmp -> 02.xmp\nB_10.jpg -> 03.jpg\n";
    QTest::newRow("start at a number") << QStringList{"--start", "98"} << utf8
                                       << "B_10.jpg -> 98.jpg\nb_2.jpg -> 99.jpg\nb_2.xmp -> 100.xmp\n";
    QTest::newRow("start next") << QStringList{"--start", "next"} << utf8
                                << "B_10.jpg -> 08.jpg\nb_2.jpg -> 09.jpg\nb_2.xmp -> 10.xmp\n";
    QTest::newRow("keep pairs") << QStringList{"--keep-pairs", "--order", "natural"} << utf8
                                << "b_2.jpg -> 01.jpg\nb_2.xmp -> 01.xmp\nB_10.jpg -> 02.jpg\n";
}

void tst_NumberingOptions::optionsReachThePlan()
{
    QFETCH(QStringList, options);
    QFETCH(Locale, locale);
    QFETCH(QString, plan);

    QuilletWorld world;
    QVERIFY(world.isValid());
    world.setLocale(locale);
    const QString from = world.path("home") + QStringLiteral("/card/");
    const QString to = world.path("home") + QStringLiteral("/album/");
    QVERIFY(QDir().mkpath(from));
    QVERIFY(QDir().mkpath(to));
    for (const char *name : {"B_10.jpg", "b_2.jpg", "b_2.xmp"})
        QVERIFY(writeFile(from + QString::fromLatin1(name), name));
    QVERIFY(writeFile(to + QStringLiteral("07.png"), "old"));

    const QuilletResult result =
        world.run(QStringList{"--from", from, "--to", to, "--dry-run", "--quiet"} + options);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.code, exitcode::Done);
    QCOMPARE(result.out, plan);
}

void tst_NumberingOptions::badValuesAreRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");

    QTest::newRow("order/unknown") << QStringList{"--order", "date"}
                                   << "quillet: --order takes name, natural, modified or taken, not 'date'.\n";
    QTest::newRow("order/case") << QStringList{"--order", "Taken"}
                                << "quillet: --order takes name, natural, modified or taken, not 'Taken'.\n";
    for (const char *value : {"0", "-3", "+5", "1.5", "x", "2147483648", "Next", ""})
        QTest::newRow(qPrintable(QStringLiteral("start/") + QString::fromLatin1(value)))
            << QStringList{"--start", QString::fromLatin1(value)}
            << QStringLiteral("quillet: --start takes a number from 1 to 2147483647 or next, not '%1'.\n")
                   .arg(QString::fromLatin1(value));
    QTest::newRow("undo/takes no numbering options") << QStringList{"--undo-last-run", "--keep-pairs"}
                                                     << "quillet: --undo-last-run takes no run options.\n";
}

void tst_NumberingOptions::badValuesAreRefused()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);

    QuilletWorld world;
    QVERIFY(world.isValid());
    const QString from = world.path("home") + QStringLiteral("/card/");
    QVERIFY(QDir().mkpath(from));
    QVERIFY(writeFile(from + QStringLiteral("a.jpg"), "a"));
    QStringList arguments = options;
    if (!options.contains(QStringLiteral("--undo-last-run")))
        arguments = QStringList{"--from", from, "--dry-run"} + options;
    const QuilletResult result = world.run(arguments);
    QCOMPARE(result.code, exitcode::Refused);
    QCOMPARE(result.err, message + QStringLiteral("Try 'quillet --help' for more information.\n"));
    QCOMPARE(result.out, QString());
}

void tst_NumberingOptions::helpAndManualNameTheOptions()
{
    QuilletWorld world;
    QVERIFY(world.isValid());
    const QuilletResult help = world.run({"--help"});
    QCOMPARE(help.code, exitcode::Done);
    // In groff, "-" is "\-".
    const QString manual = QString::fromUtf8(readFile(QStringLiteral(QUILLET_MANUAL)));
    for (const char *option : {"--order", "--start", "--keep-pairs"}) {
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
        QVERIFY2(manual.contains(QString::fromLatin1(option).replace(u'-', QStringLiteral("\\-"))), option);
    }
}

QTEST_GUILESS_MAIN(tst_NumberingOptions)
#include "tst_numberingoptions.moc"
