#pragma once

#include "run/renameoptions.h"
#include "run/rundriver.h"
#include "run/runhost.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;
class QWidget;
class RunJournal;
namespace platform { class FileSystem; }

// Shows one message box and answers the button pressed.
using MessageBoxFn = std::function<MessageButton(const MessageBoxRequest &)>;

// A run as the main window hosts it: started on what the window's boxes hold, its status,
// questions and steps shown on the window's controls while it goes, its ending told. The
// window keeps its controls and what they mean for the settings; this keeps the run.
class WindowRunHost final : public RunHost {
public:
    // The window's side of it. The controls belong to the window, which outlives the host.
    struct Window {
        QWidget *window = nullptr; // the message boxes' parent
        QLabel *statusLine = nullptr;
        QLineEdit *filterBox = nullptr;
        QLineEdit *extensionBox = nullptr;
        QTimer *graceNoteTimer = nullptr;
        // Shows a text on the status line, as screen readers hear it change.
        std::function<void(const QString &)> showStatus;
        // The closing question's answers: "clear the settings" and "keep them".
        std::function<void()> forgetFolders;
        std::function<void()> rememberFolders;
        // Has screen readers speak the run's ending once the window is active again, and
        // takes back the previous run's when the next starts.
        std::function<void(const QString &)> tellEnding;
        std::function<void()> withdrawEnding;
    };

    // Without a message box handler the host shows real boxes; without a journal its runs
    // cannot be undone.
    WindowRunHost(Window window, platform::FileSystem &fileSystem, RunJournal *journal, MessageBoxFn messageBox);

    // One run, from the click on Run to its ending on the status line. A click that comes
    // while a run lets events through starts nothing.
    void run(const RenameOptions &options, RunState &state);
    bool running() const { return m_driver.running(); }
    // The window is closing: a run in progress stops at its next step.
    void stop() { m_stopping = true; }

    void setStatus(const QString &text) override;
    MessageButton showMessage(const MessageBoxRequest &request) override;
    void processEvents() override;
    bool stopRequested() const override { return m_stopping; }
    void reported(const RunEvent &event) override;

private:
    void showPendingStatus();

    Window m_window;
    MessageBoxFn m_messageBox;
    RunDriver m_driver;
    bool m_stopping = false;
    // Since the run last let the window's events run; invalid before a run's first turn.
    QElapsedTimer m_sinceEventsRan;
    // The run's latest status, shown at its next turn of the event loop, before a box, and at
    // its end: a status line repainted for every file would show texts no one can read, and
    // cost more than the copies.
    std::optional<QString> m_pendingStatus;
    // The completion text of the run under way, once it reached its closing question.
    std::optional<QString> m_runEnding;
};
