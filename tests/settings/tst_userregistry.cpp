#include "support/testfiles.h"

#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr uid_t NobodyId = 65534;

const char SectionFolder[] = "/HKEY_CURRENT_USER/Software/Quillet/0111111001000100010100000101010001000010";

enum class Damage {
    Truncated,
    Garbage,
    Emptied,
    Foreign,
    OneDigitChanged,
    FolderInPlace,
    KeyFolderIsFile,
    LinkToFolder,
    LinkToStoreFile,
};

QString permissions(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QString::number(info.st_mode & 07777, 8);
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class tst_UserRegistry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createMakesMissingParents();
    void openFails_data();
    void openFails();
    void keyExistsWithoutValues();
    void query_data();
    void query();
    void namesAreStoredSafely_data();
    void namesAreStoredSafely();
    void valuesAreIndependent();
    void closedKeyIsInvalid();
    void storeIsPrivate();

    void damagedStoreReadsDefaultsAndIsRepaired_data();
    void damagedStoreReadsDefaultsAndIsRepaired();
    void unreadableStoreReadsDefaultsAndIsRepaired();
    void killedWriterLeavesOldOrNewValue();

private:
    QString storeFolder() const { return m_dir->filePath(QStringLiteral("store")); }
    QString sectionFolder() const { return storeFolder() + QLatin1String(SectionFolder); }
    std::unique_ptr<Registry> freshRegistry() const { return makeUserRegistry(storeFolder().toStdString()); }
    void setValue(Registry &registry, const std::string &subKey, const std::string &name, const QByteArray &data);
    QString runHelper(const QStringList &arguments, bool asNobody);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_UserRegistry::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_UserRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_UserRegistry::cleanup()
{
    m_dir.reset();
}

void tst_UserRegistry::setValue(Registry &registry, const std::string &subKey, const std::string &name,
                                const QByteArray &data)
{
    RegKey key = 0;
    QCOMPARE(registry.RegCreateKeyA(HkeyCurrentUser, subKey, key), RegSuccess);
    QCOMPARE(registry.RegSetValueExA(key, name, 0, RegStringType, data.constData(), std::uint32_t(data.size())),
             RegSuccess);
    QCOMPARE(registry.RegCloseKey(key), RegSuccess);
}

void tst_UserRegistry::createMakesMissingParents()
{
    const auto registry = freshRegistry();
    RegKey key = 0;
    QCOMPARE(registry->RegCreateKeyA(HkeyCurrentUser, "A\\B\\C", key), RegSuccess);
    QCOMPARE(registry->RegCloseKey(key), RegSuccess);
    for (const char *subKey : {"A", "A\\B", "A\\B\\C"}) {
        QCOMPARE(registry->RegOpenKeyExA(HkeyCurrentUser, subKey, 0, KeyReadAccess, key), RegSuccess);
        QCOMPARE(registry->RegCloseKey(key), RegSuccess);
    }
    // An opened key serves as the root of a relative path.
    RegKey a = 0;
    QCOMPARE(registry->RegOpenKeyExA(HkeyCurrentUser, "A", 0, KeyWriteAccess, a), RegSuccess);
    QCOMPARE(registry->RegOpenKeyExA(a, "B\\C", 0, KeyReadAccess, key), RegSuccess);
    registry->RegCloseKey(key);
    registry->RegCloseKey(a);
}

void tst_UserRegistry::openFails_data()
{
    QTest::addColumn<quint64>("root");
    QTest::addColumn<QByteArray>("subKey");

    QTest::newRow("missing key") << quint64(HkeyCurrentUser) << QByteArray("A\\Missing");
    QTest::newRow("missing below an existing key") << quint64(HkeyCurrentUser) << QByteArray("A\\B\\C\\D");
    QTest::newRow("other root") << quint64(HkeyLocalMachine) << QByteArray("A");
    QTest::newRow("empty component") << quint64(HkeyCurrentUser) << QByteArray("A\\\\B");
    QTest::newRow("leading backslash") << quint64(HkeyCurrentUser) << QByteArray("\\A");
    QTest::newRow("unknown root handle") << quint64(0x12345) << QByteArray("A");
}

void tst_UserRegistry::openFails()
{
    QFETCH(quint64, root);
    QFETCH(QByteArray, subKey);

    const auto registry = freshRegistry();
    RegKey key = 0;
    QCOMPARE(registry->RegCreateKeyA(HkeyCurrentUser, "A\\B", key), RegSuccess);
    registry->RegCloseKey(key);
    QVERIFY(registry->RegOpenKeyExA(RegKey(root), subKey.toStdString(), 0, KeyReadAccess, key) != RegSuccess);
    QVERIFY(registry->RegOpenKeyExA(RegKey(root), subKey.toStdString(), 0, KeyWriteAccess, key) != RegSuccess);
}

void tst_UserRegistry::keyExistsWithoutValues()
{
    RegKey key = 0;
    QCOMPARE(freshRegistry()->RegCreateKeyA(HkeyCurrentUser, "Software\\Quillet", key), RegSuccess);

    const auto registry = freshRegistry();
    QCOMPARE(registry->RegOpenKeyExA(HkeyCurrentUser, "Software\\Quillet", 0, KeyReadAccess, key),
             RegSuccess);
    char buffer[16];
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    QCOMPARE(registry->RegQueryValueExA(key, "Name", 0, type, buffer, size), RegFileNotFound);
    QCOMPARE(registry->RegCloseKey(key), RegSuccess);
}

void tst_UserRegistry::query_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<uint>("bufferSize");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QByteArray>("copied");

    QTest::newRow("text and its nul") << QByteArray("abc") << 1200u << 0 << 4u << QByteArray("abc\0", 4);
    QTest::newRow("exact fit") << QByteArray("abc") << 4u << 0 << 4u << QByteArray("abc\0", 4);
    QTest::newRow("no room for the nul") << QByteArray("abc") << 3u << 234 << 4u << QByteArray();
    QTest::newRow("empty value") << QByteArray("") << 1200u << 0 << 1u << QByteArray("\0", 1);
    QTest::newRow("empty value, no buffer room") << QByteArray("") << 0u << 234 << 1u << QByteArray();
    QTest::newRow("1,199 bytes fit 1,200") << QByteArray(1199, '1') << 1200u << 0 << 1200u
                                           << QByteArray(1199, '1') + QByteArray(1, '\0');
    QTest::newRow("1,200 bytes do not") << QByteArray(1200, '1') << 1200u << 234 << 1201u << QByteArray();
    QTest::newRow("bytes as written") << QByteArray("a\0b\n=%\xff", 7) << 100u << 0 << 8u
                                      << QByteArray("a\0b\n=%\xff\0", 8);
}

