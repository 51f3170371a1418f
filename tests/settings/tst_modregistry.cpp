#include "registrytestutils.h"
#include "support/scratchregistry.h"
#include "settings/modregistry.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

class tst_modRegistry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitKeyPath_data();
    void splitKeyPath();
    void rootKeyFromName_data();
    void rootKeyFromName();
    void malformedPathTouchesNothing_data();
    void malformedPathTouchesNothing();

    void writeToMissingKeyChangesNothing();
    void keyExistsWithoutValues();
    void createKeepsStoredValues();
    void readBack_data();
    void readBack();
    void everyOperationClosesItsKey();

private:
    QString storeFolder() const { return m_dir->filePath(QStringLiteral("store")); }
    // The path as the write leaves it; result, when given, receives what the write answered.
    QString write(const QString &keyPath, const QString &name, const QString &value,
                  platform::RegResult *result = nullptr);
    QString read(const QString &keyPath, const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScratchUserRegistry> m_scratch;
    std::unique_ptr<platform::Registry> m_native;
    std::unique_ptr<OpenKeyTracker> m_tracker;
    std::unique_ptr<CloseRecorder> m_closes;
    std::unique_ptr<ModRegistry> m_registry;
    QStringList m_messages;
};

void tst_modRegistry::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_modRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_scratch = std::make_unique<ScratchUserRegistry>();
    QVERIFY(m_scratch->isValid());
    m_native = platform::makeUserRegistry(storeFolder().toStdString());
    m_tracker = std::make_unique<OpenKeyTracker>(*m_native);
    m_closes = std::make_unique<CloseRecorder>(*m_tracker);
    m_messages.clear();
    m_registry = std::make_unique<ModRegistry>(*m_closes, [this](const QString &text) { m_messages << text; });
}

void tst_modRegistry::cleanup()
{
    m_registry.reset();
    m_closes.reset();
    m_tracker.reset();
    m_native.reset();
    m_scratch.reset();
    m_dir.reset();
}

QString tst_modRegistry::write(const QString &keyPath, const QString &name, const QString &value,
                               platform::RegResult *result)
{
    QString path = keyPath;
    const platform::RegResult answer = m_registry->writeRegistryString(path, name, value);
    if (result)
        *result = answer;
    return path;
}

QString tst_modRegistry::read(const QString &keyPath, const QString &name)
{
    QString path = keyPath;
    return m_registry->readRegistryString(path, name);
}

void tst_modRegistry::splitKeyPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<uint>("root");
    QTest::addColumn<QString>("subKey");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("root alone") << "HKEY_CURRENT_USER" << 0x80000001u << "" << QStringList();
    QTest::newRow("application key") << "HKEY_CURRENT_USER\\Software\\Quillet" << 0x80000001u << "Software\\Quillet"
                                     << QStringList();
    QTest::newRow("only the first backslash splits") << "HKEY_LOCAL_MACHINE\\a\\b\\c" << 0x80000002u << "a\\b\\c"
                                                      << QStringList();
    QTest::newRow("last root of the table") << "HKEY_DYN_DATA\\x" << 0x80000006u << "x" << QStringList();
    QTest::newRow("trailing backslash")
        << "HKEY_CURRENT_USER\\Software\\Quillet\\" << 0u << ""
        << QStringList{"Incorrect Format:\n\nHKEY_CURRENT_USER\\Software\\Quillet\\\nleave off the rightmost slash"};
    QTest::newRow("root and trailing backslash")
        << "HKEY_CURRENT_USER\\" << 0u << ""
        << QStringList{"Incorrect Format:\n\nHKEY_CURRENT_USER\\\nleave off the rightmost slash"};
    QTest::newRow("lower-case prefix") << "hkey_current_user\\Software" << 0u << ""
                                       << QStringList{"Incorrect Format:\n\nhkey_current_user\\Software"};
    QTest::newRow("lower-case prefix and trailing backslash")
        << "hkey_current_user\\" << 0u << ""
        << QStringList{"Incorrect Format:\n\nhkey_current_user\\\nleave off the rightmost slash"};
    QTest::newRow("empty path") << "" << 0u << "" << QStringList{"Incorrect Format:\n\n"};
    QTest::newRow("unknown root after a correct prefix") << "HKEY_Current_User\\Software" << 0u << "Software"
                                                         << QStringList();
    QTest::newRow("unknown root alone") << "HKEY_" << 0u << "" << QStringList();
}

