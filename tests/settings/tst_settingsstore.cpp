#include "support/scratchregistry.h"
#include "support/testfiles.h"

#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

#include <map>
#include <memory>

namespace {

const char SectionKey[] = "Software\\Quillet\\0111111001000100010100000101010001000010";
const char ShowWarningName[] = "0110001001011000010101110100011001100111010101000100001101011110010110100101111101010111";
const char LastFromFolderName[] =
    "0111110101010001010010110100010101110110010001110101111001011101011101010101111001011100010100000101010001000011";
const char LastToFolderName[] = "011111010101000101001011010001010110010001011010011101110101111101011111010101010101010101000110";

} // namespace

class tst_SettingsStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartDefaults_data();
    void firstStartDefaults();
    void writeThenRead_data();
    void writeThenRead();
    void valuesSurviveARestart();
    void clearedFolderExistsAndReadsEmpty();
    void storedTextThatUnscramblesToEmpty_data();
    void storedTextThatUnscramblesToEmpty();
    void callerKey();
#ifndef Q_OS_WIN
    // The store's files on Linux; Windows keeps the values in its own registry.
    void onDiskLayout();
    void writesThatFailAreToldOnce();
#endif

private:
    QString storeFolder() const { return m_dir->filePath(QStringLiteral("store")); }
    void restart();
    void writeRaw(const char *valueName, const QByteArray &data);
    QByteArray queryRaw(const char *valueName, platform::RegResult &result);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScratchUserRegistry> m_scratch;
    std::unique_ptr<platform::Registry> m_registry;
    std::unique_ptr<SettingsStore> m_store;
    QStringList m_messages;
};

void tst_SettingsStore::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_SettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_scratch = std::make_unique<ScratchUserRegistry>();
    QVERIFY(m_scratch->isValid());
    m_messages.clear();
    restart();
}

void tst_SettingsStore::cleanup()
{
    QVERIFY(m_messages.isEmpty());
    m_store.reset();
    m_registry.reset();
    m_scratch.reset();
    m_dir.reset();
}

// As the next start of the program would: new objects over the same store folder.
void tst_SettingsStore::restart()
{
    m_store.reset();
    m_registry = platform::makeUserRegistry(storeFolder().toStdString());
    m_store = std::make_unique<SettingsStore>(*m_registry, [this](const QString &text) { m_messages << text; });
}

void tst_SettingsStore::writeRaw(const char *valueName, const QByteArray &data)
{
    platform::RegKey key = 0;
    QCOMPARE(m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, SectionKey, 0, platform::KeyWriteAccess, key),
             platform::RegSuccess);
    QCOMPARE(m_registry->RegSetValueExA(key, valueName, 0, platform::RegStringType, data.constData(),
                                        std::uint32_t(data.size())),
             platform::RegSuccess);
    m_registry->RegCloseKey(key);
}

QByteArray tst_SettingsStore::queryRaw(const char *valueName, platform::RegResult &result)
{
    platform::RegKey key = 0;
    result = m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, SectionKey, 0, platform::KeyReadAccess, key);
    if (result != platform::RegSuccess)
        return {};
    QByteArray buffer(4096, '\0');
    std::uint32_t type = 0;
    std::uint32_t size = std::uint32_t(buffer.size());
    result = m_registry->RegQueryValueExA(key, valueName, 0, type, buffer.data(), size);
    m_registry->RegCloseKey(key);
    return result == platform::RegSuccess ? buffer.left(size - 1) : QByteArray();
}

void tst_SettingsStore::firstStartDefaults_data()
{
    QTest::addColumn<bool>("setUpKeys");
    QTest::newRow("keys set up") << true;
    QTest::newRow("no keys yet") << false;
}

void tst_SettingsStore::firstStartDefaults()
{
    QFETCH(bool, setUpKeys);
    if (setUpKeys)
        m_store->setUpKeys();
    QCOMPARE(m_store->readSetting("Other", "ShowWarning", "True"), QStringLiteral("True"));
    QCOMPARE(m_store->readSetting("Other", "LastFromFolder", ""), QString());
    QCOMPARE(m_store->readSetting("Other", "LastToFolder", ""), QString());
#ifndef Q_OS_WIN
    QCOMPARE(QFileInfo::exists(storeFolder()), setUpKeys);
#endif

    // Without the keys, writes are lost: they never create a key.
    m_store->writeSetting("Other", "ShowWarning", "False");
    QCOMPARE(m_store->readSetting("Other", "ShowWarning", "True"), setUpKeys ? QStringLiteral("False") : QStringLiteral("True"));
}

