#pragma once

#include <QWidget>

#include <functional>

class QTimer;
class SettingsStore;

// The borderless window the program starts in: it refuses a second copy, makes sure the
// settings keys exist, shows the logo for two seconds and hands over to the main window.
// It closes itself once the main window is shown and is then destroyed.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // True when this copy may run; false when another copy already does.
    using ClaimInstanceFn = std::function<bool()>;
    // Makes the main window; it is owned by the caller and must outlive the splash's tick.
    using CreateMainWindowFn = std::function<QWidget *()>;

    SplashScreen(SettingsStore &store, ClaimInstanceFn claimInstance, CreateMainWindowFn createMainWindow,
              QWidget *parent = nullptr);

    // The start: false when another copy is running, and then nothing else has happened:
    // no settings touched, nothing shown. Otherwise the keys are set up and the splash
    // is on the screen, centred, with its timer running.
    bool start();

    QTimer *proceedTimer() const { return m_proceedTimer; }

public slots:
    void proceed();

private:
    SettingsStore &m_store;
    ClaimInstanceFn m_claimInstance;
    CreateMainWindowFn m_createMainWindow;
    QTimer *m_proceedTimer;
    QWidget *m_mainWindow = nullptr;
};
