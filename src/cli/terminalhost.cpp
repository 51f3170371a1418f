#include "terminalhost.h"

namespace {

const QString ErrorStatus = QStringLiteral("Possible Error. Please check your results and run again if neccessary.");
const QString RenameDone = QStringLiteral("Successful Rename Completed. Congratulations");
const QString CopyDone = QStringLiteral("Successful Copy and Rename Completed. Congratulations");

constexpr qint64 RedrawIntervalMs = 100;
constexpr int BarWidth = 20;

// The box texts break lines the way the window's boxes do; a terminal wants plain ones.
QString terminalText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

QString ProgressLine(qint32 done, qint32 total, const QString &listedName, const QString &newName, int width)
{
    const int filled = total > 0 ? int(qint64(done) * BarWidth / total) : 0;
    QString line = u'[' + QString(filled, u'#') + QString(BarWidth - filled, u'.') + QStringLiteral("] ")
                 + QString::number(done) + u'/' + QString::number(total) + u' ' + listedName
                 + QStringLiteral(" \u2192 ") + newName;
    if (width > 1 && line.size() > width - 1)
        line = line.left(width - 2) + QStringLiteral("\u2026");
    return line;
}

TerminalHost::TerminalHost(const RenameOptions &options, Choices choices, Terminal terminal)
    : m_choices(choices), m_terminal(std::move(terminal)), m_filterChecked(options.FilterOn),
      m_filterBox(options.FilterText), m_extensionBox(options.ExtensionText)
{
}

void TerminalHost::print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void TerminalHost::eraseProgress()
{
    if (m_progressShown)
        print(m_terminal.err, QStringLiteral("\r\x1b[K"));
    m_progressShown = false;
}

void TerminalHost::setStatus(const QString &text) { m_lastStatus = text; }

MessageButton TerminalHost::showMessage(const MessageBoxRequest &request)
{
    switch (request.buttons) {
    case MessageButtons::YesNo:
        // "Clear current settings?": a terminal run keeps no settings to clear.
        return MessageButton::No;
    case MessageButtons::Ok:
        print(m_terminal.err, terminalText(request.text) + u'\n');
        return MessageButton::Ok;
    case MessageButtons::OkCancel:
        break;
    }

    if (!(m_choices.quiet && m_choices.yes) || m_choices.dryRun)
        print(m_terminal.out, terminalText(request.text) + u'\n');
    if (m_choices.dryRun) {
        print(m_terminal.out, u'\n' + request.detailedText + u'\n');
        m_answer = Answer::DryRun;
        return MessageButton::Cancel;
    }
    if (m_choices.yes) {
        m_answer = Answer::Proceed;
        return MessageButton::Ok;
    }
    if (!m_terminal.canAsk || !m_terminal.readAnswer) {
        print(m_terminal.err, QStringLiteral("quillet: no terminal to ask on; give --yes to proceed\n"));
        m_answer = Answer::Refused;
        return MessageButton::Cancel;
    }
    print(m_terminal.err, QStringLiteral("Proceed? [y/N] "));
    const QString answer = m_terminal.readAnswer().trimmed().toLower();
    if (answer == QLatin1String("y") || answer == QLatin1String("yes")) {
        m_answer = Answer::Proceed;
        return MessageButton::Ok;
    }
    m_answer = Answer::Cancelled;
    return MessageButton::Cancel;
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
    print(m_terminal.err, u'\r' + ProgressLine(done, total, listedName, newName, m_terminal.width)
                              + QStringLiteral("\x1b[K"));
    m_progressShown = true;
}

int TerminalHost::finish()
{
    eraseProgress();
    switch (m_answer) {
    case Answer::DryRun:
        return 0;
    case Answer::Cancelled:
        return 3;
    case Answer::Refused:
        return 2;
    case Answer::None:
        // Refused before the review: the run's own message has been shown.
        if (!m_lastStatus.isEmpty())
            print(m_terminal.err, m_lastStatus + u'\n');
        return 2;
    case Answer::Proceed:
        break;
    }

    // The count is known from the first file on; a run that failed before it did nothing.
    QString count = m_total > 0 ? QString::number(m_copied) + QStringLiteral(" of ") + QString::number(m_total)
                                      + QStringLiteral(" files done")
                                : QStringLiteral("0 files done");
    if (m_skipped > 0)
        count += QStringLiteral(", ") + QString::number(m_skipped) + QStringLiteral(" skipped");
    if (m_lastStatus == RenameDone || m_lastStatus == CopyDone) {
        print(m_terminal.out, m_lastStatus + u'\n' + count + u'\n');
        return 0;
    }
    if (m_lastStatus == ErrorStatus)
        print(m_terminal.err, m_lastStatus + u'\n' + count + u'\n');
    else
        print(m_terminal.err, QStringLiteral("Stopped.\n") + count + u'\n');
    return 1;
}
