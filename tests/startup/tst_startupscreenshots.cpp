#include "recordingregistry.h"

#include "settings/settingsstore.h"
#include "startup/frmhelpthem.h"
#include "startup/frmsplash.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

// Pictures of the splash and of each help section, for a person to look at: see
// screenshots/ in this test's build folder.
class tst_StartupScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void splash();
    void helpSections_data();
    void helpSections();

private:
    QDir m_folder;
};

void tst_StartupScreenshots::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QDir().mkpath(QStringLiteral(QUILLET_SCREENSHOT_DIR)));
    m_folder = QDir(QStringLiteral(QUILLET_SCREENSHOT_DIR));
}

void tst_StartupScreenshots::splash()
{
    RecordingRegistry registry;
    SettingsStore store(registry);
    QPointer<frmSplash> splash = new frmSplash(store, [] { return true; }, [] { return nullptr; });
    QVERIFY(splash->Form_Load());
    QVERIFY(QTest::qWaitForWindowExposed(splash));

    const QImage picture = splash->grab().toImage();
    QCOMPARE(picture.size(), QSize(226, 41));
    // Beside the logo the splash is black.
    QCOMPARE(picture.pixelColor(200, 35), QColor(0, 0, 0));
    QVERIFY(picture.save(m_folder.filePath(QStringLiteral("splash.png"))));
    delete splash;
}

void tst_StartupScreenshots::helpSections_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("file");

    QTest::newRow("Introduction") << 0 << "help-introduction.png";
    QTest::newRow("Basic Use") << 1 << "help-basic-use.png";
    QTest::newRow("Step by Step") << 2 << "help-step-by-step.png";
    QTest::newRow("About Us") << 3 << "help-about-us.png";
}

void tst_StartupScreenshots::helpSections()
{
    QFETCH(int, section);
    QFETCH(QString, file);
    frmHelpThem help([](const QString &) {});
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(help.findChild<QPushButton *>(QStringLiteral("cmdHelp%1").arg(section)), Qt::LeftButton);

    const QImage picture = help.grab().toImage();
    QCOMPARE(picture.size(), QSize(685, 351));
    QVERIFY(picture.save(m_folder.filePath(file)));
}

QTEST_MAIN(tst_StartupScreenshots)
#include "tst_startupscreenshots.moc"
