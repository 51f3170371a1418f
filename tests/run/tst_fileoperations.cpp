#include "support/testfiles.h"
#include "support/testhome.h"

#include "platform/filesystem.h"
#include "run/fileoperations.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_FileOperations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileExists_data();
    void fileExists();
    void copyReplacesExistingFile();
    void copyWithoutClobberLeavesExistingFile();
    void killSendsToTrash();
    void killOfMissingFileReturns();

private:
    TestHome m_root; // holds the trash too, so that files and trash share one file system
    std::unique_ptr<platform::FileSystem> m_fileSystem;
};

void tst_FileOperations::initTestCase()
{
    QVERIFY(m_root.enter());
    m_fileSystem = platform::makeNativeFileSystem();
}

void tst_FileOperations::fileExists_data()
{
    QTest::addColumn<QString>("asked"); // {dir} stands for the fixture folder
    QTest::addColumn<bool>("exists");
    QTest::newRow("existing file") << "{dir}/a.txt" << true;
    QTest::newRow("spaces around the path") << "  {dir}/a.txt   " << true;
    QTest::newRow("missing file") << "{dir}/b.txt" << false;
    QTest::newRow("hidden file") << "{dir}/.hidden" << false;
    QTest::newRow("folder without separator") << "{dir}/full" << false;
    QTest::newRow("folder with separator holding a file") << "{dir}/full/" << true;
    QTest::newRow("folder with separator holding only a hidden file") << "{dir}/hiddenonly/" << false;
    QTest::newRow("wildcard") << "{dir}/*.TXT" << true;
    QTest::newRow("only spaces") << "   " << false;
}

void tst_FileOperations::fileExists()
{
    QFETCH(QString, asked);
    QFETCH(bool, exists);

    QTemporaryDir dir(m_root.filePath(QStringLiteral("exists-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt")), "a"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral(".hidden")), "h"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("full")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("full/in.txt")), "i"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("hiddenonly")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("hiddenonly/.in")), "i"));

    const QString path = asked.replace(QStringLiteral("{dir}"), dir.path());
    QCOMPARE(::fileExists(*m_fileSystem, path), exists);
    QCOMPARE(::fileExists(*m_fileSystem, path.toStdString()), exists);
}

void tst_FileOperations::copyReplacesExistingFile()
{
    QTemporaryDir dir(m_root.filePath(QStringLiteral("copy-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("from.jpg")), "new content"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("01.jpg")), "old"));

    QVERIFY(copyOneFile(*m_fileSystem, dir.filePath(QStringLiteral("from.jpg")).toStdString(),
                        dir.filePath(QStringLiteral("01.jpg")).toStdString()));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("01.jpg"))), QByteArray("new content"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("from.jpg"))), QByteArray("new content"));
}

void tst_FileOperations::copyWithoutClobberLeavesExistingFile()
{
    QTemporaryDir dir(m_root.filePath(QStringLiteral("copy-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("from.jpg")), "new content"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("01.jpg")), "old"));

    const platform::CopyOutcome copy =
        copyOneFile(*m_fileSystem, dir.filePath(QStringLiteral("from.jpg")).toStdString(),
                    dir.filePath(QStringLiteral("01.jpg")).toStdString(), platform::CopyMode::NoClobber);
    QVERIFY(!copy);
    QCOMPARE(int(copy.error().kind), int(platform::CopyFailure::TargetExists));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("01.jpg"))), QByteArray("old"));
    QCOMPARE(folderEntries(dir.path()), QStringList({"01.jpg", "from.jpg"}));
}

void tst_FileOperations::killSendsToTrash()
{
    QTemporaryDir dir(m_root.filePath(QStringLiteral("kill-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("holiday 100%.jpg");
    QVERIFY(writeFile(dir.filePath(name), "photo"));

    trashOriginal(*m_fileSystem, dir.filePath(name).toStdString());

    QVERIFY(folderEntries(dir.path()).isEmpty());
#ifndef Q_OS_WIN // Windows's recycle bin is the system's, which a test cannot look into.
    const QString trashed = m_root.trash() + QStringLiteral("/files/") + name;
    QCOMPARE(readFile(trashed), QByteArray("photo"));
    QVERIFY(QFile::exists(m_root.trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")));
#endif
}

void tst_FileOperations::killOfMissingFileReturns()
{
    QTemporaryDir dir(m_root.filePath(QStringLiteral("kill-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(!sendToTrash(*m_fileSystem, dir.filePath(QStringLiteral("gone.jpg")).toStdString()));
    trashOriginal(*m_fileSystem, dir.filePath(QStringLiteral("gone.jpg")).toStdString());
    QVERIFY(folderEntries(dir.path()).isEmpty());
}

QTEST_APPLESS_MAIN(tst_FileOperations)
#include "tst_fileoperations.moc"