void tst_UserRegistry::query()
{
    QFETCH(QByteArray, stored);
    QFETCH(uint, bufferSize);
    QFETCH(int, result);
    QFETCH(uint, size);
    QFETCH(QByteArray, copied);

    setValue(*freshRegistry(), "Software\\Quillet", "Value", stored);

    const auto registry = freshRegistry();
    RegKey key = 0;
    QCOMPARE(registry->RegOpenKeyExA(HkeyCurrentUser, "Software\\Quillet", 0, KeyReadAccess, key),
             RegSuccess);
    QByteArray buffer(2000, ' ');
    std::uint32_t type = RegStringType;
    std::uint32_t querySize = bufferSize;
    QCOMPARE(registry->RegQueryValueExA(key, "Value", 0, type, buffer.data(), querySize), result);
    QCOMPARE(querySize, size);
    if (result == RegSuccess) {
        QCOMPARE(type, RegStringType);
        QCOMPARE(buffer.left(querySize), copied);
        QCOMPARE(buffer.at(querySize), ' ');
    }
    registry->RegCloseKey(key);
}

void tst_UserRegistry::namesAreStoredSafely_data()
{
    QTest::addColumn<QByteArray>("keyName");
    QTest::addColumn<QByteArray>("valueName");

    QTest::newRow("dot") << QByteArray(".") << QByteArray(".");
    QTest::newRow("dot dot") << QByteArray("..") << QByteArray("..");
    QTest::newRow("slash") << QByteArray("a/b") << QByteArray("/");
    QTest::newRow("values file's name") << QByteArray(".values") << QByteArray(".values");
    QTest::newRow("looks encoded") << QByteArray("%2E%2E") << QByteArray("%3D");
    QTest::newRow("separators of the values file") << QByteArray("k=v") << QByteArray("n=1\nx=2");
    QTest::newRow("high and control bytes") << QByteArray("\xff\x01\t") << QByteArray("\xe9\r");
}

