#include "startup/launcharguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

Q_DECLARE_METATYPE(LaunchDecision::Mode)

using Mode = LaunchDecision::Mode;

class tst_LaunchArguments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void decision_data();
    void decision();
    void handedOver_data();
    void handedOver();

private:
    QTemporaryDir m_dir;
    QString m_workingFolderBefore;
};

void tst_LaunchArguments::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    for (const char *folder : {"Photos", "with blank", "-reverse"})
        QVERIFY(dir.mkpath(QString::fromLatin1(folder)));
    QFile photo(dir.filePath(QStringLiteral("Photos/a.jpg")));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.close();
    // "Café" in Latin-1, as an old camera card or archive may name a folder.
    QVERIFY(::mkdir((QFile::encodeName(m_dir.path()) + "/Caf\xe9").constData(), 0755) == 0);
    // Relative paths are the working folder's.
    m_workingFolderBefore = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void tst_LaunchArguments::cleanupTestCase() { QDir::setCurrent(m_workingFolderBefore); }

void tst_LaunchArguments::decision_data()
{
    // "{dir}" stands for the test's folder, which holds Photos/a.jpg, "with blank/" and
    // "-reverse/".
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("fromPath");

    const auto row = [](const char *name, const QStringList &arguments, Mode mode, const QString &from = QString()) {
        QTest::newRow(name) << arguments << mode << from;
    };
    row("no arguments", {}, Mode::Window);

    row("qt/platform", {"-platform", "offscreen"}, Mode::Window);
    row("qt/platform with two dashes", {"--platform", "offscreen"}, Mode::Window);
    row("qt/style and style sheet", {"-style", "fusion", "-stylesheet", "dark.qss"}, Mode::Window);
    row("qt/style and style sheet with =", {"-style=fusion", "--stylesheet=dark.qss"}, Mode::Window);
    row("qt/flags", {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "--testability"}, Mode::Window);
    row("qt/window options",
        {"-qwindowgeometry", "800x600+0+0", "-qwindowtitle", "Renamer", "-qwindowicon", "folder"}, Mode::Window);
    row("qt/x11 options",
        {"-display", ":1", "-geometry", "800x600", "-title", "T", "-icon", "i", "-name", "q", "-visual", "0x21"},
        Mode::Window);
    row("qt/plugins", {"-platformpluginpath", "/opt/qt", "-platformtheme", "gtk3", "-plugin", "evdevtouch"},
        Mode::Window);
    row("qt/debugger", {"-qmljsdebugger=port:1234"}, Mode::Window);
    // Qt takes the word after an option with a value as that value, whatever it looks like.
    row("qt/value like a run option", {"-qwindowtitle", "--yes"}, Mode::Window);
    row("qt/value like a path", {"-stylesheet", "{dir}/Photos"}, Mode::Window);
    row("qt/last option lacks its value", {"-platform"}, Mode::Window);

    row("session/restart", {"-session", "10d2c3e4f5_1700000000"}, Mode::Window);
    row("session/restart with folder", {"-session", "10d2c3e4f5_1700000000", "{dir}/Photos"}, Mode::Window,
        "{dir}/Photos");

    row("path/folder", {"{dir}/Photos"}, Mode::Window, "{dir}/Photos");
    row("path/folder with separator", {"{dir}/Photos/"}, Mode::Window, "{dir}/Photos");
    row("path/folder with dot segments", {"{dir}/with blank/../Photos/."}, Mode::Window, "{dir}/Photos");
    row("path/relative folder", {"Photos"}, Mode::Window, "{dir}/Photos");
    row("path/working folder", {"."}, Mode::Window, "{dir}");
    row("path/root", {"/"}, Mode::Window, "/");
    row("path/blank in name", {"{dir}/with blank"}, Mode::Window, "{dir}/with blank");
    row("path/dash in front of the name", {"./-reverse"}, Mode::Window, "{dir}/-reverse");
    row("path/file", {"{dir}/Photos/a.jpg"}, Mode::Window, "{dir}/Photos/a.jpg");
    row("path/several, the first", {"{dir}/with blank", "{dir}/Photos"}, Mode::Window, "{dir}/with blank");
    row("path/after qt options", {"-platform", "offscreen", "{dir}/Photos", "-reverse"}, Mode::Window,
        "{dir}/Photos");

    row("terminal/run", {"--from", "{dir}/Photos", "--prefix", "Trip ", "--yes"}, Mode::Terminal);
    row("terminal/help", {"--help"}, Mode::Terminal);
    row("terminal/short help", {"-h"}, Mode::Terminal);
    row("terminal/version", {"--version"}, Mode::Terminal);
    row("terminal/undo", {"--undo-last-run"}, Mode::Terminal);
    row("terminal/unknown option", {"--bogus"}, Mode::Terminal);
    row("terminal/folder and a run option", {"{dir}/Photos", "--yes"}, Mode::Terminal);
    row("terminal/qt option and a run option", {"-platform", "offscreen", "--dry-run"}, Mode::Terminal);
    // A run option's value is never read as one of Qt's options: the terminal reads it.
    row("terminal/run option with a value like qt's", {"--prefix", "-title", "--from", "{dir}/Photos"},
        Mode::Terminal);
    // Qt takes "=" only after these three; -platform=... would reach neither Qt nor the window.
    row("terminal/qt option with = where qt takes none", {"-platform=offscreen"}, Mode::Terminal);
    row("terminal/missing path", {"{dir}/gone"}, Mode::Terminal);
    row("terminal/existing and missing path", {"{dir}/Photos", "{dir}/gone"}, Mode::Terminal);
    row("terminal/empty argument", {""}, Mode::Terminal);
    row("terminal/lone dash", {"-"}, Mode::Terminal);
    row("terminal/end of options", {"--", "{dir}/Photos"}, Mode::Terminal);
}

