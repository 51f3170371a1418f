#include "commandline.h"

#include "exitcodes.h"
#include "optionnames.h"
#include "planformat.h"
#include "terminalhost.h"
#include "terminaltext.h"

#include "platform/filesystem.h"
#include "platform/processrights.h"
#include "platform/restore.h"
#include "platform/terminal.h"
#include "run/appinfo.h"
#include "run/namegeneration.h"
#include "run/photodate.h"
#include "run/nametext.h"
#include "run/renameplan.h"
#include "run/reviewsummary.h"
#include "run/rundriver.h"
#include "run/runjournal.h"
#include "run/runlock.h"
#include "run/trimspaces.h"
#include "run/undolastrun.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#ifdef Q_OS_WIN
#include <QCoreApplication>
#endif
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>


namespace {

// Control bytes in the text are escaped; its own line breaks stay.
void printTo(std::FILE *stream, const QString &text)
{
    writeBytes(stream, terminalBytes(text));
}

// One line, with every control byte in it escaped.
void printLine(std::FILE *stream, const QString &line)
{
    writeBytes(stream, terminalBytes(line, false) + '\n');
}

QString readLine()
{
    const std::optional<std::string> line = platform::readAnswerLine();
    return line ? QString::fromLocal8Bit(*line) : QString();
}

TerminalHost::Terminal realTerminal()
{
    TerminalHost::Terminal terminal;
    terminal.canAsk = platform::isTerminal(platform::StandardStream::Input);
    terminal.drawsProgress = platform::isTerminal(platform::StandardStream::Error);
    if (terminal.drawsProgress) {
        if (const std::optional<int> columns = platform::terminalColumns(platform::StandardStream::Error))
            terminal.width = *columns;
    }
    terminal.readAnswer = readLine;
    terminal.interrupted = [] { return platform::interruptReceived() != platform::Interrupt::None; };
    terminal.discardTypedAhead = platform::discardTypedAhead;
    return terminal;
}

// A folder as the run and its journal want it: absolute (the journal outlives the working
// folder) and with its separator.
QString folderText(const QString &typed)
{
    std::filesystem::path path(nameBytes(typed));
    std::error_code error;
    if (path.is_relative())
        path = std::filesystem::current_path(error) / path; // a working folder gone leaves it relative
    std::string folder = path.lexically_normal().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return nameText(folder);
}

struct Options {
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Folder whose files are renamed."),
                            QStringLiteral("DIR")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("Folder that receives the renamed copies, made when only its last "
                                         "folder is missing (default: the From folder, a rename in place)."),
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
                                      QStringLiteral("Let a copy take the place of a file of its new name; that file goes to the "
                                                     "trash first.")};
    QCommandLineOption deleteOriginals{QStringLiteral("delete-originals"),
                                       QStringLiteral("Send each original to the trash once it is copied. "
                                                      "Without it the originals stay where they are.")};
    QCommandLineOption order{QStringLiteral("order"),
                             QStringLiteral("Number the files by: name (the default; file10 before file2), natural "
                                            "(file2 before file10), modified (modification time) or taken (the date a "
                                            "photo was taken, else its modification time)."),
                             QStringLiteral("ORDER")};
    QCommandLineOption start{QStringLiteral("start"),
                             QStringLiteral("The first number tried (default 1), or next: one after the highest "
                                            "number the To folder holds under the prefix."),
                             QStringLiteral("N|next")};
    QCommandLineOption keepPairs{QStringLiteral("keep-pairs"),
                                 QStringLiteral("Give files of one base name (IMG_1.CR2, IMG_1.JPG) one number.")};
    QCommandLineOption yes{{QStringLiteral("y"), QStringLiteral("yes")}, QStringLiteral("Proceed without asking.")};
    QCommandLineOption dryRun{{QStringLiteral("n"), QStringLiteral("dry-run")},
                              QStringLiteral("Print the plan, one 'old -> new' line per file, and change nothing; "
                                             "the review and notes go to standard error.")};
    QCommandLineOption print0{QStringLiteral("print0"),
                              QStringLiteral("With --dry-run: the plan as old and new name of each file copied, "
                                             "each name ended by a NUL byte.")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("With --dry-run: the plan as one JSON object (see the manual page).")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("No progress line and no review: only the ending and errors (with "
                                            "--dry-run, only the plan).")};
    QCommandLineOption undoLastRun{QStringLiteral("undo-last-run"),
                                   QStringLiteral("Take back the last run: put back the originals it sent to the "
                                                  "trash, then remove their copies.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption version{{QStringLiteral("V"), QStringLiteral("version")}, QStringLiteral("Show the version.")};

    QList<QCommandLineOption> all() const
    {
        return {from,           to,    prefix, only,   keepExtensions, removeExtensions, replaceExtensions,
                noLimitZeros,   allowOverwrite, deleteOriginals, order, start, keepPairs, yes, dryRun, print0, json,
                quiet,          undoLastRun, help, version};
    }
};

// The parser names the program by the path it was started from; the usage names it as
// it is typed. What a script and a user look up after the options ends it.
QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(u'\n');
    text.replace(0, lineEnd, QStringLiteral("Usage: quillet [options]"));
    text += QStringLiteral("\n"
                           "Exit codes:\n"
                           "  0    done, or nothing to do\n"
                           "  1    the run's error ending, an undo done only in part, a plan that stops\n"
                           "  2    refused before the review: a mistyped command, a run that cannot start\n"
                           "  3    answered no at the question\n"
                           "  4    otherwise done, but standard output or error could not be written\n"
                           "  129  stopped because its terminal went away (SIGHUP)\n"
                           "  130  stopped by Ctrl-C (SIGINT)\n"
                           "  143  stopped by the system (SIGTERM)\n");
    if (platform::keepsJournal())
        text += QStringLiteral("\n"
                               "The journal of the last run, which --undo-last-run reads, is last-run in\n"
                               "$XDG_STATE_HOME/quillet/ (~/.local/state/quillet/ when XDG_STATE_HOME is unset).\n");
    return text;
}

// As GNU tools answer a mistyped command: one line, and where to read more.
int usageError(const QString &message)
{
    printLine(stderr, QStringLiteral("quillet: ") + message);
    printTo(stderr, QStringLiteral("Try 'quillet --help' for more information.\n"));
    return exitcode::Refused;
}

// An option as it was typed: -x or --name.
QString typedOption(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser's own complaint in the words of the GNU tools, with the option most likely
// meant where a mistyped one is close to one.
int parseError(const QCommandLineParser &parser, const QStringList &arguments, const QList<QCommandLineOption> &known)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QString typed = typedOption(unknown.first());
        // A letter of -from, say: the whole argument is what was mistyped.
        if (unknown.first().size() == 1) {
            for (qsizetype i = 1; i < arguments.size(); ++i) {
                const QString &argument = arguments.at(i);
                if (argument.size() > 2 && argument.startsWith(u'-') && !argument.startsWith(QLatin1String("--"))
                    && argument.contains(unknown.first()) && !likelyOption(argument, known).isEmpty()) {
                    typed = argument;
                    break;
                }
            }
        }
        const QString likely = typed.size() > 2 ? likelyOption(typed, known) : QString();
        return usageError(QStringLiteral("unknown option '") + typed + u'\''
                          + (likely.isEmpty() ? QString() : QStringLiteral("; did you mean ") + likely + u'?'));
    }
    // The only other complaint is an option without its value: the last one typed.
    for (qsizetype i = arguments.size() - 1; i > 0; --i) {
        const QString argument = arguments.at(i);
        for (const QCommandLineOption &option : known) {
            if (option.valueName().isEmpty())
                continue;
            for (const QString &name : option.names()) {
                if (argument == typedOption(name))
                    return usageError(QStringLiteral("option '") + argument + QStringLiteral("' requires an argument"));
            }
        }
    }
    return usageError(parser.errorText());
}

