#include "windowrun.h"

#include "mainwindow/mainwindow.h"
#include "platform/filesystem.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A zero-interval timer fires on every turn of the event loop, so the longest time between
// two of its ticks is the longest time the window could not answer the user.
class EventLoopGapProbe {
public:
    EventLoopGapProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = {};
        m_last = Clock::now();
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return std::chrono::duration<double>(m_longest).count();
    }

private:
    void tick()
    {
        const Clock::time_point now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

template <typename T>
T *control(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("the main window has no control named %s", name);
    return widget;
}

void letWindowSettle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

WindowRunFigures runThroughWindow(const WindowRun &run)
{
    const std::unique_ptr<platform::Registry> registry = platform::makeUserRegistry(run.storeFolder.toStdString());
    SettingsStore store(*registry);
    store.setUpKeys();
    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();

    std::optional<QString> dialogAnswer;
    std::optional<Clock::time_point> reviewAskedAt;
    QString refusal;
    const ChooseFolderFn chooseFolder = [&](const FolderDialogRequest &) { return dialogAnswer; };
    const MessageBoxFn answerBox = [&](const MessageBoxRequest &request) {
        if (request.title == QLatin1String("Review before proceeding ...")) {
            reviewAskedAt = Clock::now();
            return run.stopAtReview ? MessageButton::Cancel : MessageButton::Ok;
        }
        if (request.buttons == MessageButtons::YesNo)
            return MessageButton::No; // "Clear current settings?": keep them
        refusal = request.text;
        return MessageButton::Ok;
    };

    MainWindow window(store, *fileSystem, chooseFolder, answerBox);
    window.show();
    letWindowSettle();

    auto *okay = control<QAbstractButton>(window, "cmdWarning");
    if (okay->isVisibleTo(&window) && okay->isEnabled())
        okay->click();
    // The chooser answers a file name inside the folder, as the dialog does.
    dialogAnswer = run.fromFolder + QStringLiteral("Just open the folder you want to use.");
    control<QAbstractButton>(window, "cmdSetFromFolder")->click();
    dialogAnswer = run.toFolder + QStringLiteral("Just open the folder you want to use.");
    control<QAbstractButton>(window, "cmdSetToFolder")->click();
    if (run.deleteOriginals)
        control<QAbstractButton>(window, "chbDeleteAfterSuccess")->click();
    if (!run.orderEntry.isEmpty())
        control<QAction>(window, run.orderEntry.toLatin1().constData())->trigger();
    if (!run.limitZeros)
        control<QAbstractButton>(window, "chbLimitZeros")->click();
    if (!run.filterTypes.isEmpty()) {
        control<QAbstractButton>(window, "chbFilterOn")->click();
        control<QLineEdit>(window, "tbFilterOn")->setText(run.filterTypes);
    }
    auto *runButton = control<QAbstractButton>(window, "cmdRunQuillet");
    if (!runButton->isEnabled())
        qFatal("\"Run Quillet\" is not enabled after both folders were chosen");
    letWindowSettle();

    EventLoopGapProbe probe;
    probe.start();
    const Clock::time_point started = Clock::now();
    runButton->click();
    const Clock::time_point ended = Clock::now();

    WindowRunFigures figures;
    figures.longestGapSeconds = probe.stop();
    figures.seconds = secondsBetween(started, run.stopAtReview && reviewAskedAt ? *reviewAskedAt : ended);
    figures.fileCount = window.runState().fileCount;
    figures.status = refusal.isEmpty() ? control<QLabel>(window, "lblStatus")->text() : refusal;
    figures.peakKiB = peakResidentKiB();
    return figures;
}