void tst_UserRegistry::namesAreStoredSafely()
{
    QFETCH(QByteArray, keyName);
    QFETCH(QByteArray, valueName);

    const std::string subKey = "Software\\" + keyName.toStdString();
    setValue(*freshRegistry(), subKey, valueName.toStdString(), "inside");
    setValue(*freshRegistry(), "Software", "other", "beside");

    const auto registry = freshRegistry();
    RegKey key = 0;
    QCOMPARE(registry->RegOpenKeyExA(HkeyCurrentUser, subKey, 0, KeyReadAccess, key), RegSuccess);
    char buffer[32];
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    QCOMPARE(registry->RegQueryValueExA(key, valueName.toStdString(), 0, type, buffer, size), RegSuccess);
    QCOMPARE(QByteArray(buffer, int(size)), QByteArray("inside\0", 7));
    registry->RegCloseKey(key);

    QCOMPARE(registry->RegOpenKeyExA(HkeyCurrentUser, "Software", 0, KeyReadAccess, key), RegSuccess);
    size = sizeof buffer;
    QCOMPARE(registry->RegQueryValueExA(key, "other", 0, type, buffer, size), RegSuccess);
    QCOMPARE(QByteArray(buffer, int(size)), QByteArray("beside\0", 7));
    registry->RegCloseKey(key);

    // Nothing escaped the store folder.
    QCOMPARE(folderEntries(m_dir->path()), QStringList{"store"});
    QCOMPARE(folderEntries(storeFolder()), QStringList{"HKEY_CURRENT_USER"});
}

void tst_UserRegistry::valuesAreIndependent()
{
    const auto registry = freshRegistry();
    setValue(*registry, "K", "a", "1");
    setValue(*registry, "K", "b", "2");
    setValue(*registry, "K", "a", "3");

    RegKey key = 0;
    QCOMPARE(registry->RegOpenKeyExA(HkeyCurrentUser, "K", 0, KeyReadAccess, key), RegSuccess);
    char buffer[8];
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    QCOMPARE(registry->RegQueryValueExA(key, "a", 0, type, buffer, size), RegSuccess);
    QCOMPARE(QByteArray(buffer), QByteArray("3"));
    size = sizeof buffer;
    QCOMPARE(registry->RegQueryValueExA(key, "b", 0, type, buffer, size), RegSuccess);
    QCOMPARE(QByteArray(buffer), QByteArray("2"));
    size = sizeof buffer;
    QCOMPARE(registry->RegQueryValueExA(key, "A", 0, type, buffer, size), RegFileNotFound);
    registry->RegCloseKey(key);
}

void tst_UserRegistry::closedKeyIsInvalid()
{
    const auto registry = freshRegistry();
    RegKey key = 0;
    QCOMPARE(registry->RegCreateKeyA(HkeyCurrentUser, "K", key), RegSuccess);
    QCOMPARE(registry->RegCloseKey(key), RegSuccess);
    QCOMPARE(registry->RegCloseKey(key), RegInvalidHandle);
    QCOMPARE(registry->RegSetValueExA(key, "a", 0, RegStringType, "x", 1), RegInvalidHandle);
    char buffer[8];
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    QCOMPARE(registry->RegQueryValueExA(key, "a", 0, type, buffer, size), RegInvalidHandle);
}

void tst_UserRegistry::storeIsPrivate()
{
    const mode_t previous = ::umask(022);
    {
        const auto storeRegistry = freshRegistry();
        SettingsStore store(*storeRegistry);
        store.setUpKeys();
        store.writeSetting("Other", "LastFromFolder", "/from/");
        store.writeSetting("Other", "LastFromFolder", "/from/again/");
    }
    ::umask(previous);

    QCOMPARE(permissions(storeFolder()), QStringLiteral("700"));
    int files = 0;
    QDirIterator it(storeFolder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        QCOMPARE(permissions(entry.filePath()), entry.isDir() ? QStringLiteral("700") : QStringLiteral("600"));
        files += entry.isFile() ? 1 : 0;
    }
    QCOMPARE(files, 1);
}