void tst_SettingsStore::writeThenRead_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    const QString folder149 = QStringLiteral("/home/someone/") + QString(135, QLatin1Char('p'));
    const QString folder150 = QStringLiteral("/home/someone/") + QString(136, QLatin1Char('p'));
    QTest::newRow("flag") << "False" << "True" << "False";
    QTest::newRow("folder") << "/home/someone/Pictures/" << "" << "/home/someone/Pictures/";
    QTest::newRow("blanks around are trimmed") << "  /home/a b/  " << "" << "/home/a b/";
    QTest::newRow("tabs are kept") << "\t/tmp/x\t" << "" << "\t/tmp/x\t";
    QTest::newRow("empty reads as default") << "" << "True" << "True";
    QTest::newRow("blanks only read as default") << "    " << "True" << "True";
    QTest::newRow("149 characters read back") << folder149 << "" << folder149;
    QTest::newRow("150 characters read as default") << folder150 << "" << "";
    QTest::newRow("150 characters with blanks around") << QStringLiteral("  ") + folder149 + QStringLiteral(" ") << ""
                                                       << folder149;
    QTest::newRow("utf-8 folder") << QString::fromUtf8("/home/zo\u00eb/\u5199\u771f") << ""
                                  << QString::fromUtf8("/home/zo\u00eb/\u5199\u771f");
    QTest::newRow("150 bytes in fewer characters") << QString::fromUtf8("/") + QString(74, QChar(0xe9)) + QLatin1Char('x')
                                                   << "default" << "default";
}

void tst_SettingsStore::writeThenRead()
{
    QFETCH(QString, value);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);

    m_store->setUpKeys();
    m_store->writeSetting("Other", "LastFromFolder", "/previous");
    m_store->writeSetting("Other", "LastFromFolder", value);
    QCOMPARE(m_store->readSetting("Other", "LastFromFolder", defaultValue), expected);
    restart();
    QCOMPARE(m_store->readSetting("Other", "LastFromFolder", defaultValue), expected);
}

void tst_SettingsStore::valuesSurviveARestart()
{
    m_store->setUpKeys();
    m_store->writeSetting("Other", "ShowWarning", "False");
    m_store->writeSetting("Other", "LastFromFolder", "/from/");
    m_store->writeSetting("Other", "LastToFolder", "/to/");
    restart();
    m_store->setUpKeys();
    QCOMPARE(m_store->readSetting("Other", "ShowWarning", "True"), QStringLiteral("False"));
    QCOMPARE(m_store->readSetting("Other", "LastFromFolder", ""), QStringLiteral("/from/"));
    QCOMPARE(m_store->readSetting("Other", "LastToFolder", ""), QStringLiteral("/to/"));
}

void tst_SettingsStore::clearedFolderExistsAndReadsEmpty()
{
    m_store->setUpKeys();
    m_store->writeSetting("Other", "LastToFolder", "/to/");
    m_store->writeSetting("Other", "LastToFolder", "");
    restart();
    QCOMPARE(m_store->readSetting("Other", "LastToFolder", ""), QString());
    platform::RegResult result = -1;
    QCOMPARE(queryRaw(LastToFolderName, result), QByteArray());
    QCOMPARE(result, platform::RegSuccess);
}

void tst_SettingsStore::storedTextThatUnscramblesToEmpty_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << "True";
    QTest::newRow("blanks") << QByteArray("        ") << "True";
    QTest::newRow("scrambled False") << QByteArray("0111011101010001010101000100001001010101") << "False";
}

void tst_SettingsStore::storedTextThatUnscramblesToEmpty()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    m_store->setUpKeys();
    writeRaw(ShowWarningName, stored);
    QCOMPARE(m_store->readSetting("Other", "ShowWarning", "True"), expected);
}

