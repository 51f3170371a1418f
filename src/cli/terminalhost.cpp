#include "terminalhost.h"

#include "exitcodes.h"
#include "terminaltext.h"

#include "run/nametext.h"
#include "run/statustexts.h"

namespace {

constexpr qint64 RedrawIntervalMs = 100;
constexpr int BarWidth = 20;

// The box texts break lines the way the window's boxes do; a terminal wants plain ones.
QString terminalText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString quoted(const std::string &name) { return quotedName(name); }

} // namespace

QString progressLine(qint32 done, qint32 total, const QString &listedName, const QString &newName, int width,
                     std::optional<qint64> secondsLeft)
{
    const int filled = total > 0 ? int(qint64(done) * BarWidth / total) : 0;
    // Rounded down, so that 100% means every file.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 0;
    QString line = u'[' + QString(filled, u'#') + QString(BarWidth - filled, u'.') + QStringLiteral("] ")
                 + QString::number(percent) + QStringLiteral("% ") + groupedCount(done) + u'/' + groupedCount(total)
                 + (secondsLeft ? QStringLiteral(" (") + timeLeftText(*secondsLeft) + u')' : QString()) + u' '
                 + quotedName(listedName) + QStringLiteral(" \u2192 ") + quotedName(newName);
    if (width > 1 && line.size() > width - 1)
        line = line.left(width - 2) + QStringLiteral("\u2026");
    return line;
}

std::optional<qint64> secondsLeft(qint32 done, qint32 total, qint64 elapsedMs)
{
    constexpr qint64 TellsAfterMs = 2000;
    if (done <= 0 || total <= done || elapsedMs < TellsAfterMs)
        return std::nullopt;
    // Rounded up: a run never takes longer than it said only because of the rounding.
    const qint64 leftMs = (elapsedMs * qint64(total - done) + done - 1) / done;
    return (leftMs + 999) / 1000;
}

QString timeLeftText(qint64 seconds)
{
    const qint64 hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (hours > 0)
        return QStringLiteral("%1 h %2 min left").arg(groupedCount(hours)).arg(minutes);
    if (minutes > 0)
        return QStringLiteral("%1 min %2 s left").arg(minutes).arg(rest);
    return QStringLiteral("%1 s left").arg(rest);
}

TerminalHost::TerminalHost(const RenameOptions &options, Choices choices, Terminal terminal)
    : m_options(options), m_choices(choices), m_terminal(std::move(terminal))
{
}

// The run's texts (the review's among them) name the folders as the run holds them.
QString TerminalHost::withShownFolders(QString text) const
{
    // The longer first: one folder may lie inside the other.
    const bool toFirst = m_options.toFolder.size() > m_options.fromFolder.size();
    for (const QString &folder : {toFirst ? m_options.toFolder : m_options.fromFolder,
                                  toFirst ? m_options.fromFolder : m_options.toFolder}) {
        if (!folder.isEmpty())
            text.replace(folder, shownPath(folder));
    }
    return text;
}

void TerminalHost::print(std::FILE *stream, const QString &text)
{
    writeBytes(stream, terminalBytes(withShownFolders(text)));
}

void TerminalHost::printLine(std::FILE *stream, const QString &line)
{
    writeBytes(stream, terminalBytes(withShownFolders(line), false) + '\n');
}

qint64 TerminalHost::nowMs()
{
    if (m_terminal.clockMs)
        return m_terminal.clockMs();
    if (!m_sinceStart.isValid())
        m_sinceStart.start();
    return m_sinceStart.elapsed();
}

void TerminalHost::eraseProgress()
{
    if (!m_progressShown)
        return;
    static const char erase[] = "\r\x1b[K";
    writeBytes(m_terminal.err, erase, sizeof erase - 1);
    m_progressShown = false;
}

// The status line's texts are the window's; the terminal tells the run's result at its end.
void TerminalHost::setStatus(const QString &) {}

void TerminalHost::reviewing(qint32 fileCount, const RenamePlan *plan)
{
    m_listed = fileCount;
    if (plan)
        m_plan = *plan;
}