// The files an undo took back, and those it could not: the steps that act on one file of the
// run (its copy removed, its original put back, the file its copy had replaced put back)
// count once, as taken back when every one of them is done.
struct UndoneFiles {
    qint64 takenBack = 0;
    qint64 left = 0;
};
UndoneFiles countUndoneFiles(const std::vector<UndoStep> &steps)
{
    std::vector<std::ptrdiff_t> fileOf(steps.size());
    QHash<QString, std::ptrdiff_t> copyAt;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        fileOf[i] = std::ptrdiff_t(i);
        if (steps[i].kind == UndoStep::Kind::RemoveCopy)
            copyAt.insert(nameText(steps[i].path), std::ptrdiff_t(i));
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const UndoStep &step = steps[i];
        if (step.kind == UndoStep::Kind::RemoveCopy && step.restoredBy >= 0
            && std::size_t(step.restoredBy) < steps.size())
            fileOf[std::size_t(step.restoredBy)] = std::ptrdiff_t(i);
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == UndoStep::Kind::RestoreOriginal && fileOf[i] == std::ptrdiff_t(i))
            fileOf[i] = copyAt.value(nameText(steps[i].path), std::ptrdiff_t(i));
    }
    enum Seen : unsigned char { Nothing = 0, SomeDone = 1, SomeLeft = 2 };
    std::vector<unsigned char> seen(steps.size(), Nothing);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == UndoStep::Kind::JournalEnd)
            continue;
        switch (steps[i].state) {
        case UndoStep::State::AlreadyDone: break;
        case UndoStep::State::Done: seen[std::size_t(fileOf[i])] |= SomeDone; break;
        default: seen[std::size_t(fileOf[i])] |= SomeLeft; break;
        }
    }
    UndoneFiles files;
    for (const unsigned char file : seen) {
        if (file & SomeLeft)
            ++files.left;
        else if (file & SomeDone)
            ++files.takenBack;
    }
    return files;
}

