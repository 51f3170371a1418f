// The program started as a file manager, a desktop or a session manager starts it: with a
// folder or a file to open, and with Qt's own options, on no display but the offscreen one.

#include "cli/exitcodes.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int StartTimeoutMs = 20000;

// One user's private folders, and the folders and file to open.
class World {
public:
    bool make()
    {
        if (!m_root.isValid())
            return false;
        for (const char *name : {"home", "config", "data", "state", "cache", "runtime", "Photos", "with blank"}) {
            if (!QDir(m_root.path()).mkpath(QString::fromLatin1(name)))
                return false;
        }
        QFile photo(path(QStringLiteral("Photos/a.jpg")));
        if (!photo.open(QIODevice::WriteOnly))
            return false;
        photo.close();
        return QFile::setPermissions(path(QStringLiteral("runtime")),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString &name) const { return m_root.filePath(name); }
    QString root() const { return m_root.path(); }
    QString withRoot(QString text) const { return text.replace(QStringLiteral("{dir}"), m_root.path()); }

    // No display of any kind: without a platform the window could not start at all.
    std::unique_ptr<QProcess> start(const QStringList &arguments, bool offscreenByEnvironment) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        if (offscreenByEnvironment)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));

        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(root());
        QStringList withFolders;
        for (const QString &argument : arguments)
            withFolders << withRoot(argument);
        process->start(QStringLiteral(QUILLET_BINARY), withFolders);
        return process;
    }

    // What the window's From box last stored, as the next start reads it.
    QString storedFromFolder() const
    {
        const std::unique_ptr<platform::Registry> registry =
            platform::makeUserRegistry(path(QStringLiteral("config/Quillet")).toStdString());
        SettingsStore store(*registry);
        return store.readSetting(settingkeys::LastFromFolder, QString());
    }

    bool storeMade() const { return QFile::exists(path(QStringLiteral("config/Quillet"))); }

private:
    QTemporaryDir m_root;
};

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(StartTimeoutMs);
}

} // namespace

class tst_Launch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void windowTakesTheFolder_data();
    void windowTakesTheFolder();
    void qtOptionsAloneOpenTheWindow();
    void missingPathIsTheTerminals();
    void unopenedFolderIsTheWindows_data();
    void helpNamesTheWindowsFolder();
    void unopenedFolderIsTheWindows();
};

void tst_Launch::windowTakesTheFolder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("offscreenByEnvironment");
    QTest::addColumn<QString>("fromFolder");

    QTest::newRow("folder") << QStringList{"{dir}/Photos"} << true << "{dir}/Photos/";
    QTest::newRow("file, its folder") << QStringList{"{dir}/Photos/a.jpg"} << true << "{dir}/Photos/";
    QTest::newRow("relative folder") << QStringList{"Photos"} << true << "{dir}/Photos/";
    // As a file manager's %U hands it over.
    QTest::newRow("file address") << QStringList{"file://{dir}/with%20blank"} << true << "{dir}/with blank/";
    // The platform comes from the option alone: without it Qt finds no display.
    QTest::newRow("qt's options and a session restart")
        << QStringList{"-platform", "offscreen", "-session", "1a2b3c_1700000000", "-style", "fusion", "{dir}/Photos"}
        << false << "{dir}/Photos/";
}

void tst_Launch::windowTakesTheFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, offscreenByEnvironment);
    QFETCH(QString, fromFolder);
    World world;
    QVERIFY(world.make());

    auto process = world.start(arguments, offscreenByEnvironment);
    QVERIFY(process->waitForStarted(StartTimeoutMs));
    // Only the window's From box stores a From folder.
    const QString expected = world.withRoot(fromFolder);
    QTRY_VERIFY_WITH_TIMEOUT(world.storedFromFolder() == expected || process->state() != QProcess::Running,
                             StartTimeoutMs);
    QVERIFY2(process->state() == QProcess::Running, process->readAllStandardError().constData());
    QCOMPARE(world.storedFromFolder(), expected);
    stop(*process);
}

void tst_Launch::qtOptionsAloneOpenTheWindow()
{
    World world;
    QVERIFY(world.make());
    auto process = world.start({QStringLiteral("-platform"), QStringLiteral("offscreen")}, false);
    QVERIFY(process->waitForStarted(StartTimeoutMs));
    // The splash sets up the store once the window's start is under way; the terminal
    // would have refused the option before that.
    QTRY_VERIFY_WITH_TIMEOUT(world.storeMade() || process->state() != QProcess::Running, StartTimeoutMs);
    QVERIFY2(process->state() == QProcess::Running, process->readAllStandardError().constData());
    QCOMPARE(world.storedFromFolder(), QString());
    stop(*process);
}

void tst_Launch::missingPathIsTheTerminals()
{
    World world;
    QVERIFY(world.make());
    auto process = world.start({QStringLiteral("{dir}/gone")}, true);
    QVERIFY(process->waitForFinished(StartTimeoutMs));
    QCOMPARE(process->exitCode(), exitcode::Refused);
    QVERIFY(QString::fromUtf8(process->readAllStandardError())
                .startsWith(world.withRoot(QStringLiteral("quillet: unexpected argument '{dir}/gone'.\n"))));
    QVERIFY(!world.storeMade());
}

void tst_Launch::unopenedFolderIsTheWindows_data()
{
    QTest::addColumn<QString>("argument");

    QTest::newRow("another computer's folder") << "sftp://example.org/Photos";
    QTest::newRow("address of a missing folder") << "file://{dir}/gone";
}

// A folder handed over that the window cannot open still opens the window, which says so;
// nothing is refused on a terminal nobody sees.
void tst_Launch::unopenedFolderIsTheWindows()
{
    QFETCH(QString, argument);
    World world;
    QVERIFY(world.make());
    auto process = world.start({argument}, true);
    QVERIFY(process->waitForStarted(StartTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(world.storeMade() || process->state() != QProcess::Running, StartTimeoutMs);
    QVERIFY2(process->state() == QProcess::Running, process->readAllStandardError().constData());
    QVERIFY(!process->readAllStandardError().contains("unexpected argument"));
    stop(*process);
}

// The terminal's help says how the window is started on a folder, as file managers do.
void tst_Launch::helpNamesTheWindowsFolder()
{
    World world;
    QVERIFY(world.make());
    auto process = world.start({QStringLiteral("--help")}, false);
    QVERIFY(process->waitForFinished(StartTimeoutMs));
    QCOMPARE(process->exitCode(), exitcode::Done);
    const QString help = QString::fromUtf8(process->readAllStandardOutput());
    QVERIFY2(help.contains(QStringLiteral("quillet FOLDER opens it with FOLDER as the From\nfolder")), qPrintable(help));
}

QTEST_GUILESS_MAIN(tst_Launch)
#include "tst_launch.moc"
