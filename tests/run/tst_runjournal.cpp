#include "run/runjournal.h"

#include <QTemporaryDir>
#include <QTest>

class tst_RunJournal : public QObject {
    Q_OBJECT
private slots:
    void pathsComeBackByteForByte_data();
    void pathsComeBackByteForByte();
    void runThatChangesNothingKeepsTheLastJournal();
    void stepsBegunAndNotAnsweredStayOpen();
};

void tst_RunJournal::pathsComeBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("Trip 01.jpg");
    QTest::newRow("line break and tab") << QByteArray("a\nb\tc.jpg");
    QTest::newRow("percent signs") << QByteArray("100%25 %.jpg");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9.jpg");
    QTest::newRow("looks like a record") << QByteArray("x copy-begin y");
}

void tst_RunJournal::pathsComeBackByteForByte()
{
    QFETCH(QByteArray, name);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const std::string from = "/photos/from/" + name.toStdString();
    const std::string to = "/photos/to/" + name.toStdString();
    const platform::FileIdentity copy{1, 2, 3, -4};
    const platform::FileIdentity original{5, 6, 7, 1'700'000'000'123'456'789};

    RunJournal journal(state.path());
    journal.runBegins("/photos/from/", "/photos/to/");
    journal.copyBegins(from, to);
    journal.copyMade(from, to, {original, copy});
    journal.trashBegins(from, original);
    journal.trashed(from, true, "/home/u/.local/share/Trash/files/" + name.toStdString());
    journal.runEnds();

    const JournalContents read = ReadJournal(journal.filePath());
    QVERIFY(read.found);
    QCOMPARE(read.copies.size(), std::size_t(1));
    QCOMPARE(read.copies[0].source, from);
    QCOMPARE(read.copies[0].target, to);
    QVERIFY(read.copies[0].made);
    QVERIFY(read.copies[0].copy == copy);
    QVERIFY(read.copies[0].original == original);
    QCOMPARE(read.trashes.size(), std::size_t(1));
    QCOMPARE(read.trashes[0].source, from);
    QVERIFY(read.trashes[0].done);
    QVERIFY(read.trashes[0].original == original);
    QCOMPARE(read.trashes[0].trashedAs, "/home/u/.local/share/Trash/files/" + name.toStdString());
}

void tst_RunJournal::runThatChangesNothingKeepsTheLastJournal()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    journal.runBegins("/a/", "/b/");
    journal.copyBegins("/a/x", "/b/01");
    journal.copyMade("/a/x", "/b/01", {{1, 5, 3, 4}, {1, 2, 3, 4}});
    journal.runEnds();

    journal.runBegins("/a/", "/b/");
    journal.runEnds();

    const JournalContents read = ReadJournal(journal.filePath());
    QCOMPARE(read.copies.size(), std::size_t(1));
    QCOMPARE(read.copies[0].target, std::string("/b/01"));
}

void tst_RunJournal::stepsBegunAndNotAnsweredStayOpen()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunJournal journal(state.path());
    journal.runBegins("/a/", "/b/");
    journal.copyBegins("/a/x", "/b/01");
    journal.copyFailed("/a/x", "/b/01");
    journal.copyBegins("/a/x", "/b/02");
    journal.copyMade("/a/x", "/b/02", {{1, 5, 3, 4}, {1, 2, 3, 4}});
    journal.trashBegins("/a/x", {1, 5, 3, 4});
    journal.copyBegins("/a/y", "/b/03");
    // Killed here: no answers, no end.

    const JournalContents read = ReadJournal(journal.filePath());
    QCOMPARE(read.copies.size(), std::size_t(3));
    QVERIFY(read.copies[0].failed && !read.copies[0].made);
    QVERIFY(read.copies[1].made && !read.copies[1].failed);
    QVERIFY(!read.copies[2].made && !read.copies[2].failed);
    QCOMPARE(read.trashes.size(), std::size_t(1));
    QVERIFY(!read.trashes[0].done);
}

QTEST_GUILESS_MAIN(tst_RunJournal)
#include "tst_runjournal.moc"
