#pragma once

#include <QString>

struct RenamePlan;

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageButton { Ok, Cancel, Yes, No };
enum class MessageIcon { None, Question };

// One message box as the run asks for it; the window turns it into a real box.
struct MessageBoxRequest {
    QString text;
    QString title; // "Quillet" where no other title is given
    MessageButtons buttons = MessageButtons::Ok;
    MessageButton defaultButton = MessageButton::Ok;
    MessageIcon icon = MessageIcon::None;
    QString detailedText; // behind the box's "Show Details..." button; none when empty

    friend bool operator==(const MessageBoxRequest &, const MessageBoxRequest &) = default;
};

// A step of the run that the window shows on its own controls, told at the moment the run
// takes it, so that the window's change handlers and stored values follow in the order the
// steps come.
struct RunEvent {
    enum class Kind {
        FilterCleaned,    // one step of cleaning the filter: text is the filter as it now stands
        ExtensionCleaned, // text is the cleaned replacement extension
        ClosingReached,   // the closing question comes next (the window's grace note starts over)
        SettingsCleared,  // the closing question was answered "clear the settings"
        SettingsKept,     // the closing question was answered "keep them"
    };
    Kind kind;
    QString text;

    friend bool operator==(const RunEvent &, const RunEvent &) = default;
};

// What a run needs from the window it runs in: a status line, a question answered, the
// event turn and whether to stop; and otherwise it tells what happened. The run reads no
// control and steers none: what its steps mean for the widgets and the settings is the
// window's own business. The main window and the terminal implement it; tests record it.
class RunHost {
public:
    virtual ~RunHost() = default;

    virtual void setStatus(const QString &text) = 0;
    // Shows the box modally and answers the button pressed; a box closed any other
    // way answers Cancel (or No for a Yes/No box).
    virtual MessageButton showMessage(const MessageBoxRequest &request) = 0;

    // Lets pending window events run once.
    virtual void processEvents() = 0;
    // True once the window is closing: the run stops at once.
    virtual bool stopRequested() const = 0;
    // Whether a stop waits until the copy at hand is whole (a terminal's interrupt) rather
    // than abandoning it (a window that closes).
    virtual bool stopsBetweenFiles() const { return false; }

    // After each listed file: how far the run has come, the file and its new name, and
    // whether it was copied (a skipped file is not). The window's status line already says
    // as much; a terminal draws its progress from this.
    virtual void fileDone(qint32 done, qint32 total, const QString &listedName, const QString &newName, bool copied)
    {
        Q_UNUSED(done) Q_UNUSED(total) Q_UNUSED(listedName) Q_UNUSED(newName) Q_UNUSED(copied)
    }

    // Right before the review: how many files the run lists, and the plan behind the
    // review's details as values (none when showsPlan() said no).
    virtual void reviewing(qint32 fileCount, const RenamePlan *plan) { Q_UNUSED(fileCount) Q_UNUSED(plan) }

    // Whether the review's details (the plan of every new name) are shown at all; planning
    // thousands of files is not free, so a host that never shows them is not made to wait.
    virtual bool showsPlan() const { return true; }

    // Whether setStatus shows anything at all; a host without a status line is spared the
    // texts the run would otherwise form for every file.
    virtual bool showsStatus() const { return true; }
    // A step the window shows on its controls; a host without them lets it pass.
    virtual void reported(const RunEvent &event) { Q_UNUSED(event) }
};