void tst_modRegistry::splitKeyPath()
{
    QFETCH(QString, path);
    QFETCH(uint, root);
    QFETCH(QString, subKey);
    QFETCH(QStringList, messages);

    std::uint32_t splitRoot = 12345;
    m_registry->splitKeyPath(path, splitRoot);
    QCOMPARE(splitRoot, root);
    QCOMPARE(path, subKey);
    QCOMPARE(m_messages, messages);
    for (const QString &message : std::as_const(m_messages))
        QVERIFY(!message.contains(QLatin1Char('\r')));
}

void tst_modRegistry::rootKeyFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("root");

    QTest::newRow("HKEY_CLASSES_ROOT") << "HKEY_CLASSES_ROOT" << 0x80000000u;
    QTest::newRow("HKEY_CURRENT_USER") << "HKEY_CURRENT_USER" << 0x80000001u;
    QTest::newRow("HKEY_LOCAL_MACHINE") << "HKEY_LOCAL_MACHINE" << 0x80000002u;
    QTest::newRow("HKEY_USERS") << "HKEY_USERS" << 0x80000003u;
    QTest::newRow("HKEY_PERFORMANCE_DATA") << "HKEY_PERFORMANCE_DATA" << 0x80000004u;
    QTest::newRow("HKEY_CURRENT_CONFIG") << "HKEY_CURRENT_CONFIG" << 0x80000005u;
    QTest::newRow("HKEY_DYN_DATA") << "HKEY_DYN_DATA" << 0x80000006u;
    QTest::newRow("case differs") << "HKEY_current_user" << 0u;
    QTest::newRow("trailing blank") << "HKEY_USERS " << 0u;
    QTest::newRow("abbreviation") << "HKCU" << 0u;
}

void tst_modRegistry::rootKeyFromName()
{
    QFETCH(QString, name);
    QFETCH(uint, root);
    QCOMPARE(ModRegistry::rootKeyFromName(name), root);
}

void tst_modRegistry::malformedPathTouchesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("messageCount");

    QTest::newRow("trailing backslash") << "HKEY_CURRENT_USER\\Software\\Quillet\\" << 3;
    QTest::newRow("lower-case prefix") << "hkey_current_user\\Software" << 3;
    QTest::newRow("unknown root after a correct prefix") << "HKEY_Current_User\\Software" << 0;
}

void tst_modRegistry::malformedPathTouchesNothing()
{
    QFETCH(QString, path);
    QFETCH(int, messageCount);

    QString createPath = path;
    QCOMPARE(m_registry->createRegistryKey(createPath), platform::RegInvalidHandle);
    platform::RegResult written = platform::RegSuccess;
    write(path, QStringLiteral("Name"), QStringLiteral("Value"), &written);
    QCOMPARE(written, platform::RegInvalidHandle);
    // No root: a read gives the empty text, not the "Error" of a missing key.
    QCOMPARE(read(path, QStringLiteral("Name")), QString());
    QCOMPARE(m_messages.size(), messageCount);
    QVERIFY(!QFileInfo::exists(storeFolder()));
}

void tst_modRegistry::writeToMissingKeyChangesNothing()
{
    const QString missing = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet\\Missing");
    platform::RegResult written = platform::RegSuccess;
    QCOMPARE(write(missing, QStringLiteral("Name"), QStringLiteral("Value"), &written),
             QStringLiteral("Software\\Quillet\\Missing"));
    QCOMPARE(written, platform::RegFileNotFound);
    QVERIFY(!QFileInfo::exists(storeFolder()));
    QCOMPARE(read(missing, QStringLiteral("Name")), QStringLiteral("Error"));
    QVERIFY(m_messages.isEmpty());
}