void tst_UserRegistry::damagedStoreReadsDefaultsAndIsRepaired_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("truncated file") << Damage::Truncated;
    QTest::newRow("garbage bytes") << Damage::Garbage;
    QTest::newRow("emptied file") << Damage::Emptied;
    QTest::newRow("foreign file") << Damage::Foreign;
    QTest::newRow("one digit changed") << Damage::OneDigitChanged;
    QTest::newRow("folder where the file belongs") << Damage::FolderInPlace;
    QTest::newRow("file where the key belongs") << Damage::KeyFolderIsFile;
    // Links are never followed: what they lead to is outside the store and not its to change.
    QTest::newRow("link to a folder where the file belongs") << Damage::LinkToFolder;
    QTest::newRow("link to a valid store file where the file belongs") << Damage::LinkToStoreFile;
}

void tst_UserRegistry::damagedStoreReadsDefaultsAndIsRepaired()
{
    QFETCH(Damage, damage);
    {
        const auto storeRegistry = freshRegistry();
        SettingsStore store(*storeRegistry);
        store.setUpKeys();
        store.writeSetting("Other", "ShowWarning", "False");
        store.writeSetting("Other", "LastFromFolder", "/home/someone/Pictures/");
    }

    const QString valuesFile = sectionFolder() + "/.values";
    // Someone else's folder and file, outside the store.
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside + "/album"));
    QVERIFY(writeFile(outside + "/photo.jpg", "photo"));
    QVERIFY(writeFile(outside + "/album/inner.jpg", "inner"));
    QFile file(valuesFile);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray content = file.readAll();
    switch (damage) {
    case Damage::Truncated:
        QVERIFY(file.resize(content.size() - 20));
        break;
    case Damage::Garbage:
        QVERIFY(file.seek(0));
        file.write(QByteArray("\x00\xff\xfe garbage \n\n=\x01", 16).repeated(20));
        break;
    case Damage::Emptied:
        QVERIFY(file.resize(0));
        break;
    case Damage::Foreign:
        QVERIFY(file.resize(0));
        file.write("[Other]\nShowWarning=False\n");
        break;
    case Damage::OneDigitChanged: {
        QByteArray changed = content;
        const qsizetype last = changed.lastIndexOf('=') + 1;
        changed[last] = changed[last] == '0' ? '1' : '0';
        QVERIFY(file.seek(0));
        file.write(changed);
        break;
    }
    case Damage::FolderInPlace:
        file.close();
        QVERIFY(QFile::remove(valuesFile));
        QVERIFY(QDir().mkpath(valuesFile + "/inside"));
        break;
    case Damage::LinkToFolder:
        file.close();
        QVERIFY(QFile::remove(valuesFile));
        QVERIFY(QFile::link(outside, valuesFile));
        break;
    case Damage::LinkToStoreFile:
        file.close();
        QVERIFY(QFile::rename(valuesFile, outside + "/values copy"));
        QVERIFY(QFile::link(outside + "/values copy", valuesFile));
        break;
    case Damage::KeyFolderIsFile: {
        file.close();
        QVERIFY(QDir(sectionFolder()).removeRecursively());
        QFile stray(sectionFolder());
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write(content);
        break;
    }
    }
    file.close();

    // The next start reads the caller's defaults, then its key set-up and the next write
    // bring the store back.
    const auto storeRegistry = freshRegistry();
    SettingsStore store(*storeRegistry);
    QCOMPARE(store.readSetting("Other", "ShowWarning", "True"), QStringLiteral("True"));
    QCOMPARE(store.readSetting("Other", "LastFromFolder", ""), QString());
    store.setUpKeys();
    QCOMPARE(store.readSetting("Other", "ShowWarning", "True"), QStringLiteral("True"));
    store.writeSetting("Other", "LastFromFolder", "/home/someone/Repaired/");
    // A next start reads what is on the disk.
    platform::waitForRegistryWrites();

    const auto nextStartRegistry = freshRegistry();
    SettingsStore nextStart(*nextStartRegistry);
    QCOMPARE(nextStart.readSetting("Other", "LastFromFolder", ""), QStringLiteral("/home/someone/Repaired/"));
    QCOMPARE(nextStart.readSetting("Other", "ShowWarning", "True"), QStringLiteral("True"));
    QCOMPARE(permissions(valuesFile), QStringLiteral("600"));

    QCOMPARE(folderContents(outside).mid(0, 2), QStringList({"album/", "photo.jpg=photo"}));
    QCOMPARE(folderContents(outside + "/album"), QStringList{"inner.jpg=inner"});
    if (damage == Damage::LinkToStoreFile)
        QCOMPARE(readFile(outside + "/values copy"), content);
    if (damage == Damage::FolderInPlace) {
        // Moved aside whole, not deleted.
        const QStringList aside = QDir(sectionFolder()).entryList({".values.damaged-*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(folderEntries(sectionFolder() + '/' + aside.first()), QStringList{"inside"});
    }
}

QString tst_UserRegistry::runHelper(const QStringList &arguments, bool asNobody)
{
    QProcess helper;
    QString program = QStringLiteral(SETTINGS_STORE_HELPER);
    if (asNobody) {
        // The build folder may lie where the other user cannot enter (a home folder only
        // its owner may open), so that user runs a copy from the test's own folder.
        const QString copy = m_dir->filePath(QStringLiteral("settings_store_helper"));
        if (!QFile::exists(copy) && (!QFile::copy(program, copy) || ::chmod(QFile::encodeName(copy).constData(), 0755) != 0))
            return QStringLiteral("helper not copied");
        program = copy;
        helper.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)
                ::_exit(99);
        });
    }
    helper.start(program, arguments);
    if (!helper.waitForFinished(30000) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return QStringLiteral("helper failed: %1").arg(helper.exitCode());
    return QString::fromUtf8(helper.readAllStandardOutput());
}

