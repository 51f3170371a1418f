#include "splashscreen.h"

#include "appicon.h"

#include "settings/settingsstore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {

constexpr QSize ClientSize(226, 41);
constexpr int ProceedAfterMs = 2000;

} // namespace

SplashScreen::SplashScreen(SettingsStore &store, ClaimInstanceFn claimInstance, CreateMainWindowFn createMainWindow,
                     QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_store(store),
      m_claimInstance(std::move(claimInstance)),
      m_createMainWindow(std::move(createMainWindow)),
      m_proceedTimer(new QTimer(this))
{
    // The program's windows have fixed designs, left to right, in English; started right to
    // left (-reverse), Qt would turn only their captions and tick boxes, and a caption would
    // run into the box beside it. The splash opens the program's windows, so it decides.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(ClientSize);

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(logoPicture(devicePixelRatioF()));
    logo->setGeometry(QRect(QPoint(0, 0), LogoSize));

    m_proceedTimer->setObjectName(QStringLiteral("timerProceed"));
    m_proceedTimer->setInterval(ProceedAfterMs);
    m_proceedTimer->setSingleShot(true);
    connect(m_proceedTimer, &QTimer::timeout, this, &SplashScreen::proceed);
}

bool SplashScreen::start()
{
    // Before anything else, so that a second copy reads and writes nothing.
    if (!m_claimInstance())
        return false;
    m_store.setUpKeys();

    if (const QScreen *screen = this->screen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    show();
    m_proceedTimer->start();
    return true;
}

void SplashScreen::proceed()
{
    m_proceedTimer->stop();
    if (m_mainWindow)
        return;
    m_mainWindow = m_createMainWindow();
    // Shown before the splash goes, so the program never has no window and does not quit.
    m_mainWindow->show();
    close();
}