void tst_modRegistry::keyExistsWithoutValues()
{
    QString path = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet\\Section");
    QCOMPARE(m_registry->createRegistryKey(path), platform::RegSuccess);
    QCOMPARE(path, QStringLiteral("Software\\Quillet\\Section"));
    QCOMPARE(m_closes->closes, std::vector<platform::RegResult>{platform::RegSuccess});

    // A missing value in an existing key reads as "Error" too; the key takes writes.
    QCOMPARE(read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet\\Section"), QStringLiteral("Name")),
             QStringLiteral("Error"));
    write(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet\\Section"), QStringLiteral("Name"), QStringLiteral("v"));
    QCOMPARE(read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet\\Section"), QStringLiteral("Name")),
             QStringLiteral("v"));
    // The keys above were created with it.
    QCOMPARE(read(QStringLiteral("HKEY_CURRENT_USER\\Software"), QStringLiteral("Name")), QStringLiteral("Error"));
}

void tst_modRegistry::createKeepsStoredValues()
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet");
    QString path = key;
    m_registry->createRegistryKey(path);
    write(key, QStringLiteral("Name"), QStringLiteral("kept"));
    path = key;
    m_registry->createRegistryKey(path);
    QCOMPARE(read(key, QStringLiteral("Name")), QStringLiteral("kept"));
}

void tst_modRegistry::readBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty value") << "" << "";
    QTest::newRow("plain text") << "0110" << "0110";
    QTest::newRow("blanks only") << "   " << "";
    QTest::newRow("trailing blanks stay") << "ab  " << "ab  ";
    QTest::newRow("leading blanks go") << "  ab" << "ab";
    QTest::newRow("utf-8") << QString::fromUtf8("/home/zo\u00eb") << QString::fromUtf8("/home/zo\u00eb");
    QTest::newRow("1,199 characters fit") << QString(1199, QLatin1Char('1')) << QString(1199, QLatin1Char('1'));
    QTest::newRow("1,200 characters do not") << QString(1200, QLatin1Char('1')) << "Error";
    QTest::newRow("far beyond the buffer") << QString(5000, QLatin1Char('0')) << "Error";
    QTest::newRow("1,199 bytes in 600 characters")
        << QString(599, QChar(0xe9)) + QLatin1Char('x') << QString(599, QChar(0xe9)) + QLatin1Char('x');
    QTest::newRow("1,200 bytes in 600 characters") << QString(600, QChar(0xe9)) << "Error";
}

void tst_modRegistry::readBack()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet");
    QString path = key;
    m_registry->createRegistryKey(path);
    platform::RegResult written = platform::RegFileNotFound;
    write(key, QStringLiteral("Value"), value, &written);
    QCOMPARE(written, platform::RegSuccess);
    QCOMPARE(read(key, QStringLiteral("Value")), expected);
    QCOMPARE(read(key, QStringLiteral("Value")), expected);
}

void tst_modRegistry::everyOperationClosesItsKey()
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet");
    QString path = key;
    m_registry->createRegistryKey(path);
    QCOMPARE(m_tracker->openKeys(), 0u);
    write(key, QStringLiteral("Long"), QString(1200, QLatin1Char('1')));
    QCOMPARE(m_tracker->openKeys(), 0u);
    QCOMPARE(read(key, QStringLiteral("Missing")), QStringLiteral("Error"));
    QCOMPARE(m_tracker->openKeys(), 0u);
    QCOMPARE(read(key, QStringLiteral("Long")), QStringLiteral("Error"));
    QCOMPARE(m_tracker->openKeys(), 0u);
    // Every close succeeded, the ones after a failed read too.
    QCOMPARE(m_closes->closes, std::vector<platform::RegResult>(4, platform::RegSuccess));
}

QTEST_APPLESS_MAIN(tst_modRegistry)
#include "tst_modregistry.moc"
