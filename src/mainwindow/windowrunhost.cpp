#include "windowrunhost.h"

#include "nativedialogs.h"
#include "run/runresult.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <utility>

WindowRunHost::WindowRunHost(Window window, platform::FileSystem &fileSystem, RunJournal *journal,
                             MessageBoxFn messageBox)
    : m_window(std::move(window)),
      m_messageBox(std::move(messageBox)),
      m_driver(*this, fileSystem, journal)
{
}

void WindowRunHost::run(const RenameOptions &options, RunState &state)
{
    // Clicks that arrive while a run lets events through must not start another one.
    if (m_driver.running())
        return;
    // The run's first chance to let events through always takes it.
    m_sinceEventsRan.invalidate();
    // The status line's texts stay the run's own; why an error ending came is told beside
    // them, until the next run.
    QLabel *statusLine = m_window.statusLine;
    statusLine->setToolTip(QString());
    statusLine->setAccessibleDescription(QString());
    m_window.withdrawEnding();
    m_runEnding.reset();
    const RunResult result = m_driver.run(options, state);
    showPendingStatus();
    const bool errorEnding = result.outcome == RunOutcome::Failed || result.outcome == RunOutcome::Refused;
    if (errorEnding && !result.errorCause.isEmpty()) {
        statusLine->setToolTip(result.errorCause);
        statusLine->setAccessibleDescription(result.errorCause);
    }
    // The ending stands on a status line that screen readers do not speak by themselves,
    // and the closing question took their attention meanwhile.
    if (result.outcome == RunOutcome::Done || errorEnding) {
        QString ending = result.outcome == RunOutcome::Done && m_runEnding ? *m_runEnding : statusLine->text();
        // The cause as a sentence of its own after the ending's.
        if (errorEnding && !result.errorCause.isEmpty())
            ending += QLatin1Char(' ') + result.errorCause.at(0).toUpper() + result.errorCause.mid(1) + QLatin1Char('.');
        m_window.tellEnding(ending);
    }
}

void WindowRunHost::setStatus(const QString &text)
{
    if (m_driver.running())
        m_pendingStatus = text;
    else
        m_window.showStatus(text);
}

void WindowRunHost::showPendingStatus()
{
    if (m_pendingStatus)
        m_window.showStatus(*std::exchange(m_pendingStatus, std::nullopt));
}

MessageButton WindowRunHost::showMessage(const MessageBoxRequest &request)
{
    showPendingStatus();
    const MessageButton answer =
        m_messageBox ? m_messageBox(request) : nativedialogs::showMessageBox(m_window.window, request);
    // What came in while the box was up runs at the run's next chance, however soon after the
    // last turn of the event loop that comes and however fast the rest of the run then goes.
    m_sinceEventsRan.invalidate();
    return answer;
}

void WindowRunHost::processEvents()
{
    // The run asks after every file and every piece of a large copy, thousands of times a
    // second. Turning the event loop that often only repaints the status line for texts no
    // one can read (it costs more than copying small files); a turn every few milliseconds
    // still answers the user and a close at once.
    constexpr qint64 turnIntervalNs = 8'000'000;
    if (m_sinceEventsRan.isValid() && m_sinceEventsRan.nsecsElapsed() < turnIntervalNs)
        return;
    showPendingStatus();
    QCoreApplication::processEvents();
    m_sinceEventsRan.start();
}

// Each step shows on its control at once, raising the control's change handler as typing
// would.
void WindowRunHost::reported(const RunEvent &event)
{
    switch (event.kind) {
    case RunEvent::Kind::FilterCleaned:
        m_window.filterBox->setText(event.text);
        break;
    case RunEvent::Kind::ExtensionCleaned:
        m_window.extensionBox->setText(event.text);
        break;
    case RunEvent::Kind::ClosingReached:
        // The completion text, as the status line has it now: the grace note may have
        // taken it away by the time the closing question is answered.
        m_runEnding = m_pendingStatus.value_or(m_window.statusLine->text());
        m_window.graceNoteTimer->start();
        break;
    case RunEvent::Kind::SettingsCleared:
        m_window.forgetFolders();
        break;
    case RunEvent::Kind::SettingsKept:
        m_window.rememberFolders();
        break;
    }
}