QString filesText(qint64 count)
{
    return groupedCount(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

bool ask(const TerminalHost::Terminal &terminal)
{
    const TerminalReply reply = askYesOrNo(terminal, QStringLiteral("Proceed? [y/N] "));
    if (reply != TerminalReply::Yes)
        printLine(stderr, nothingChangedLine(reply, QStringLiteral("the last run stays as it is")));
    return reply == TerminalReply::Yes;
}

int undoLastRun(bool yes, bool dryRun, bool quiet)
{
    // Held for the whole undo, its preview too: the undo reads the journal, and marks it, that
    // a run holding the lock may be writing. One that cannot be held leaves no way to tell.
    // A system that keeps no journal has nothing to lock.
    std::optional<RunLock> lock;
    if (platform::keepsJournal()) {
        lock.emplace(RunJournal::defaultFolder());
        if (lock->state() != RunLock::State::Held) {
            printTo(stderr, QStringLiteral("quillet: ") + lock->refusalText(QStringLiteral("nothing was undone")) + u'\n');
            return exitcode::Refused;
        }
    }
    const QString journal = RunJournal(RunJournal::defaultFolder()).filePath();
    UndoPlan plan = planUndo(journal, homeTrashFolder());
    if (!plan.refusal.isEmpty()) {
        printTo(stderr, QStringLiteral("quillet: nothing was undone: ") + plan.refusal + QStringLiteral(".\n"));
        return exitcode::Incomplete;
    }
    if (!plan.found) {
        printTo(stdout, QStringLiteral("Nothing to undo: no run has been recorded.\n"));
        return exitcode::Done;
    }
    if (plan.undone) {
        printTo(stdout, QStringLiteral("Nothing to undo: the last run was undone already.\n"));
        return exitcode::Done;
    }

    QStringList toDo, cannot;
    for (const UndoStep &step : plan.steps) {
        if (step.state == UndoStep::State::ToDo)
            toDo << undoStepText(step);
        else if (step.state != UndoStep::State::AlreadyDone)
            cannot << undoStepText(step);
    }
    if (toDo.isEmpty() && cannot.isEmpty()) {
        markJournalUndone(journal);
        printTo(stdout, QStringLiteral("Nothing to undo: the last run was undone already.\n"));
        return exitcode::Done;
    }
    if (!(quiet && yes) || dryRun) {
        QString text = QStringLiteral("Undoing the last run will:\n");
        printTo(stdout, text);
        for (const QString &line : toDo)
            printLine(stdout, QStringLiteral("  ") + line);
        if (toDo.isEmpty())
            printTo(stdout, QStringLiteral("  change nothing\n"));
        for (const QString &line : cannot)
            printLine(stderr, line);
    }
    if (dryRun)
        return exitcode::Done;
    // With nothing that can be taken back there is nothing to ask about.
    if (!yes && !toDo.isEmpty()) {
        const TerminalHost::Terminal terminal = realTerminal();
        if (!terminal.canAsk) {
            printTo(stderr, QStringLiteral("quillet: no terminal to ask on; give --yes to proceed\n"));
            return exitcode::Refused;
        }
        if (!ask(terminal))
            return exitcode::Cancelled;
    }

    const auto report = [&](const UndoStep &step) {
        if (step.state == UndoStep::State::AlreadyDone)
            return;
        const bool ok = step.state == UndoStep::State::Done;
        if (!ok || !quiet)
            printLine(ok ? stdout : stderr, undoStepText(step));
    };
    // What cannot be tried (a changed copy, an original gone from the trash) is named with
    // the ending; the rest as each step is taken.
    std::vector<const UndoStep *> untried;
    for (const UndoStep &step : plan.steps) {
        if (!undoWillTry(step))
            untried.push_back(&step);
    }
    carryOutUndo(plan, report);
    // A copy cut short by a kill can have left its marked temporary beside the copies.
    if (!plan.toFolder.empty())
        platform::makeNativeFileSystem()->removeLeftoverTemporaries(plan.toFolder);
    for (const UndoStep *step : untried)
        report(*step);
    const UndoneFiles files = countUndoneFiles(plan.steps);
    if (undoComplete(plan)) {
        markJournalUndone(journal);
        printTo(stdout, QStringLiteral("The last run is undone: %1 taken back.\n").arg(filesText(files.takenBack)));
        return exitcode::Done;
    }
    // With every file taken back, only the journal's cut end, which names no file, is left.
    printTo(stderr, QStringLiteral("The last run is undone only in part: %1 taken back, %2.\n")
                        .arg(filesText(files.takenBack),
                             files.left > 0 ? groupedCount(files.left) + QStringLiteral(" could not be")
                                            : QStringLiteral("what the journal does not record cannot be")));
    return exitcode::Incomplete;
}

#ifndef Q_OS_WIN
// As QCoreApplication starts on Unix: a program running with another user's rights is
// refused (Qt is too large to be trusted with them), and the C library takes the locale the
// environment names. Of the locale only the language of the system's error texts and the
// character set they are written in reach the terminal (Qt's own texts and number formats
// do not read the C library's locale), so only those two categories are loaded.
void startLikeQtApplication()
{
    if (platform::runsWithBorrowedRights())
        qFatal("FATAL: The application binary appears to be running setuid, this is a security hole.");
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}
#endif

// The arguments without the QML debugger's option, which Qt's application classes take
// out of every program's arguments (-qmljsdebugger=VALUE, or -qmljsdebugger VALUE, with
// one or two dashes): the terminal has always seen them without it.
std::vector<const char *> withoutQtDebuggerOptions(int argc, char *argv[])
{
    std::vector<const char *> kept;
    for (int i = 0; i < argc; ++i) {
        const char *argument = argv[i];
        if (i > 0 && argument && argument[0] == '-') {
            const char *name = argument[1] == '-' ? argument + 1 : argument;
            if (std::strncmp(name, "-qmljsdebugger=", 15) == 0)
                continue;
            if (std::strcmp(name, "-qmljsdebugger") == 0 && i < argc - 1) {
                ++i;
                continue;
            }
        }
        if (argument)
            kept.push_back(argument);
    }
    return kept;
}

// The exit code once every output has been written: what was to be shown and never reached
// its stream makes no success, and standard error names why when it can still be written.
int withOutputChecked(int code)
{
    const int out = writeFailure(stdout);
    const int err = writeFailure(stderr);
    if (out != 0)
        printTo(stderr, QStringLiteral("quillet: cannot write to standard output: ")
                            + QString::fromLocal8Bit(std::strerror(out)) + u'\n');
    if (out == 0 && err == 0)
        return code;
    return code == exitcode::Done ? exitcode::OutputFailed : code;
}

int runInTerminal(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Attaches the console the program was started from.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(appinfo::commandName());
    QCoreApplication::setApplicationVersion(appinfo::version());
#else
    // No application object: nothing here waits on events, and making one would set up an
    // event loop and its dispatcher for nothing at every start. What it would have done
    // that a terminal user can see is done here instead.
    startLikeQtApplication();
#endif

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Gives every file of one folder a new, sequentially numbered name: a copy of\n"
                       "each under its new name, in the To folder. The originals stay where they\n"
                       "are unless --delete-originals sends them to the trash.\n"
                       "quillet alone opens the window; quillet FOLDER opens it with FOLDER as the From\n"
                       "folder, as if dropped on the From box (a file stands for the folder it lies\n"
                       "in). Long options may be shortened to any start that names only one."));
    const Options o;
    parser.addOptions(o.all());
    // Names are bytes: each argument passes through as it was given, valid UTF-8 or not.
    QStringList arguments;
    for (const char *argument : withoutQtDebuggerOptions(argc, argv))
        arguments << nameText(argument);
    const SpelledOutArguments spelledOut = spellOutOptionPrefixes(arguments, o.all());
    if (!spelledOut.error.isEmpty())
        return usageError(spelledOut.error);
    arguments = spelledOut.arguments;
    if (!parser.parse(arguments))
        return parseError(parser, arguments, o.all());
    if (parser.isSet(o.help)) {
        printTo(stdout, helpText(parser));
        return exitcode::Done;
    }
    if (parser.isSet(o.version)) {
        printTo(stdout, appinfo::commandName() + u' ' + appinfo::version() + u'\n');
        return exitcode::Done;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));

    // Without restarting: an interrupt at the question ends the wait for an answer (a No),
    // one during the run stops it between two steps.
    platform::catchInterrupts();

    const QList<QCommandLineOption> runOptions = {o.from,           o.to,           o.prefix,        o.only,
                                                  o.keepExtensions, o.removeExtensions, o.replaceExtensions,
                                                  o.noLimitZeros,   o.allowOverwrite, o.deleteOriginals,
                                                  o.order,          o.start,        o.keepPairs,
                                                  o.print0,         o.json};
    if (parser.isSet(o.undoLastRun)) {
        for (const QCommandLineOption &option : runOptions)
            if (parser.isSet(option))
                return usageError(QStringLiteral("--undo-last-run takes no run options."));
        return undoLastRun(parser.isSet(o.yes), parser.isSet(o.dryRun), parser.isSet(o.quiet));
    }

    if (!parser.isSet(o.from) || parser.value(o.from).isEmpty())
        return usageError(QStringLiteral("--from DIR is required."));
    if (parser.isSet(o.print0) && parser.isSet(o.json))
        return usageError(QStringLiteral("give only one of --print0 and --json."));
    for (const QCommandLineOption *format : {&o.print0, &o.json}) {
        if (parser.isSet(*format) && !parser.isSet(o.dryRun))
            return usageError(QStringLiteral("--") + format->names().constLast()
                              + QStringLiteral(" writes the plan of a dry run: give --dry-run (-n) with it."));
    }
    // An empty list would mean every type, which a typed --only never asks for.
    if (parser.isSet(o.only) && parser.value(o.only).trimmed().isEmpty())
        return usageError(QStringLiteral("--only needs a file type list, such as jpg,png."));
    if (parser.isSet(o.to) && parser.value(o.to).isEmpty())
        return usageError(QStringLiteral("--to needs a folder."));
    const int extensionChoices =
        int(parser.isSet(o.keepExtensions)) + int(parser.isSet(o.removeExtensions)) + int(parser.isSet(o.replaceExtensions));
    if (extensionChoices > 1)
        return usageError(QStringLiteral("give only one of --keep-extensions, --remove-extensions and "
                                                 "--replace-extensions."));

    RenameOptions options;
    options.fromFolder = folderText(parser.value(o.from));
    options.toFolder = parser.isSet(o.to) ? folderText(parser.value(o.to)) : options.fromFolder;
    options.filePrefix = parser.value(o.prefix);
    options.filterOn = parser.isSet(o.only);
    options.filterText = parser.value(o.only);
    if (parser.isSet(o.removeExtensions))
        options.extensionMode = ExtensionMode::Remove;
    if (parser.isSet(o.replaceExtensions)) {
        options.extensionMode = ExtensionMode::Replace;
        options.extensionText = parser.value(o.replaceExtensions);
    }
    options.extensionDescription = extensionDescriptionFor(options.extensionMode, cleanExtensionText(options.extensionText));
    options.limitZeros = !parser.isSet(o.noLimitZeros);
    options.preventOverwrite = !parser.isSet(o.allowOverwrite);
    options.deleteAfterSuccess = parser.isSet(o.deleteOriginals);
    // As copying tools make the last folder of their target.
    options.makesToFolder = true;
    if (parser.isSet(o.order)) {
        const QString order = parser.value(o.order);
        if (order == QLatin1String("name"))
            options.order = NumberingOrder::Name;
        else if (order == QLatin1String("natural"))
            options.order = NumberingOrder::Natural;
        else if (order == QLatin1String("modified"))
            options.order = NumberingOrder::Modified;
        else if (order == QLatin1String("taken") && !photoDatesReadable())
            return usageError(QStringLiteral("--order taken cannot be used: this build of the program cannot read "
                                             "the date a photo was taken."));
        else if (order == QLatin1String("taken"))
            options.order = NumberingOrder::Taken;
        else
            return usageError(QStringLiteral("--order takes name, natural, modified or taken, not '%1'.").arg(order));
    }
    if (parser.isSet(o.start)) {
        const QString start = parser.value(o.start);
        bool number = false;
        const qint32 first = start.toInt(&number);
        if (start == QLatin1String("next"))
            options.startAfterHighest = true;
        else if (number && first >= 1 && !start.startsWith(u'+'))
            options.startNumber = first;
        else
            return usageError(QStringLiteral("--start takes a number from 1 to 2147483647 or next, not '%1'.")
                                  .arg(start));
    }
    options.keepPairs = parser.isSet(o.keepPairs);
    if (!namePartIsSafe(options.filePrefix))
        return usageError(QStringLiteral("the prefix must not hold a '/'."));
    if (!namePartIsSafe(options.extensionText))
        return usageError(QStringLiteral("the extension must not hold a '/'."));
    // The new names keep no dot inside an extension (a.b would silently become .ab): one
    // that holds one is refused rather than changed.
    if (const QString typed = trimSpaces(options.extensionText);
        typed.contains(QRegularExpression(QStringLiteral("[^.]\\.+[^.]"))))
        return usageError(QStringLiteral("the extension '") + typed
                          + QStringLiteral("' holds a dot inside it, which the new names cannot keep (they would "
                                           "end in .")
                          + cleanExtensionText(typed) + QStringLiteral("); give a single extension."));

    // A To folder that cannot hold the copies is refused before the review; a missing one
    // whose parent is there is made once the run goes ahead.
    if (parser.isSet(o.to)) {
        const std::string to = nameBytes(options.toFolder);
        const std::string path = to.size() > 1 ? to.substr(0, to.size() - 1) : to;
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        const std::filesystem::file_type type = status.type();
        if (!error && type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::directory) {
            printLine(stderr, shownPath(nameText(path)) + QStringLiteral(" is not a folder"));
            return exitcode::Refused;
        }
        if (toFolderFor(to, true) == ToFolder::Missing) {
            printLine(stderr, QStringLiteral("the To folder ") + shownPath(options.toFolder) + QStringLiteral(" does not exist"));
            return exitcode::Refused;
        }
    }

    TerminalHost::Choices choices;
    choices.yes = parser.isSet(o.yes);
    choices.dryRun = parser.isSet(o.dryRun);
    choices.quiet = parser.isSet(o.quiet);
    choices.planFormat = parser.isSet(o.json)     ? PlanFormat::Json
                         : parser.isSet(o.print0) ? PlanFormat::Nul
                                                  : PlanFormat::Lines;
    TerminalHost host(options, choices, realTerminal());

    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    RunJournal journal(RunJournal::defaultFolder());
    // A dry run writes no journal and changes no file: it takes no lock, so that it shows its
    // plan while another run goes on (a plan of folders that run may still change) or where
    // the lock cannot be held.
    RunDriver driver(host, *fileSystem, choices.dryRun ? nullptr : &journal);
    RunState state;
    int code = host.finish(driver.run(options, state));
    if (code == exitcode::Interrupted) {
        switch (platform::interruptReceived()) {
        case platform::Interrupt::Terminated: code = exitcode::Terminated; break;
        case platform::Interrupt::HungUp: code = exitcode::HungUp; break;
        case platform::Interrupt::None:
        case platform::Interrupt::Interrupted: break;
        }
    }
    if (!journal.undoable())
        printTo(stderr, QStringLiteral("quillet: the journal in %1 could not be written in full; this run cannot be "
                                       "undone in full.\n")
                            .arg(shownPath(RunJournal::defaultFolder())));
    return code;
}

} // namespace

int runCommandLine(int argc, char *argv[]) { return withOutputChecked(runInTerminal(argc, argv)); }
