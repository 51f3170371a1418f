#include "startup/singleinstance.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int StartTimeoutMs = 20000;

// One user's private folders, as a copy of the program started by them would see them.
struct UserFolders {
    QTemporaryDir root;

    QString path(const QString &name) const { return root.filePath(name); }
    QString lockFile() const { return path(QStringLiteral("runtime/quillet.lock")); }

    bool make()
    {
        if (!root.isValid())
            return false;
        for (const char *name : {"runtime", "config", "home", "data", "cache"}) {
            if (!QDir(root.path()).mkpath(QString::fromLatin1(name)))
                return false;
        }
        // Qt accepts a runtime folder only when it is private.
        return QFile::setPermissions(path(QStringLiteral("runtime")),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // configFolder: where this copy keeps its settings.
    QProcessEnvironment environment(const QString &configFolder) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        return env;
    }
};

std::unique_ptr<QProcess> startQuillet(const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(QUILLET_BINARY), QStringList());
    return process;
}

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(StartTimeoutMs);
}

// The process the lock file names as its holder, or 0.
qint64 lockHolder(const QString &lockFile)
{
    QLockFile lock(lockFile);
    qint64 pid = 0;
    QString host, application;
    return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

// Every entry below folder with its modification time and a file's content, so that a
// rewrite with the same bytes shows too.
QStringList snapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString entry = QDir(folder).relativeFilePath(path) + QLatin1Char(' ')
            + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
        QFile file(path);
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            entry += QStringLiteral(" = ") + QString::fromLatin1(file.readAll().toHex());
        entries << entry;
    }
    entries.sort();
    return entries;
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

} // namespace

class tst_SingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void lockRefusesOnlyWhileHeld();
    void leftoverLockFileIsTakenOver_data();
    void leftoverLockFileIsTakenOver();
    void noRuntimeFolderStillStarts();

    void secondStartEndsAtOnce_data();
    void secondStartEndsAtOnce();
    void startAfterKilledCopyWorks();
};

void tst_SingleInstance::lockRefusesOnlyWhileHeld()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quillet.lock"));

    auto first = std::make_unique<SingleInstanceLock>(path);
    QVERIFY(first->claim());
    QVERIFY(first->claim());
    SingleInstanceLock second(path);
    QVERIFY(!second.claim());
    QVERIFY(QFile::exists(path));

    first.reset();
    QVERIFY(second.claim());
    QCOMPARE(lockHolder(path), QCoreApplication::applicationPid());
}

void tst_SingleInstance::leftoverLockFileIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");

    // What a copy leaves when it dies between creating the file and writing it.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("garbled file") << QByteArray("\x01\x02not a lock\n");
    // A process id that cannot be running (beyond the kernel's pid_max).
    QTest::newRow("holder gone") << QByteArray("2147483646\nquillet\n") + QSysInfo::machineHostName().toUtf8() + '\n';
    // A lock from before the machine's name changed: Qt does not judge a foreign host's lock.
    QTest::newRow("holder on another host name") << QByteArray("2147483646\nquillet\nsome-other-host\n");
}

void tst_SingleInstance::leftoverLockFileIsTakenOver()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quillet.lock"));
    QFile leftover(path);
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    QCOMPARE(leftover.write(content), content.size());
    leftover.close();

    SingleInstanceLock lock(path);
    QVERIFY(lock.claim());
    QCOMPARE(lockHolder(path), QCoreApplication::applicationPid());
}

void tst_SingleInstance::noRuntimeFolderStillStarts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The lock cannot be made at all; refusing to start would lock the user out.
    SingleInstanceLock lock(dir.filePath(QStringLiteral("missing/quillet.lock")));
    QVERIFY(lock.claim());
}

void tst_SingleInstance::secondStartEndsAtOnce_data()
{
    QTest::addColumn<bool>("storeOfTheRunningCopy");

    // An empty store shows a key set-up; a copy of the running copy's store shows any
    // value written, even with the same bytes.
    QTest::newRow("empty store") << false;
    QTest::newRow("store of the running copy") << true;
}

void tst_SingleInstance::secondStartEndsAtOnce()
{
    QFETCH(bool, storeOfTheRunningCopy);
    UserFolders user;
    QVERIFY(user.make());
    const QString firstConfig = user.path(QStringLiteral("config"));
    auto first = startQuillet(user.environment(firstConfig));
    QVERIFY(first->waitForStarted(StartTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(user.lockFile()), first->processId(), StartTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!snapshot(firstConfig).isEmpty(), StartTimeoutMs);

    // The second copy gets a store of its own, so that what it does to it is not mixed
    // up with what the first copy does to its store meanwhile.
    const QString secondConfig = user.path(QStringLiteral("second-config"));
    QVERIFY(storeOfTheRunningCopy ? copyTree(firstConfig, secondConfig) : QDir().mkpath(secondConfig));
    const QStringList storeBefore = snapshot(secondConfig);
    QCOMPARE(storeBefore.isEmpty(), !storeOfTheRunningCopy);

    auto second = startQuillet(user.environment(secondConfig));
    QVERIFY(second->waitForStarted(StartTimeoutMs));
    QVERIFY2(second->waitForFinished(StartTimeoutMs), "the second copy kept running");

    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(snapshot(secondConfig), storeBefore);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockHolder(user.lockFile()), first->processId());
    stop(*first);
}

void tst_SingleInstance::startAfterKilledCopyWorks()
{
    UserFolders user;
    QVERIFY(user.make());
    const QProcessEnvironment env = user.environment(user.path(QStringLiteral("config")));
    auto first = startQuillet(env);
    QVERIFY(first->waitForStarted(StartTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(user.lockFile()), first->processId(), StartTimeoutMs);
    const qint64 killedPid = first->processId();

    first->kill();
    QVERIFY(first->waitForFinished(StartTimeoutMs));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    // The dead copy's lock is still there: the case under test.
    QCOMPARE(lockHolder(user.lockFile()), killedPid);

    auto again = startQuillet(env);
    QVERIFY(again->waitForStarted(StartTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(user.lockFile()), again->processId(), StartTimeoutMs);
    QCOMPARE(again->state(), QProcess::Running);
    stop(*again);
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
