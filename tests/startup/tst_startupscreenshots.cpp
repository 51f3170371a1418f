#include "recordingregistry.h"

#include "support/picturecheck.h"
#include "support/testpalettes.h"

#include "settings/settingsstore.h"
#include "help/helpwindow.h"
#include "startup/splashscreen.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

// Pictures of the splash and of each help section, for a person to look at (see
// screenshots/ in this test's build folder), and what must hold in them: the splash black
// beside its logo, every text of a help section readable on its background.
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
    QPointer<SplashScreen> splash = new SplashScreen(store, [] { return true; }, [] { return nullptr; });
    QVERIFY(splash->start());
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
    QTest::addColumn<QPalette>("palette");

    for (const auto &[theme, palette] : {std::pair{"light", testpalettes::light()}, std::pair{"dark", testpalettes::dark()}}) {
        QTest::addRow("%s/Introduction", theme) << 0 << QStringLiteral("help-introduction-%1.png").arg(theme) << palette;
        QTest::addRow("%s/Basic Use", theme) << 1 << QStringLiteral("help-basic-use-%1.png").arg(theme) << palette;
        QTest::addRow("%s/Step by Step", theme) << 2 << QStringLiteral("help-step-by-step-%1.png").arg(theme) << palette;
        QTest::addRow("%s/About Us", theme) << 3 << QStringLiteral("help-about-us-%1.png").arg(theme) << palette;
    }
}

void tst_StartupScreenshots::helpSections()
{
    QFETCH(int, section);
    QFETCH(QString, file);
    QFETCH(QPalette, palette);
    testpalettes::ScopedPalette applied(palette);
    HelpWindow help([](const QString &) {});
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(help.findChild<QPushButton *>(QStringLiteral("cmdHelp%1").arg(section)), Qt::LeftButton);

    const QImage picture = help.grab().toImage();
    QCOMPARE(picture.size(), QSize(685, 351));
    int texts = 0;
    for (QWidget *control : help.findChildren<QWidget *>()) {
        const auto *button = qobject_cast<QAbstractButton *>(control);
        const auto *label = qobject_cast<QLabel *>(control);
        const auto *box = qobject_cast<QPlainTextEdit *>(control);
        const QString text = button ? button->text() : label ? label->text() : box ? box->toPlainText() : QString();
        if (text.trimmed().isEmpty() || !control->isVisibleTo(&help) || !control->isEnabled())
            continue;
        const QWidget *top = help.childAt(control->mapTo(&help, control->rect().center()));
        if (top != control && !control->isAncestorOf(top))
            continue;
        ++texts;
        QVERIFY2(captionContrast(picture, pictureArea(help, control, picture)) >= windowlook::LargeTextContrast,
                 control->objectName().toUtf8().constData());
    }
    QVERIFY(texts > 0);
    QVERIFY(picture.save(m_folder.filePath(file)));
}

QTEST_MAIN(tst_StartupScreenshots)
#include "tst_startupscreenshots.moc"