// A dry run's plan: only "old -> new" lines on stdout, for scripts to read; what else the
// plan says goes to stderr as notes (the stop, if any, at the ending). The lines go out a
// large piece at a time rather than one write each; a note first sends the lines before it,
// so that on one terminal both streams read in the plan's order.
void TerminalHost::showPlan()
{
    if (!m_plan)
        return;
    constexpr qsizetype sendAt = 64 * 1024;
    QByteArray lines;
    const auto sendLines = [&] {
        if (lines.isEmpty())
            return;
        writeBytes(m_terminal.out, lines);
        lines.clear();
    };
    const auto note = [&](const QString &text) {
        sendLines();
        print(m_terminal.err, text);
    };
    // The document holds what the notes tell.
    if (m_choices.planFormat == PlanFormat::Json) {
        writeBytes(m_terminal.out, planAsJson(*m_plan, m_options.fromFolder, m_options.toFolder));
        return;
    }
    const bool nulSeparated = m_choices.planFormat == PlanFormat::Nul;
    const bool notes = !m_choices.quiet;
    if (notes && m_plan->makesToFolder)
        note(QStringLiteral("(the To folder will be made)\n"));
    for (const PlannedFile &file : m_plan->files) {
        switch (file.action) {
        case PlannedFile::Action::Copy:
            if (nulSeparated) {
                lines.append(file.listedName.data(), qsizetype(file.listedName.size()));
                lines += '\0';
                lines.append(file.newName.data(), qsizetype(file.newName.size()));
                lines += '\0';
            } else {
                appendQuotedName(lines, file.listedName);
                lines += " -> ";
                appendQuotedName(lines, file.newName);
                lines += '\n';
            }
            if (notes && file.replacesExisting)
                note(quoted(file.listedName) + QStringLiteral(" -> ") + quoted(file.newName)
                     + QStringLiteral(" (the file there goes to the trash)\n"));
            break;
        case PlannedFile::Action::Skip:
            if (notes)
                note(quoted(file.listedName) + QStringLiteral(" is skipped: ") + file.reason + QStringLiteral(" (")
                     + quoted(file.newName) + QStringLiteral(" stays unused)\n"));
            break;
        case PlannedFile::Action::Stop:
            break;
        }
        if (notes && !file.takenNames.isEmpty()) {
            QStringList taken;
            for (const QString &name : file.takenNames)
                taken << quotedName(name);
            note(quoted(file.listedName) + QStringLiteral(": ") + taken.join(QStringLiteral(", "))
                 + (taken.size() == 1 ? QStringLiteral(" is taken\n") : QStringLiteral(" are taken\n")));
        }
        if (lines.size() >= sendAt)
            sendLines();
    }
    sendLines();
}

MessageButton TerminalHost::showMessage(const MessageBoxRequest &request)
{
    switch (request.buttons) {
    case MessageButtons::YesNo:
        // "Clear current settings?": a terminal run keeps no settings to clear.
        return MessageButton::No;
    case MessageButtons::Ok:
        // The run's refusal; the ending tells it, by its cause where the run knows one.
        m_refusal = terminalText(request.text);
        return MessageButton::Ok;
    case MessageButtons::OkCancel:
        break;
    }

    if (m_choices.dryRun) {
        if (!m_choices.quiet)
            print(m_terminal.err, terminalText(request.text) + u'\n');
        showPlan();
        m_answer = Answer::DryRun;
        return MessageButton::Cancel;
    }
    // Told before the review, so that a log of both streams says first why nothing happens.
    const bool refused = !m_choices.yes && (!m_terminal.canAsk || !m_terminal.readAnswer);
    if (refused)
        print(m_terminal.err, QStringLiteral("quillet: no terminal to ask on; give --yes to proceed\n"));
    if (!(m_choices.quiet && m_choices.yes))
        print(m_terminal.out, terminalText(request.text) + u'\n');
    if (refused) {
        m_answer = Answer::Refused;
        return MessageButton::Cancel;
    }
    if (m_choices.yes) {
        m_answer = Answer::Proceed;
        m_startedAtMs = nowMs();
        return MessageButton::Ok;
    }
    const TerminalReply reply =
        askYesOrNo(m_terminal, QStringLiteral("Copy ") + groupedCount(m_listed)
                                   + (m_listed == 1 ? QStringLiteral(" file from ") : QStringLiteral(" files from "))
                                   + shownPath(m_options.fromFolder) + QStringLiteral(" to ")
                                   + shownPath(m_options.toFolder)
                                   + (m_options.deleteAfterSuccess ? QStringLiteral(" (originals to the trash)")
                                                                   : QString())
                                   + QStringLiteral("? [y/N] "));
    if (reply == TerminalReply::Yes) {
        m_answer = Answer::Proceed;
        m_startedAtMs = nowMs();
        return MessageButton::Ok;
    }
    m_answer = Answer::Cancelled;
    m_notStarted = nothingChangedLine(reply, QStringLiteral("the run did not start"));
    return MessageButton::Cancel;
}

TerminalReply askYesOrNo(const TerminalHost::Terminal &terminal, const QString &question)
{
    const auto show = [&](const QString &text) {
        const QByteArray bytes = terminalBytes(text);
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), terminal.err);
        std::fflush(terminal.err);
    };
    for (;;) {
        if (terminal.discardTypedAhead)
            terminal.discardTypedAhead();
        show(question);
        const QString line = terminal.readAnswer ? terminal.readAnswer() : QString();
        if (line.isNull()) {
            // The prompt's line is left open; the ending starts a line of its own.
            show(QStringLiteral("\n"));
            return terminal.interrupted && terminal.interrupted() ? TerminalReply::Interrupted
                                                                  : TerminalReply::InputEnded;
        }
        const QString answer = line.trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return TerminalReply::Yes;
        if (answer.isEmpty() || answer == QLatin1String("n") || answer == QLatin1String("no"))
            return TerminalReply::No;
        QString typed = line;
        while (typed.endsWith(u'\n') || typed.endsWith(u'\r'))
            typed.chop(1);
        show(QStringLiteral("quillet: \"") + typed
                 + QStringLiteral("\" is neither yes nor no; answer y to go on or n to stop\n"));
    }
}

