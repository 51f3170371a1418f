#pragma once

#include "planformat.h"

#include "run/renameoptions.h"
#include "run/renameplan.h"
#include "run/runhost.h"
#include "run/runresult.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>
#include <optional>

// The progress line drawn in place: a bar, the share done, done/total, the time left where
// it is known (secondsLeft) and the file at hand (both names quoted where they hold control
// bytes), cut to width characters.
QString progressLine(qint32 done, qint32 total, const QString &listedName, const QString &newName, int width,
                     std::optional<qint64> secondsLeft = std::nullopt);

// The time the rest of a run will take at the pace of its first elapsedMs, once that is long
// enough to tell (two seconds and one file done); nullopt before.
std::optional<qint64> secondsLeft(qint32 done, qint32 total, qint64 elapsedMs);

// "5 s left", "3 min 20 s left", "2 h 5 min left".
QString timeLeftText(qint64 seconds);

// A run's host in a terminal. It shows what the window would show, on stdout and stderr,
// asks the review's question on the terminal, and has no boxes and no settings: the run's
// events pass unshown, the closing question is answered No and nothing is stored.
class TerminalHost : public RunHost {
public:
    struct Choices {
        bool yes = false;    // proceed without asking
        bool dryRun = false; // the plan on stdout (the review and notes on stderr), then stop
        bool quiet = false;  // no progress line, no review; a dry run shows only its plan
        PlanFormat planFormat = PlanFormat::Lines; // a dry run's plan on stdout
    };
    struct Terminal {
        std::FILE *out = stdout;
        std::FILE *err = stderr;
        bool canAsk = false;       // stdin is a terminal
        bool drawsProgress = false; // stderr is a terminal
        int width = 80;
        std::function<QString()> readAnswer; // one line from the terminal
        std::function<bool()> interrupted;  // the user asked the run to stop
        std::function<void()> discardTypedAhead; // drops what was typed before a question shows
        std::function<qint64()> clockMs; // a steady clock for the time left; a QElapsedTimer's when unset
    };

    TerminalHost(const RenameOptions &options, Choices choices, Terminal terminal);

    // Presents the run's result and answers the exit code (exitcodes.h): 0 done, 1 the run's error
    // ending (or a dry run whose plan stops), 2 refused before the review, 3 cancelled at
    // the question, 130 stopped by an interrupt. An error ending names its cause first.
    int finish(const RunResult &result);

    void setStatus(const QString &text) override;
    bool showsStatus() const override { return false; }
    MessageButton showMessage(const MessageBoxRequest &request) override;
    void processEvents() override {}
    bool stopRequested() const override { return m_terminal.interrupted && m_terminal.interrupted(); }
    // An interrupt stops the run once the file at hand is copied whole.
    bool stopsBetweenFiles() const override { return true; }
    void fileDone(qint32 done, qint32 total, const QString &listedName, const QString &newName, bool copied) override;
    bool showsPlan() const override { return m_choices.dryRun; }
    void reviewing(qint32 fileCount, const RenamePlan *plan) override;

private:
    enum class Answer { None, Proceed, DryRun, Cancelled, Refused };
    QString m_notStarted; // why the run did not start, when the question was not answered yes

    QString withShownFolders(QString text) const;
    void print(std::FILE *stream, const QString &text);
    void printLine(std::FILE *stream, const QString &line); // one line: '\n' in it is escaped
    void eraseProgress();
    qint64 nowMs();
    void showPlan();
    int stopped(const RunResult &result);

    const RenameOptions &m_options;
    Choices m_choices;
    Terminal m_terminal;

    Answer m_answer = Answer::None;
    QString m_refusal;                // the run's message before its review
    qint32 m_listed = 0;
    std::optional<RenamePlan> m_plan; // a dry run's
    qint32 m_total = 0;
    qint32 m_copied = 0;
    qint32 m_skipped = 0;
    QElapsedTimer m_sinceDrawn;
    QElapsedTimer m_sinceStart;
    qint64 m_startedAtMs = 0; // by clockMs
    bool m_progressShown = false;
};

// The answer to a question of yes or no on the terminal.
enum class TerminalReply { Yes, No, InputEnded, Interrupted };

// Shows the question (ending in "[y/N] ") on the terminal's error stream and reads its answer:
// y or yes, n or no or an empty line (the default), in any case. What was typed before the
// question showed is dropped first: a line pasted with the command is no answer. Any other
// answer is named, and the question asked again.
TerminalReply askYesOrNo(const TerminalHost::Terminal &terminal, const QString &question);

// The one line saying why nothing was done when the reply was not yes ("Nothing changed: …").
QString nothingChangedLine(TerminalReply reply, const QString &work);
