#include "commandline.h"

#include "terminalhost.h"

#include "platform/filesystem.h"
#include "run/appinfo.h"
#include "run/namegeneration.h"
#include "run/reviewsummary.h"
#include "run/rundriver.h"
#include "run/runjournal.h"
#include "run/runlock.h"
#include "run/undolastrun.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <signal.h>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitIncomplete = 1;
constexpr int ExitUsage = 2;
constexpr int ExitCancelled = 3;

volatile std::sig_atomic_t interruptedBySignal = 0;

void onInterrupt(int) { interruptedBySignal = 1; }

void printTo(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString readLine()
{
    char buffer[256];
    return std::fgets(buffer, sizeof buffer, stdin) ? QString::fromLocal8Bit(buffer) : QString();
}

TerminalHost::Terminal realTerminal()
{
    TerminalHost::Terminal terminal;
    terminal.canAsk = ::isatty(STDIN_FILENO) == 1;
    terminal.drawsProgress = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    if (terminal.drawsProgress && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        terminal.width = size.ws_col;
    terminal.readAnswer = readLine;
    terminal.interrupted = [] { return interruptedBySignal != 0; };
    return terminal;
}

// A folder as the run and its journal want it: absolute (the journal outlives the working
// folder) and with its separator.
QString folderText(const QString &typed)
{
    QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(typed));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

struct Options {
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Folder whose files are renamed."),
                            QStringLiteral("DIR")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("Folder that receives the renamed copies (default: the From folder, a "
                                         "rename in place)."),
                          QStringLiteral("DIR")};
    QCommandLineOption prefix{QStringLiteral("prefix"), QStringLiteral("Text put in front of every number."),
                              QStringLiteral("TEXT")};
    QCommandLineOption only{QStringLiteral("only"),
                            QStringLiteral("Only rename these file types, a comma list such as jpg,png."),
                            QStringLiteral("TYPES")};
    QCommandLineOption keepExtensions{QStringLiteral("keep-extensions"),
                                      QStringLiteral("Keep every file's extension (the default).")};
    QCommandLineOption removeExtensions{QStringLiteral("remove-extensions"),
                                        QStringLiteral("Give the new names no extension.")};
    QCommandLineOption replaceExtensions{QStringLiteral("replace-extensions"),
                                         QStringLiteral("Give every new name this extension."),
                                         QStringLiteral("EXT")};
    QCommandLineOption noLimitZeros{QStringLiteral("no-limit-zeros"),
                                    QStringLiteral("Pad every number to five digits, whatever the file count.")};
    QCommandLineOption allowOverwrite{QStringLiteral("allow-overwrite"),
                                      QStringLiteral("Let a copy replace a file of its new name.")};
    QCommandLineOption deleteOriginals{QStringLiteral("delete-originals"),
                                       QStringLiteral("Send each original to the trash once it is copied.")};
    QCommandLineOption yes{QStringLiteral("yes"), QStringLiteral("Proceed without asking.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("Show every new name the run would give, and change nothing.")};
    QCommandLineOption quiet{QStringLiteral("quiet"), QStringLiteral("No progress line; only the ending and errors.")};
    QCommandLineOption undoLastRun{QStringLiteral("undo-last-run"),
                                   QStringLiteral("Take back the last run: remove its copies and put back the "
                                                  "originals it sent to the trash.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version.")};

    QList<QCommandLineOption> all() const
    {
        return {from,           to,    prefix, only,   keepExtensions, removeExtensions, replaceExtensions,
                noLimitZeros,   allowOverwrite, deleteOriginals, yes, dryRun, quiet, undoLastRun, help, version};
    }
};

// The parser names the program by the path it was started from; the usage names it as
// it is typed.
QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(u'\n');
    text.replace(0, lineEnd, QStringLiteral("Usage: quillet [options]"));
    return text;
}

int usageError(const QCommandLineParser &parser, const QString &message)
{
    printTo(stderr, QStringLiteral("quillet: ") + message + u'\n' + helpText(parser));
    return ExitUsage;
}

bool ask(const TerminalHost::Terminal &terminal)
{
    printTo(stderr, QStringLiteral("Proceed? [y/N] "));
    const QString answer = terminal.readAnswer().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

int undoLastRun(bool yes, bool dryRun, bool quiet)
{
    const RunLock lock(RunJournal::defaultFolder());
    if (lock.busy()) {
        printTo(stderr, QStringLiteral("quillet: ") + RunLock::busyText() + u'\n');
        return ExitUsage;
    }
    const QString journal = RunJournal(RunJournal::defaultFolder()).filePath();
    UndoPlan plan = PlanUndo(journal, homeTrashFolder());
    if (!plan.refusal.isEmpty()) {
        printTo(stderr, QStringLiteral("quillet: nothing was undone: ") + plan.refusal + QStringLiteral(".\n"));
        return ExitIncomplete;
    }
    if (!plan.found) {
        printTo(stdout, QStringLiteral("Nothing to undo: no run has been recorded.\n"));
        return ExitDone;
    }
    if (plan.undone) {
        printTo(stdout, QStringLiteral("Nothing to undo: the last run was undone already.\n"));
        return ExitDone;
    }

    QStringList toDo, cannot;
    for (const UndoStep &step : plan.steps) {
        if (step.state == UndoStep::State::ToDo)
            toDo << UndoStepText(step);
        else if (step.state != UndoStep::State::AlreadyDone)
            cannot << UndoStepText(step);
    }
    if (toDo.isEmpty() && cannot.isEmpty()) {
        MarkJournalUndone(journal);
        printTo(stdout, QStringLiteral("Nothing to undo: the last run was undone already.\n"));
        return ExitDone;
    }
    if (!(quiet && yes) || dryRun) {
        QString text = QStringLiteral("Undoing the last run will:\n");
        for (const QString &line : toDo)
            text += QStringLiteral("  ") + line + u'\n';
        if (toDo.isEmpty())
            text += QStringLiteral("  change nothing\n");
        printTo(stdout, text);
        for (const QString &line : cannot)
            printTo(stderr, line + u'\n');
    }
    if (dryRun)
        return ExitDone;
    // With nothing that can be taken back there is nothing to ask about.
    if (!yes && !toDo.isEmpty()) {
        const TerminalHost::Terminal terminal = realTerminal();
        if (!terminal.canAsk) {
            printTo(stderr, QStringLiteral("quillet: no terminal to ask on; give --yes to proceed\n"));
            return ExitUsage;
        }
        if (!ask(terminal))
            return ExitCancelled;
    }

    int done = 0, left = 0;
    const auto report = [&](const UndoStep &step) {
        if (step.state == UndoStep::State::AlreadyDone)
            return;
        const bool ok = step.state == UndoStep::State::Done;
        ++(ok ? done : left);
        if (!ok || !quiet)
            printTo(ok ? stdout : stderr, UndoStepText(step) + u'\n');
    };
    // What cannot be tried (a changed copy, an original gone from the trash) is named with
    // the ending; the rest as each step is taken.
    std::vector<const UndoStep *> untried;
    for (const UndoStep &step : plan.steps) {
        if (!UndoWillTry(step))
            untried.push_back(&step);
    }
    CarryOutUndo(plan, report);
    // A copy cut short by a kill can have left its marked temporary beside the copies.
    if (!plan.toFolder.empty())
        platform::makeNativeFileSystem()->removeLeftoverTemporaries(plan.toFolder);
    for (const UndoStep *step : untried)
        report(*step);
    if (UndoComplete(plan)) {
        MarkJournalUndone(journal);
        printTo(stdout, QStringLiteral("The last run is undone: %1 taken back.\n").arg(done));
        return ExitDone;
    }
    printTo(stderr, QStringLiteral("The last run is undone only in part: %1 taken back, %2 could not be.\n")
                        .arg(done)
                        .arg(left));
    return ExitIncomplete;
}

} // namespace

int runCommandLine(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(appinfo::commandName());
    QCoreApplication::setApplicationVersion(appinfo::version());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Gives every file of one folder a new, sequentially numbered name.\n"
                       "With no options, opens the window."));
    const Options o;
    parser.addOptions(o.all());
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser, parser.errorText());
    if (parser.isSet(o.help)) {
        printTo(stdout, helpText(parser));
        return ExitDone;
    }
    if (parser.isSet(o.version)) {
        printTo(stdout, appinfo::commandName() + u' ' + appinfo::version() + u'\n');
        return ExitDone;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(parser, QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));

    // Without restarting: an interrupt at the question ends the wait for an answer (a No),
    // one during the run stops it between two steps.
    struct sigaction interrupt {};
    interrupt.sa_handler = onInterrupt;
    sigemptyset(&interrupt.sa_mask);
    ::sigaction(SIGINT, &interrupt, nullptr);
    ::sigaction(SIGTERM, &interrupt, nullptr);

    const QList<QCommandLineOption> runOptions = {o.from,           o.to,           o.prefix,        o.only,
                                                  o.keepExtensions, o.removeExtensions, o.replaceExtensions,
                                                  o.noLimitZeros,   o.allowOverwrite, o.deleteOriginals};
    if (parser.isSet(o.undoLastRun)) {
        for (const QCommandLineOption &option : runOptions)
            if (parser.isSet(option))
                return usageError(parser, QStringLiteral("--undo-last-run takes no run options."));
        return undoLastRun(parser.isSet(o.yes), parser.isSet(o.dryRun), parser.isSet(o.quiet));
    }

    if (!parser.isSet(o.from) || parser.value(o.from).isEmpty())
        return usageError(parser, QStringLiteral("--from DIR is required."));
    if (parser.isSet(o.to) && parser.value(o.to).isEmpty())
        return usageError(parser, QStringLiteral("--to needs a folder."));
    const int extensionChoices =
        int(parser.isSet(o.keepExtensions)) + int(parser.isSet(o.removeExtensions)) + int(parser.isSet(o.replaceExtensions));
    if (extensionChoices > 1)
        return usageError(parser, QStringLiteral("give only one of --keep-extensions, --remove-extensions and "
                                                 "--replace-extensions."));

    RenameOptions options;
    options.FromFolder = folderText(parser.value(o.from));
    options.ToFolder = parser.isSet(o.to) ? folderText(parser.value(o.to)) : options.FromFolder;
    options.FilePrefix = parser.value(o.prefix);
    options.FilterOn = parser.isSet(o.only);
    options.FilterText = parser.value(o.only);
    if (parser.isSet(o.removeExtensions))
        options.ExtensionMode = ExtensionMode::Remove;
    if (parser.isSet(o.replaceExtensions)) {
        options.ExtensionMode = ExtensionMode::Replace;
        options.ExtensionText = parser.value(o.replaceExtensions);
    }
    options.ExtensionDescription = ExtensionDescriptionFor(options.ExtensionMode, CleanExtensionText(options.ExtensionText));
    options.LimitZeros = !parser.isSet(o.noLimitZeros);
    options.PreventOverwrite = !parser.isSet(o.allowOverwrite);
    options.DeleteAfterSuccess = parser.isSet(o.deleteOriginals);
    if (!NamePartIsSafe(options.FilePrefix))
        return usageError(parser, QStringLiteral("the prefix must not hold a '/'."));
    if (!NamePartIsSafe(options.ExtensionText))
        return usageError(parser, QStringLiteral("the extension must not hold a '/'."));

    TerminalHost::Choices choices;
    choices.yes = parser.isSet(o.yes);
    choices.dryRun = parser.isSet(o.dryRun);
    choices.quiet = parser.isSet(o.quiet);
    TerminalHost host(options, choices, realTerminal());

    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    RunJournal journal(RunJournal::defaultFolder());
    RunDriver driver(host, *fileSystem, &journal);
    RunState state;
    driver.run(options, state);
    const int code = host.finish();
    if (!journal.intact())
        printTo(stderr, QStringLiteral("quillet: the journal in %1 could not be written in full; this run cannot be "
                                       "undone in full.\n")
                            .arg(RunJournal::defaultFolder()));
    return code;
}