QString nothingChangedLine(TerminalReply reply, const QString &work)
{
    switch (reply) {
    case TerminalReply::Yes:
        break;
    case TerminalReply::No:
        return QStringLiteral("Nothing changed: the answer was no, so ") + work + u'.';
    case TerminalReply::InputEnded:
        return QStringLiteral("Nothing changed: the input ended before an answer, so ") + work + u'.';
    case TerminalReply::Interrupted:
        return QStringLiteral("Nothing changed: interrupted at the question, so ") + work + u'.';
    }
    return QString();
}

void TerminalHost::fileDone(qint32 done, qint32 total, const QString &listedName, const QString &newName, bool copied)
{
    m_total = total;
    ++(copied ? m_copied : m_skipped);
    if (m_choices.quiet || !m_terminal.drawsProgress)
        return;
    if (m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < RedrawIntervalMs && done != total)
        return;
    m_sinceDrawn.start();
    // The line's own framing is the only control sequence that reaches the terminal raw.
    const QByteArray line =
        '\r'
        + terminalBytes(progressLine(done, total, listedName, newName, m_terminal.width,
                                     secondsLeft(done, total, nowMs() - m_startedAtMs)),
                        false)
        + "\x1b[K";
    writeBytes(m_terminal.err, line);
    m_progressShown = true;
}

// An interrupt stops the run after the file at hand; the line says what stands done and
// how to take it back.
int TerminalHost::stopped(const RunResult &result)
{
    QString line = QStringLiteral("Stopped: ");
    if (result.copied == 0 && result.originalsTrashed == 0) {
        line += QStringLiteral("nothing copied");
    } else {
        line += groupedCount(result.copied) + QStringLiteral(" copied");
        if (m_options.deleteAfterSuccess)
            line += QStringLiteral(", ") + groupedCount(result.originalsTrashed)
                  + (result.originalsTrashed == 1 ? QStringLiteral(" original in the trash")
                                                  : QStringLiteral(" originals in the trash"));
        line += QStringLiteral("; quillet --undo-last-run takes them back");
    }
    printLine(m_terminal.err, line);
    return exitcode::Interrupted;
}

int TerminalHost::finish(const RunResult &result)
{
    eraseProgress();
    switch (m_answer) {
    case Answer::DryRun:
        if (m_plan && m_plan->stops) {
            printLine(m_terminal.err, planStopCause(*m_plan));
            return exitcode::Incomplete;
        }
        return exitcode::Done;
    case Answer::Cancelled:
        printLine(m_terminal.err, m_notStarted);
        return exitcode::Cancelled;
    case Answer::Refused:
        return exitcode::Refused;
    case Answer::None:
        if (result.outcome == RunOutcome::Stopped)
            return stopped(result);
        // Refused before the review: by its cause, else by the run's own message.
        printLine(m_terminal.err, !result.errorCause.isEmpty() ? result.errorCause
                                  : !m_refusal.isEmpty()       ? m_refusal
                                                               : statustext::errorEnding());
        return exitcode::Refused;
    case Answer::Proceed:
        break;
    }

    // The count is known from the first file on; a run that failed before it did nothing.
    QString count = m_total > 0 ? groupedCount(m_copied) + QStringLiteral(" of ") + groupedCount(m_total)
                                      + QStringLiteral(" files done")
                                : QStringLiteral("0 files done");
    if (m_skipped > 0)
        count += QStringLiteral(", ") + groupedCount(m_skipped) + QStringLiteral(" skipped");
    // A folder the run made is a change on disk: told even when quiet.
    if (result.madeToFolder)
        printLine(m_terminal.err, QStringLiteral("Made the To folder ") + m_options.toFolder);
    // Originals the delete option wanted gone that are still where they were.
    if (result.originalsLeft > 0)
        count += u'\n' + groupedCount(result.originalsLeft) + QStringLiteral(" of ")
            + groupedCount(result.originalsLeft + result.originalsTrashed)
            + QStringLiteral(" originals could not go to the trash: ") + result.originalsLeftReason;
    switch (result.outcome) {
    case RunOutcome::Done:
        print(m_terminal.out, statustext::completion(result.sameFolder) + u'\n' + count + u'\n');
        return exitcode::Done;
    case RunOutcome::Failed:
    case RunOutcome::Refused:
        if (!result.errorCause.isEmpty())
            printLine(m_terminal.err, result.errorCause);
        print(m_terminal.err, statustext::errorEnding() + u'\n' + count + u'\n');
        return exitcode::Incomplete;
    case RunOutcome::Stopped:
        return stopped(result);
    case RunOutcome::CancelledAtReview:
        break;
    }
    print(m_terminal.err, QStringLiteral("Stopped.\n") + count + u'\n');
    return exitcode::Incomplete;
}
