#include "recordingregistry.h"

#include "settings/settingsstore.h"
#include "startup/appicon.h"
#include "startup/splashscreen.h"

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

class tst_SplashScreen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondCopyStopsBeforeAnything();
    void firstCopySetsUpKeysAndShowsTheLogo();
    void tickShowsMainWindowOnceThenCloses();
    void timerIsWiredToTheTick();
    void logoSharpAtEveryScale_data();
    void logoSharpAtEveryScale();
    void applicationIconHasEveryDesktopSize_data();
    void applicationIconHasEveryDesktopSize();

private:
    SplashScreen *makeSplash(bool mayRun);

    RecordingRegistry m_registry;
    std::unique_ptr<SettingsStore> m_store;
    int m_claims = 0;
    int m_mainWindowsMade = 0;
    std::vector<std::unique_ptr<QWidget>> m_mainWindows;
    QPointer<SplashScreen> m_splash;
    std::unique_ptr<WindowEventLog> m_log;
};

void tst_SplashScreen::init()
{
    m_registry.calls.clear();
    m_store = std::make_unique<SettingsStore>(m_registry);
    m_claims = 0;
    m_mainWindowsMade = 0;
    m_log = std::make_unique<WindowEventLog>();
}

void tst_SplashScreen::cleanup()
{
    delete m_splash;
    m_mainWindows.clear();
    m_log.reset();
    m_store.reset();
}

SplashScreen *tst_SplashScreen::makeSplash(bool mayRun)
{
    m_splash = new SplashScreen(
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

void tst_SplashScreen::secondCopyStopsBeforeAnything()
{
    SplashScreen *splash = makeSplash(false);

    QVERIFY(!splash->start());

    QCOMPARE(m_claims, 1);
    QCOMPARE(m_registry.calls, QStringList());
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->proceedTimer()->isActive());
    QCOMPARE(m_mainWindowsMade, 0);
}

void tst_SplashScreen::firstCopySetsUpKeysAndShowsTheLogo()
{
    SplashScreen *splash = makeSplash(true);

    QVERIFY(splash->start());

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

    QVERIFY(splash->proceedTimer()->isActive());
    QVERIFY(splash->proceedTimer()->isSingleShot());
    QCOMPARE(splash->proceedTimer()->interval(), 2000);
    QCOMPARE(m_mainWindowsMade, 0);
}

void tst_SplashScreen::tickShowsMainWindowOnceThenCloses()
{
    SplashScreen *splash = makeSplash(true);
    QVERIFY(splash->start());
    m_log->watch(splash, QStringLiteral("splash"));
    const qsizetype registryCallsAtLoad = m_registry.calls.size();

    splash->proceed();
    QCOMPARE(m_mainWindowsMade, 1);
    // A second tick, before the closed splash is gone, must not make another window.
    splash->proceed();

    QCOMPARE(m_mainWindowsMade, 1);
    QVERIFY(m_mainWindows.front()->isVisible());
    QVERIFY(!splash->proceedTimer()->isActive());
    QCOMPARE(m_log->lines, (QStringList{QStringLiteral("main window shown"), QStringLiteral("splash closed")}));
    // The splash itself reads and writes no settings.
    QCOMPARE(m_registry.calls.size(), registryCallsAtLoad);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_splash.isNull());
    QVERIFY(m_mainWindows.front()->isVisible());
}

void tst_SplashScreen::timerIsWiredToTheTick()
{
    SplashScreen *splash = makeSplash(true);
    QVERIFY(splash->start());
    // Only the wiring is under test here, not the two seconds.
    splash->proceedTimer()->start(0);

    QTRY_COMPARE_WITH_TIMEOUT(m_mainWindowsMade, 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_splash.isNull(), 5000);
    QCOMPARE(m_mainWindowsMade, 1);
}

void tst_SplashScreen::applicationIconHasEveryDesktopSize_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
}

void tst_SplashScreen::applicationIconHasEveryDesktopSize()
{
    QFETCH(int, size);
    const QIcon icon = applicationIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage picture = icon.pixmap(QSize(size, size)).toImage();
    QCOMPARE(picture.size(), QSize(size, size));
    // Transparent corners around the quill's rounded square.
    QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
}

void tst_SplashScreen::logoSharpAtEveryScale_data()
{
    QTest::addColumn<qreal>("ratio");
    for (const qreal ratio : {1.25, 1.5, 2.0, 3.0})
        QTest::addRow("%g", ratio) << ratio;
}

namespace {
// The share of a picture's pixels that are the logo's black or its paper colour, not a mix:
// what a sharp edge leaves, and a scaled bitmap blurs.
double pureShare(const QImage &picture)
{
    const QColor paper(0xf2, 0xe6, 0xc9);
    qsizetype pure = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const auto near = [&c](const QColor &to) {
                return std::abs(c.red() - to.red()) + std::abs(c.green() - to.green()) + std::abs(c.blue() - to.blue()) < 24;
            };
            pure += near(Qt::black) || near(paper);
        }
    }
    return double(pure) / double(picture.width() * picture.height());
}
} // namespace

// On a screen scaled 1.25, 1.5, 2 or 3 times the logo is drawn for the screen's pixels: as
// sharp as the designed bitmap is at 1, neither its pixels doubled nor blurred by scaling.
void tst_SplashScreen::logoSharpAtEveryScale()
{
    QFETCH(qreal, ratio);
    const QImage designed = logoPicture(1.0).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(designed.size(), QSize(137, 25));

    const QPixmap picture = logoPicture(ratio);
    QCOMPARE(picture.devicePixelRatio(), ratio);
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(137, 25));
    const QImage drawn = picture.toImage().convertToFormat(QImage::Format_RGB32);
    const QImage doubled = designed.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage smoothed = designed.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // The same logo: black around, the paper colour where the quill and the name are.
    QCOMPARE(drawn.pixelColor(drawn.width() - 2, 1), QColor(Qt::black));
    const double share = pureShare(drawn);
    QVERIFY2(share > pureShare(smoothed) + 0.02, qPrintable(QStringLiteral("%1 against %2").arg(share).arg(pureShare(smoothed))));
    QVERIFY2(share >= pureShare(designed) - 0.03, qPrintable(QStringLiteral("%1 against %2").arg(share).arg(pureShare(designed))));
    QVERIFY(drawn != doubled);
    // Where the designed bitmap has its paper colour, so does the drawing, mostly.
    int agree = 0;
    int paper = 0;
    for (int y = 0; y < designed.height(); ++y) {
        for (int x = 0; x < designed.width(); ++x) {
            if (qGray(designed.pixel(x, y)) < 200)
                continue;
            ++paper;
            agree += qGray(drawn.pixel(int((x + 0.5) * ratio), int((y + 0.5) * ratio))) > 100;
        }
    }
    QVERIFY(paper > 100);
    QVERIFY2(agree > paper * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(agree).arg(paper)));
}

QTEST_MAIN(tst_SplashScreen)
#include "tst_splashscreen.moc"
