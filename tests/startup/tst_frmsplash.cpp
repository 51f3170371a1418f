#include "recordingregistry.h"

#include "settings/settingsstore.h"
#include "startup/appicon.h"
#include "startup/frmsplash.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Writes "<name> shown" and "<name> closed" as the watched windows see those events.
class WindowEventLog : public QObject {
public:
    QStringList lines;

    void watch(QWidget *window, const QString &name)
    {
        window->installEventFilter(this);
        m_names.insert(window, name);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            lines << m_names.value(watched) + QStringLiteral(" shown");
        else if (event->type() == QEvent::Close)
            lines << m_names.value(watched) + QStringLiteral(" closed");
        return false;
    }

private:
    QHash<QObject *, QString> m_names;
};

} // namespace

class tst_frmSplash : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondCopyStopsBeforeAnything();
    void firstCopySetsUpKeysAndShowsTheLogo();
    void tickShowsMainWindowOnceThenCloses();
    void timerIsWiredToTheTick();
    void applicationIconHasEveryDesktopSize_data();
    void applicationIconHasEveryDesktopSize();

private:
    frmSplash *makeSplash(bool mayRun);

    RecordingRegistry m_registry;
    std::unique_ptr<SettingsStore> m_store;
    int m_claims = 0;
    int m_mainWindowsMade = 0;
    std::vector<std::unique_ptr<QWidget>> m_mainWindows;
    QPointer<frmSplash> m_splash;
    std::unique_ptr<WindowEventLog> m_log;
};

void tst_frmSplash::init()
{
    m_registry.calls.clear();
    m_store = std::make_unique<SettingsStore>(m_registry);
    m_claims = 0;
    m_mainWindowsMade = 0;
    m_log = std::make_unique<WindowEventLog>();
}

void tst_frmSplash::cleanup()
{
    delete m_splash;
    m_mainWindows.clear();
    m_log.reset();
    m_store.reset();
}

frmSplash *tst_frmSplash::makeSplash(bool mayRun)
{
    m_splash = new frmSplash(
        *m_store,
        [this, mayRun] {
            ++m_claims;
            return mayRun;
        },
        [this] {
            ++m_mainWindowsMade;
            m_mainWindows.push_back(std::make_unique<QWidget>());
            m_log->watch(m_mainWindows.back().get(), QStringLiteral("main window"));
            return m_mainWindows.back().get();
        });
    return m_splash;
}

void tst_frmSplash::secondCopyStopsBeforeAnything()
{
    frmSplash *splash = makeSplash(false);

    QVERIFY(!splash->Form_Load());

    QCOMPARE(m_claims, 1);
    QCOMPARE(m_registry.calls, QStringList());
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->timerProceed()->isActive());
    QCOMPARE(m_mainWindowsMade, 0);
}

void tst_frmSplash::firstCopySetsUpKeysAndShowsTheLogo()
{
    frmSplash *splash = makeSplash(true);

    QVERIFY(splash->Form_Load());

    QCOMPARE(m_claims, 1);
    // The application key, then the section's key below it; nothing read or written.
    QCOMPARE(m_registry.calls.size(), 4);
    QCOMPARE(m_registry.calls.at(0), QStringLiteral("create Software\\Quillet"));
    QCOMPARE(m_registry.calls.at(1), QStringLiteral("close"));
    QVERIFY2(m_registry.calls.at(2).startsWith(QStringLiteral("create Software\\Quillet\\")),
             qPrintable(m_registry.calls.at(2)));
    QCOMPARE(m_registry.calls.at(3), QStringLiteral("close"));

    QVERIFY(splash->isVisible());
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash->size(), QSize(226, 41));
    QCOMPARE(splash->geometry().center(), splash->screen()->geometry().center());
    QCOMPARE(splash->palette().color(QPalette::Window), QColor(0, 0, 0));
    auto *logo = splash->findChild<QLabel *>(QStringLiteral("imgLogo"));
    QVERIFY(logo);
    QCOMPARE(logo->geometry(), QRect(0, 0, 137, 25));
    QCOMPARE(logo->pixmap().size(), QSize(137, 25));

    QVERIFY(splash->timerProceed()->isActive());
    QVERIFY(splash->timerProceed()->isSingleShot());
    QCOMPARE(splash->timerProceed()->interval(), 2000);
    QCOMPARE(m_mainWindowsMade, 0);
}

void tst_frmSplash::tickShowsMainWindowOnceThenCloses()
{
    frmSplash *splash = makeSplash(true);
    QVERIFY(splash->Form_Load());
    m_log->watch(splash, QStringLiteral("splash"));
    const qsizetype registryCallsAtLoad = m_registry.calls.size();

    splash->timerProceed_Timer();
    QCOMPARE(m_mainWindowsMade, 1);
    // A second tick, before the closed splash is gone, must not make another window.
    splash->timerProceed_Timer();

    QCOMPARE(m_mainWindowsMade, 1);
    QVERIFY(m_mainWindows.front()->isVisible());
    QVERIFY(!splash->timerProceed()->isActive());
    QCOMPARE(m_log->lines, (QStringList{QStringLiteral("main window shown"), QStringLiteral("splash closed")}));
    // The splash itself reads and writes no settings.
    QCOMPARE(m_registry.calls.size(), registryCallsAtLoad);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_splash.isNull());
    QVERIFY(m_mainWindows.front()->isVisible());
}

void tst_frmSplash::timerIsWiredToTheTick()
{
    frmSplash *splash = makeSplash(true);
    QVERIFY(splash->Form_Load());
    // Only the wiring is under test here, not the two seconds.
    splash->timerProceed()->start(0);

    QTRY_COMPARE_WITH_TIMEOUT(m_mainWindowsMade, 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_splash.isNull(), 5000);
    QCOMPARE(m_mainWindowsMade, 1);
}

void tst_frmSplash::applicationIconHasEveryDesktopSize_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
}

void tst_frmSplash::applicationIconHasEveryDesktopSize()
{
    QFETCH(int, size);
    const QIcon icon = applicationIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage picture = icon.pixmap(QSize(size, size)).toImage();
    QCOMPARE(picture.size(), QSize(size, size));
    // Transparent corners around the quill's rounded square.
    QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
}

QTEST_MAIN(tst_frmSplash)
#include "tst_frmsplash.moc"
