#pragma once

#include "run/renameoptions.h"
#include "run/runhost.h"
#include "run/runresult.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

// The progress line drawn in place: a bar, done/total and the file at hand, cut to width
// characters.
QString ProgressLine(qint32 done, qint32 total, const QString &listedName, const QString &newName, int width);

// A run's host in a terminal. It shows what the window would show, on stdout and stderr,
// asks the review's question on the terminal, and has no settings: the closing question
// is answered No and nothing is stored.
class TerminalHost : public RunHost {
public:
    struct Choices {
        bool yes = false;    // proceed without asking
        bool dryRun = false; // show the review and the plan, then stop
        bool quiet = false;  // no progress line
    };
    struct Terminal {
        std::FILE *out = stdout;
        std::FILE *err = stderr;
        bool canAsk = false;       // stdin is a terminal
        bool drawsProgress = false; // stderr is a terminal
        int width = 80;
        std::function<QString()> readAnswer; // one line from the terminal
        std::function<bool()> interrupted;  // the user asked the run to stop
    };

    TerminalHost(const RenameOptions &options, Choices choices, Terminal terminal);

    // Presents the run's result and answers the exit code: 0 done, 1 the run's error
    // ending (or stopped), 2 refused before anything was done, 3 cancelled at the question.
    int finish(const RunResult &result);

    void setStatus(const QString &text) override;
    MessageButton showMessage(const MessageBoxRequest &request) override;
    bool filterBoxChecked() const override { return m_filterChecked; }
    QString filterBoxText() const override { return m_filterBox; }
    void setFilterBoxText(const QString &text) override { m_filterBox = text; }
    QString extensionBoxText() const override { return m_extensionBox; }
    void setExtensionBoxText(const QString &text) override { m_extensionBox = text; }
    void processEvents() override {}
    bool stopRequested() const override { return m_terminal.interrupted && m_terminal.interrupted(); }
    void fileDone(qint32 done, qint32 total, const QString &listedName, const QString &newName, bool copied) override;
    bool showsPlan() const override { return m_choices.dryRun; }
    // A terminal run keeps no settings: the window's remembered folders stay as they are.
    void startGraceNoteTimer() override {}
    void forgetFolders() override {}
    void rememberFolders() override {}

private:
    enum class Answer { None, Proceed, DryRun, Cancelled, Refused };

    void print(std::FILE *stream, const QString &text);
    void eraseProgress();

    Choices m_choices;
    Terminal m_terminal;
    bool m_filterChecked;
    QString m_filterBox, m_extensionBox;

    Answer m_answer = Answer::None;
    qint32 m_total = 0;
    qint32 m_copied = 0;
    qint32 m_skipped = 0;
    QElapsedTimer m_sinceDrawn;
    bool m_progressShown = false;
};