void tst_UserRegistry::unreadableStoreReadsDefaultsAndIsRepaired()
{
    {
        const auto storeRegistry = freshRegistry();
        SettingsStore store(*storeRegistry);
        store.setUpKeys();
        store.writeSetting("Other", "LastFromFolder", "/home/someone/Pictures/");
    }
    const QString valuesFile = sectionFolder() + "/.values";
    QVERIFY(QFile::setPermissions(valuesFile, QFileDevice::Permissions()));

    // Permission bits do not stop root, so the store is handed to an unprivileged user and
    // read and written in a process that runs as that user.
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QVERIFY(::chown(QFile::encodeName(m_dir->path()).constData(), NobodyId, NobodyId) == 0);
        while (it.hasNext())
            QVERIFY(::chown(QFile::encodeName(it.next()).constData(), NobodyId, NobodyId) == 0);
    }

    QCOMPARE(runHelper({"read", storeFolder(), "LastFromFolder", "the default"}, asNobody),
             QStringLiteral("the default"));
    QCOMPARE(runHelper({"write", storeFolder(), "LastFromFolder", "/home/someone/Repaired/"}, asNobody), QString());
    QCOMPARE(runHelper({"read", storeFolder(), "LastFromFolder", "the default"}, asNobody),
             QStringLiteral("/home/someone/Repaired/"));
    QCOMPARE(permissions(valuesFile), QStringLiteral("600"));
}

void tst_UserRegistry::killedWriterLeavesOldOrNewValue()
{
    // Long values make each write take a while, so more kills land inside one.
    const QString first = QStringLiteral("/home/someone/first/") + QString(129, QLatin1Char('a'));
    const QString second = QStringLiteral("/home/someone/second/") + QString(128, QLatin1Char('b'));
    {
        const auto storeRegistry = freshRegistry();
        SettingsStore store(*storeRegistry);
        store.setUpKeys();
        store.writeSetting("Other", "LastFromFolder", first);
        store.writeSetting("Other", "LastToFolder", second);
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("kill delays seeded with %u", seed);
    int sawFirst = 0;
    for (int round = 0; round < 100; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(SETTINGS_STORE_HELPER), {"write-loop", storeFolder(), first, second});
        QVERIFY(writer.waitForStarted());
        QVERIFY2(writer.waitForReadyRead(30000), "the writer never got going");
        // A real process has to be interrupted at an unknown moment; there is no timer to drive.
        QThread::usleep(random.bounded(20001));
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const auto storeRegistry = freshRegistry();
        SettingsStore store(*storeRegistry);
        const QString from = store.readSetting("Other", "LastFromFolder", "default");
        const QString to = store.readSetting("Other", "LastToFolder", "default");
        QVERIFY2(from == first || from == second, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(from)));
        QVERIFY2(to == first || to == second, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(to)));
        sawFirst += from == first ? 1 : 0;
    }
    qInfo("LastFromFolder held the first value after %d of 100 kills", sawFirst);
}

QTEST_GUILESS_MAIN(tst_UserRegistry)
#include "tst_userregistry.moc"