void tst_LaunchArguments::decision()
{
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, fromPath);

    QByteArrayList argv{QByteArrayLiteral("/usr/bin/quillet")};
    for (const QString &argument : arguments)
        argv << QFile::encodeName(QString(argument).replace(QStringLiteral("{dir}"), m_dir.path()));
    const LaunchDecision decision = decideLaunch(argv);

    QCOMPARE(decision.mode, mode);
    QCOMPARE(decision.fromPath, QString(fromPath).replace(QStringLiteral("{dir}"), m_dir.path()));
}

void tst_LaunchArguments::handedOver_data()
{
    // As a file manager hands folders over: "{dir}" is the test's folder, "{url}" the same
    // as a file:// address. Bytes go as they are.
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("fromPath");
    QTest::addColumn<QString>("unopenedPath");
    QTest::addColumn<QString>("reason"); // a part of it

    const auto row = [](const char *name, const QByteArrayList &arguments, Mode mode, const QString &from,
                        const QString &unopened = QString(), const QString &reason = QString()) {
        QTest::newRow(name) << arguments << mode << from << unopened << reason;
    };
    row("address/folder", {"{url}/Photos"}, Mode::Window, "{dir}/Photos");
    row("address/folder with separator", {"{url}/Photos/"}, Mode::Window, "{dir}/Photos");
    row("address/escaped blank", {"{url}/with%20blank"}, Mode::Window, "{dir}/with blank");
    row("address/this computer by name", {"file://localhost{dir}/Photos"}, Mode::Window, "{dir}/Photos");
    row("address/file, its folder", {"{url}/Photos/a.jpg"}, Mode::Window, "{dir}/Photos/a.jpg");
    row("address/after qt options", {"-session", "1a2b_3", "{url}/Photos"}, Mode::Window, "{dir}/Photos");
    row("address/several, the first", {"{url}/with%20blank", "{url}/Photos"}, Mode::Window, "{dir}/with blank");
    row("address/missing folder", {"{url}/gone"}, Mode::Window, "", "file://{dir}/gone", "does not exist");
    row("address/another computer", {"sftp://example.org/home/me/Photos"}, Mode::Window, "",
        "sftp://example.org/home/me/Photos", "this computer");
    row("address/another computer's file address", {"file://example.org/Photos"}, Mode::Window, "",
        "file://example.org/Photos", "this computer");
    row("address/name in another encoding", {"{url}/Caf%E9"}, Mode::Window, "", "", "encoding");
    row("name in another encoding", {"{dir}/Caf\xe9"}, Mode::Window, "", "", "encoding");
    row("name in another encoding, relative", {"Caf\xe9"}, Mode::Window, "", "", "encoding");
    row("name in another encoding, then a folder", {"{dir}/Caf\xe9", "{dir}/Photos"}, Mode::Window, "", "",
        "encoding");
    row("name in another encoding that is not there", {"{dir}/Gon\xe9"}, Mode::Terminal, "");
    // The word is still the terminal's where it looks like a path the terminal may know.
    row("terminal/no scheme", {"://Photos"}, Mode::Terminal, "");
    row("terminal/address and a run option", {"{url}/Photos", "--yes"}, Mode::Terminal, "");
}

void tst_LaunchArguments::handedOver()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, fromPath);
    QFETCH(QString, unopenedPath);
    QFETCH(QString, reason);

    const QByteArray dir = QFile::encodeName(m_dir.path());
    const QByteArray url = QUrl::fromLocalFile(m_dir.path()).toEncoded();
    QByteArrayList argv{QByteArrayLiteral("/usr/bin/quillet")};
    for (QByteArray argument : arguments)
        argv << argument.replace("{url}", url).replace("{dir}", dir);
    const LaunchDecision decision = decideLaunch(argv);

    QCOMPARE(decision.mode, mode);
    QCOMPARE(decision.fromPath, QString(fromPath).replace(QStringLiteral("{dir}"), m_dir.path()));
    if (mode == Mode::Terminal || reason.isEmpty()) {
        QCOMPARE(decision.unopenedPath, QString());
        return;
    }
    QVERIFY2(decision.unopenedReason.contains(reason), qPrintable(decision.unopenedReason));
    if (!unopenedPath.isEmpty())
        QCOMPARE(decision.unopenedPath, QString(unopenedPath).replace(QStringLiteral("{dir}"), m_dir.path()));
    else
        QVERIFY2(decision.unopenedPath.contains(m_dir.path() + QStringLiteral("/Caf")),
                 qPrintable(decision.unopenedPath));
}

QTEST_GUILESS_MAIN(tst_LaunchArguments)
#include "tst_launcharguments.moc"