void tst_SettingsStore::callerKey()
{
    m_store->setUpKeys();
    m_store->writeSetting("Other", "LastFromFolder", "/own key/", "k");
    QCOMPARE(m_store->readSetting("Other", "LastFromFolder", "default", "k"), QStringLiteral("/own key/"));
    QCOMPARE(m_store->readSetting("Other", "LastFromFolder", "default"), QStringLiteral("default"));
    // The section stays scrambled with the built-in key; the value's name and data use k.
    platform::RegResult result = -1;
    QCOMPARE(queryRaw("0111110101010001010001000100010101110110010001010101111001011101011100010101111001011100010100110101010001000010",
                      result),
             QByteArray("000111100101111101000000010111110001000001011100010101000100100100011000"));
    QCOMPARE(result, platform::RegSuccess);
    queryRaw(LastFromFolderName, result);
    QCOMPARE(result, platform::RegFileNotFound);
}

#ifndef Q_OS_WIN
// The program's end tells the first value that never reached the disk: one the store refused
// at once (its key missing), or one the background writer could not write.
void tst_SettingsStore::writesThatFailAreToldOnce()
{
    m_store->setUpKeys();
    m_store->writeSetting("Other", "LastFromFolder", "/from/");
    QCOMPARE(m_store->writeFailure(), QString());

    // Files may not grow at all: the values file cannot be written, by anyone.
    struct rlimit limit {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = limit;
    none.rlim_cur = 0;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &none) == 0);
    m_store->writeSetting("Other", "LastToFolder", "/to/");
    const QString failure = m_store->writeFailure();
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(failure.contains(".values") && failure.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(failure));
    // The value is lost; the file on disk stays whole, with the value before.
    restart();
    QCOMPARE(m_store->readSetting("Other", "LastFromFolder", "default"), QStringLiteral("/from/"));
    QCOMPARE(m_store->readSetting("Other", "LastToFolder", "default"), QStringLiteral("default"));

    // A store whose keys are missing refuses the write at once.
    QVERIFY(QDir(storeFolder()).removeRecursively());
    QVERIFY(writeFile(storeFolder(), QByteArray("a file where the store belongs")));
    restart();
    m_store->setUpKeys();
    m_store->writeSetting("Other", "LastToFolder", "/to/");
    QVERIFY2(m_store->writeFailure().startsWith("the settings key cannot be made"), qPrintable(m_store->writeFailure()));
}

void tst_SettingsStore::onDiskLayout()
{
    m_store->setUpKeys();
    m_store->writeSetting("Other", "ShowWarning", "False");
    m_store->writeSetting("Other", "LastFromFolder", "/from/");
    m_store->writeSetting("Other", "LastToFolder", "");
    platform::waitForRegistryWrites();

    const QString applicationKey = storeFolder() + "/HKEY_CURRENT_USER/Software/Quillet";
    QCOMPARE(folderEntries(applicationKey), QStringList{"0111111001000100010100000101010001000010"});

    // The values file: a header line, then one percent-encoded "name=data" line per value.
    QFile values(applicationKey + "/0111111001000100010100000101010001000010/.values");
    QVERIFY(values.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = values.readAll().split('\n');
    QVERIFY(lines.first().startsWith("QuilletRegistry 1 "));
    QCOMPARE(lines.last(), QByteArray());
    lines = lines.mid(1, lines.size() - 2);
    std::map<QByteArray, QByteArray> stored;
    for (const QByteArray &line : std::as_const(lines))
        stored[line.left(line.indexOf('='))] = line.mid(line.indexOf('=') + 1);
    const std::map<QByteArray, QByteArray> expected{
        {ShowWarningName, "0111011101010001010101000100001001010101"},
        {LastFromFolderName, "000111100101011001001010010111100101110100011010"},
        {LastToFolderName, ""},
    };
    QCOMPARE(stored, expected);
    QCOMPARE(QByteArray(ShowWarningName).size(), 88);
    QCOMPARE(QByteArray(LastFromFolderName).size(), 112);
    QCOMPARE(QByteArray(LastToFolderName).size(), 96);

    // And the same through the registry's own calls.
    platform::RegResult result = -1;
    QCOMPARE(queryRaw(ShowWarningName, result), QByteArray("0111011101010001010101000100001001010101"));
    QCOMPARE(queryRaw(LastFromFolderName, result), QByteArray("000111100101011001001010010111100101110100011010"));
    QCOMPARE(result, platform::RegSuccess);
}
#endif

QTEST_APPLESS_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
