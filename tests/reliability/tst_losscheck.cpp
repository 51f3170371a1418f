// Many seeded random runs on real folders through the real run driver, each checked for a
// lost file: random names with case variants, names equal to new names, numbers already
// taken, read-only files, hard and symbolic links, From and To as one folder written in
// several ways, and every combination of the options.
//
// After each run: every content that existed before exists afterwards (in From, To or the
// trash; a file a copy took the place of is in the trash too); nothing outside From, To and
// the trash changed; and a success ending means every listed file that was not skipped has
// its copy in To.
//
// Then the run is undone from its journal: afterwards From and To hold exactly what they
// held before the run, every entry at its own path, and the trash holds nothing the run put
// there.
//
// A share of the seeds runs once more in a process of its own that a real SIGHUP from
// outside hits at a seeded moment, as when its terminal closes: the run must stop between
// files (or have finished), with an ending its journal bears out, and be undone whole.
//
// A fixed set of seeds runs in the suite. QUILLET_LOSS_RUNS=<n> runs n seeds instead
// (QUILLET_LOSS_FIRST_SEED=<s> starts elsewhere); the figure is printed either way.

#include "support/recordinghost.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "platform/filesystem.h"
#include "platform/terminal.h"
#include "run/rundriver.h"
#include "run/runjournal.h"
#include "run/undolastrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString SuccessEndings[] = {QStringLiteral("Successful Rename Completed. Congratulations"),
                                  QStringLiteral("Successful Copy and Rename Completed. Congratulations")};

constexpr int FixedRuns = 400;

QByteArray hashOf(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha1);
}

// Content hash -> name of every regular file directly inside folder (links not followed).
QMultiHash<QByteArray, QByteArray> contentsIn(const QByteArray &folder)
{
    QMultiHash<QByteArray, QByteArray> contents;
    for (const QByteArray &name : folderEntries(folder)) {
        if (name == "<unreadable>")
            continue;
        struct stat status;
        const QByteArray path = folder + '/' + name;
        if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode))
            contents.insert(hashOf(readFile(path, Links::DoNotFollow)), name);
    }
    return contents;
}

class Scenario {
public:
    Scenario(std::uint32_t seed, const QString &trash, const QString &state)
        : m_random(seed), m_seed(seed), m_trash(trash), m_state(state)
    {
    }

    struct Problems {
        QStringList losses; // a content gone, or a file outside From and To changed
        QStringList untrue; // a success ending that is not true
        QStringList notRestored; // after the undo, something not as it was before the run
        bool succeeded = false;
        bool undone = false; // the undo said it took back everything
        bool journalFailed = false; // a seeded fault made a journal write fail
        // How the run ended, for a hung-up run to be held to the same seed's ending without one.
        RunOutcome outcome = RunOutcome::Refused;
        QString errorCause;
        bool hungUp = false; // a hang-up reached the run before it returned
    };
    // From here on the run is one a SIGHUP from outside will hit: it stops on the signal
    // as the terminal does, and writes a line to channel when it is ready for the signal,
    // after each file and when it has returned, so that the sender can pick its moment.
    void expectHangUp(int channel) { m_hangUpChannel = channel; }
    // One run, and what went wrong in it.
    Problems run(platform::FileSystem &fileSystem);
    QString description() const { return m_description; }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(int percent) { return pick(100) < percent; }
    template <typename T, std::size_t N>
    const T &oneOf(const T (&items)[N])
    {
        return items[pick(int(N))];
    }

    QByteArray newName(const QByteArray &prefix);
    QByteArray freshContent() { return "seed " + QByteArray::number(m_seed) + " file " + QByteArray::number(++m_files); }
    void note(const QString &text) { m_description += text + u'\n'; }

    std::mt19937 m_random;
    std::uint32_t m_seed;
    QString m_trash;
    QString m_state;
    int m_files = 0;
    QString m_description;
    int m_hangUpChannel = -1;
};

// ---- Hang-ups: seeded runs that a real SIGHUP from outside hits at a seeded moment. ----

void writeLine(int channel, const QByteArray &line)
{
    const QByteArray text = line + '\n';
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t wrote = ::write(channel, text.constData() + done, std::size_t(text.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += wrote;
    }
}

// The terminal's answers to a request to stop: the signal's record, and the file at hand
// finished first. Tells the sender each file done, and notes a file done after one that
// already saw the hang-up: the run went on past it.
class HangingUpHost final : public RecordingHost {
public:
    HangingUpHost(const RenameOptions &options, int channel) : RecordingHost(options), m_channel(channel) {}

    bool stopRequested() const override { return platform::interruptReceived() != platform::Interrupt::None; }
    bool stopsBetweenFiles() const override { return true; }
    void fileDone(qint32 done, qint32 total, const QString &listedName, const QString &newName, bool copied) override
    {
        if (m_hungUpAtFileDone)
            filesAfterHangUp << listedName;
        m_hungUpAtFileDone = stopRequested();
        RecordingHost::fileDone(done, total, listedName, newName, copied);
        writeLine(m_channel, "Mfile");
    }

    QStringList filesAfterHangUp;

private:
    int m_channel;
    bool m_hungUpAtFileDone = false;
};

// ---- end of hang-ups ----

QByteArray Scenario::newName(const QByteArray &prefix)
{
    static const char *const extensions[] = {".txt", ".TXT", ".jpg", ".JPG", ".Jpg", ""};
    const int number = 1 + pick(6);
    const QByteArray digits = chance(70) ? QByteArray::number(number).rightJustified(2, '0')
                                         : QByteArray::number(number).rightJustified(5, '0');
    return prefix.trimmed() + digits + oneOf(extensions);
}

Scenario::Problems Scenario::run(platform::FileSystem &fileSystem)
{
    static const char *const bases[] = {"a", "B", "b", "photo", "PHOTO", "Photo", "\xc3\xa9", "\xc3\x89",
                                        "p01", "P01", "p02", "IMG_00003", "img_00003", "01", "03", "x.tar"};
    static const char *const extensions[] = {".txt", ".TXT", ".Txt", ".jpg", ".JPG", "", ".gz"};
    static const char *const prefixes[] = {"", "p", "P", "IMG_", "\xc3\xa9", "Trip "};
    static const char *const spellings[] = {"same text", "no separator", "through a link", "double separator"};

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quillet-loss-XXXXXX"));
    if (!root.isValid()) {
        Problems problems;
        problems.losses << QStringLiteral("no temporary folder");
        return problems;
    }
    const QByteArray base = QFile::encodeName(root.path());
    const QByteArray from = base + "/from";
    const QByteArray outside = base + "/outside";
    ::mkdir(from.constData(), 0755);
    ::mkdir(outside.constData(), 0755);
    ::mkdir((outside + "/album").constData(), 0755);
    ::symlink("from", (base + "/alias").constData());
    for (const char *name : {"one.jpg", "two.txt"})
        writeFile(outside + '/' + name, freshContent());

    const QByteArray prefix = oneOf(prefixes);
    const bool sameFolder = chance(50);
    const QByteArray to = sameFolder ? from : base + "/to";
    if (!sameFolder)
        ::mkdir(to.constData(), 0755);

    // What each folder holds, made in a random order of kinds; names may repeat a kind's
    // earlier name in another case, or be a new name of this run.
    QList<QByteArray> regularFiles;
    const auto addEntry = [&](const QByteArray &folder, const QByteArray &name) {
        const QByteArray path = folder + '/' + name;
        struct stat status;
        if (::lstat(path.constData(), &status) == 0 || name.isEmpty())
            return;
        const int kind = pick(100);
        if (kind < 65 || regularFiles.isEmpty()) {
            writeFile(path, freshContent());
            regularFiles << path;
            note(QStringLiteral("file %1").arg(QString::fromUtf8(path.mid(base.size()))));
        } else if (kind < 77) {
            writeFile(path, freshContent(), 0444);
            regularFiles << path;
            note(QStringLiteral("read-only %1").arg(QString::fromUtf8(path.mid(base.size()))));
        } else if (kind < 85) {
            const QByteArray &other = regularFiles[pick(int(regularFiles.size()))];
            ::link(other.constData(), path.constData());
            note(QStringLiteral("hard link %1 = %2").arg(QString::fromUtf8(path.mid(base.size())),
                                                         QString::fromUtf8(other.mid(base.size()))));
        } else {
            static const char *const destinations[] = {"../outside/one.jpg", "../outside/two.txt", "nowhere",
                                                       "../outside/album"};
            const char *destination = oneOf(destinations);
            ::symlink(destination, path.constData());
            note(QStringLiteral("link %1 -> %2").arg(QString::fromUtf8(path.mid(base.size())), destination));
        }
    };
    const int sources = 1 + pick(9);
    for (int i = 0; i < sources; ++i)
        addEntry(from, chance(30) ? newName(prefix) : QByteArray(oneOf(bases)) + oneOf(extensions));
    if (!sameFolder) {
        const int taken = pick(5);
        for (int i = 0; i < taken; ++i)
            addEntry(to, chance(10) ? QByteArray(".quillet-tmp-Ab3xY9") : newName(prefix));
    }

    RenameOptions options;
    options.fromFolder = QFile::decodeName(from) + u'/';
    const char *spelling = oneOf(spellings);
    if (!sameFolder)
        options.toFolder = QFile::decodeName(to) + u'/';
    else if (spelling == spellings[0])
        options.toFolder = options.fromFolder;
    else if (spelling == spellings[1])
        options.toFolder = QFile::decodeName(from);
    else if (spelling == spellings[2])
        options.toFolder = QFile::decodeName(base) + QStringLiteral("/alias/");
    else
        options.toFolder = QFile::decodeName(base) + QStringLiteral("//from/");
    options.filePrefix = QString::fromUtf8(prefix);
    options.preventOverwrite = chance(50);
    options.deleteAfterSuccess = chance(50);
    options.limitZeros = chance(60);
    const int extensionMode = pick(5);
    options.extensionMode = extensionMode < 3 ? ExtensionMode::Maintain
                            : extensionMode == 3 ? ExtensionMode::Remove
                                                 : ExtensionMode::Replace;
    options.extensionText = chance(50) ? QStringLiteral("txt") : QStringLiteral("JPG");
    options.extensionDescription = QStringLiteral("as chosen");
    note(QStringLiteral("To %1, prefix \"%2\", prevent %3, delete %4, limit zeros %5, extensions %6 %7")
             .arg(sameFolder ? QString::fromLatin1(spelling) : QStringLiteral("separate"), options.filePrefix)
             .arg(options.preventOverwrite)
             .arg(options.deleteAfterSuccess)
             .arg(options.limitZeros)
             .arg(int(options.extensionMode))
             .arg(options.extensionText));

    // Before: every content and where it was, which sources a listing shows and which of
    // them the run skips as read-only.
    struct Original {
        QByteArray folder;
        QByteArray name;
        bool readOnly = false;
    };
    QMultiHash<QByteArray, Original> originals;
    for (const QByteArray &folder : sameFolder ? QList<QByteArray>{from} : QList<QByteArray>{from, to}) {
        const auto contents = contentsIn(folder);
        for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
            struct stat status;
            ::lstat((folder + '/' + it.value()).constData(), &status);
            originals.insert(it.key(), {folder, it.value(), (status.st_mode & S_IWUSR) == 0});
        }
    }
    QSet<QByteArray> copiedSources; // contents a success must have put in To
    for (const QByteArray &name : folderEntries(from)) {
        const QByteArray path = from + '/' + name;
        struct stat entry, destination;
        if (name.startsWith('.') || ::lstat(path.constData(), &entry) != 0 || ::stat(path.constData(), &destination) != 0
            || !S_ISREG(destination.st_mode))
            continue;
        const bool skipped = S_ISREG(entry.st_mode) && (entry.st_mode & S_IWUSR) == 0;
        if (!skipped)
            copiedSources.insert(hashOf(readFile(path)));
    }
    const QMultiHash<QByteArray, QByteArray> outsideBefore = contentsIn(outside);
    const QByteArrayList fromBefore = folderContents(from);
    const QByteArrayList toBefore = folderContents(to);

    // --- Seeded fault: a journal write that fails. ---
    // No file may grow past a few hundred bytes during the run: the copies and the trash's
    // records stay below it, the journal does not, and one of its writes fails part-way (as
    // on a full disk). The run must stop before its next step, and the undo take back all.
    const bool journalFault = chance(15);
    const rlim_t journalLimit = rlim_t(160 + pick(500));
    struct rlimit fileSizeLimit;
    ::getrlimit(RLIMIT_FSIZE, &fileSizeLimit);
    if (journalFault) {
        note(QStringLiteral("files limited to %1 bytes during the run").arg(journalLimit));
        // A write past the limit then fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = fileSizeLimit;
        limited.rlim_cur = journalLimit;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // --- End of the journal's seeded fault. ---

    QDir(m_trash).removeRecursively();
    RunState state;
    // --- Hang-ups: the host stops on the signal, as the terminal's does. ---
    std::optional<HangingUpHost> hangingUp;
    std::optional<RecordingHost> recording;
    RecordingHost &host =
        m_hangUpChannel >= 0 ? hangingUp.emplace(options, m_hangUpChannel) : recording.emplace(options);
    if (m_hangUpChannel >= 0)
        writeLine(m_hangUpChannel, "Mready");
    // --- End. ---
    RunJournal journal(m_state);
    const RunResult result = RunDriver(host, fileSystem, &journal).run(options, state);
    // --- Hang-ups: whether the signal came while the run could still see it. ---
    const bool hungUp = platform::interruptReceived() != platform::Interrupt::None;
    if (m_hangUpChannel >= 0) {
        writeLine(m_hangUpChannel, "Mreturned");
        note(hungUp ? QStringLiteral("hung up during the run") : QStringLiteral("hung up after the run"));
    }
    // --- End. ---
    const QString ending = host.statuses.value(host.statuses.size() - 1);
    note(QStringLiteral("ending: %1").arg(ending));

    // --- The journal's seeded fault, after the run. ---
    if (journalFault)
        ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit);
    const bool journalFailed = !journal.intact();
    // --- End. ---

    Problems problems;
    const QMultiHash<QByteArray, QByteArray> inFrom = contentsIn(from);
    const QMultiHash<QByteArray, QByteArray> inTo = contentsIn(to);
    const QMultiHash<QByteArray, QByteArray> inTrash = contentsIn(QFile::encodeName(m_trash) + "/files");
    for (const QByteArray &content : originals.uniqueKeys()) {
        if (inFrom.contains(content) || inTo.contains(content) || inTrash.contains(content))
            continue;
        problems.losses << QStringLiteral("lost %1").arg(QString::fromUtf8(originals.value(content).name));
    }
    if (contentsIn(outside) != outsideBefore || folderEntries(outside) != QByteArrayList{"album", "one.jpg", "two.txt"})
        problems.losses << QStringLiteral("a file outside From and To changed");
    problems.succeeded = ending == SuccessEndings[0] || ending == SuccessEndings[1];
    // --- The journal's seeded fault: a run whose journal failed never ends in success. ---
    problems.journalFailed = journalFailed;
    if (journalFailed && problems.succeeded)
        problems.untrue << QStringLiteral("success reported, but the journal could not be written");
    // --- End. ---
    problems.outcome = result.outcome;
    // As the run's folders lie elsewhere each time.
    problems.errorCause = QString(result.errorCause).replace(QFile::decodeName(base), QStringLiteral("<root>"));
    // --- Hang-ups: a run stops only on the signal, between files, and its counts are
    // the journal's. (That any other ending is the seed's own is checked by the caller.) ---
    problems.hungUp = hungUp;
    if (m_hangUpChannel >= 0) {
        if (result.outcome == RunOutcome::Stopped && !hungUp)
            problems.untrue << QStringLiteral("stopped, but no hang-up had come");
        for (const QString &name : std::as_const(hangingUp->filesAfterHangUp))
            problems.untrue << QStringLiteral("%1 was done after the hang-up").arg(name);
    }
    // --- End. ---
    if (problems.succeeded) {
        for (const QByteArray &content : copiedSources)
            if (!inTo.contains(content))
                problems.untrue << QStringLiteral("success reported, but a listed file has no copy in To");
    }

    // The undo, from the run's journal, puts everything back where it was.
    UndoPlan undo = planUndo(journal.filePath(), m_trash);
    carryOutUndo(undo);
    if (!undo.toFolder.empty())
        fileSystem.removeLeftoverTemporaries(undo.toFolder);
    problems.undone = undoComplete(undo);
    // --- Hang-ups: a stopped run's counts are the copies and originals its journal holds. ---
    if (m_hangUpChannel >= 0 && result.outcome == RunOutcome::Stopped) {
        // An original trashed is one a copy's step puts back; a file a copy took the place of
        // is put back too, but is no original.
        qint32 copies = 0;
        qint32 trashed = 0;
        for (const UndoStep &step : undo.steps) {
            if (step.kind != UndoStep::Kind::RemoveCopy)
                continue;
            ++copies;
            trashed += step.restoredBy >= 0 ? 1 : 0;
        }
        if (copies != result.copied || (options.deleteAfterSuccess && trashed != result.originalsTrashed))
            problems.untrue << QStringLiteral("stopped with %1 copied and %2 trashed, the journal holds %3 and %4")
                                   .arg(result.copied)
                                   .arg(result.originalsTrashed)
                                   .arg(copies)
                                   .arg(trashed);
    }
    // --- End. ---
    if (undo.found && problems.undone)
        markJournalUndone(journal.filePath());
    if (!problems.undone) {
        for (const UndoStep &step : undo.steps)
            if (step.state != UndoStep::State::Done && step.state != UndoStep::State::AlreadyDone)
                problems.notRestored << QStringLiteral("undo: ") + undoStepText(step);
        if (!undo.refusal.isEmpty())
            problems.notRestored << QStringLiteral("undo refused: ") + undo.refusal;
    }
    const auto differences = [](const QByteArrayList &before, const QByteArrayList &after) {
        QStringList lines;
        for (const QByteArray &line : before)
            if (!after.contains(line))
                lines << QStringLiteral("missing ") + QString::fromUtf8(line.left(60));
        for (const QByteArray &line : after)
            if (!before.contains(line))
                lines << QStringLiteral("new ") + QString::fromUtf8(line.left(60));
        return lines;
    };
    problems.notRestored << differences(fromBefore, folderContents(from));
    if (!sameFolder)
        problems.notRestored << differences(toBefore, folderContents(to));
    const QByteArray trashFolder = QFile::encodeName(m_trash);
    for (const QByteArray &folder : {trashFolder + "/files", trashFolder + "/info"}) {
        const QByteArrayList left = folderEntries(folder);
        if (!left.isEmpty() && left != QByteArrayList{"<unreadable>"})
            problems.notRestored << QStringLiteral("left in the trash: ") + QString::fromUtf8(left.join(' '));
    }
    return problems;
}


// ---- Thread faults: seeded runs on an oversubscribed machine, and runs where no thread
// can start (a pids cgroup of one task as root, a process limit of one otherwise). ----

// Busy threads, several per core, for as long as this lives: the run's threads are put to
// sleep and woken at every point of their hand-offs.
class Oversubscribed {
public:
    Oversubscribed()
    {
        const int count = 3 * std::max(1, QThread::idealThreadCount());
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                while (!m_done.load(std::memory_order_relaxed))
                    std::this_thread::yield();
            });
    }
    ~Oversubscribed()
    {
        m_done = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::vector<std::thread> m_threads;
};

enum class ThreadFault { None, Oversubscribed, NoThreadStarts };

ThreadFault threadFaultOf(std::uint32_t seed)
{
    switch (seed % 10) {
    case 3: return ThreadFault::NoThreadStarts;
    case 7: return ThreadFault::Oversubscribed;
    default: return ThreadFault::None;
    }
}

// Makes the calling process unable to start another thread (or process); false when this
// machine gives no way to (root without a writable pids cgroup).
bool refuseNewThreads(QByteArray &cgroup)
{
    if (::geteuid() != 0) {
        const rlimit one{1, 1};
        return ::setrlimit(RLIMIT_NPROC, &one) == 0;
    }
    for (const char *hierarchy : {"/sys/fs/cgroup/pids", "/sys/fs/cgroup"}) {
        const QByteArray folder = QByteArray(hierarchy) + "/quillet-losscheck-" + QByteArray::number(::getpid());
        if (::mkdir(folder.constData(), 0755) != 0)
            continue;
        if (writeFile(folder + "/pids.max", "1") && writeFile(folder + "/cgroup.procs", "0")) {
            cgroup = folder;
            return true;
        }
        ::rmdir(folder.constData());
    }
    return false;
}

// When a hang-up is sent: after the child's nth line (its ready line first, then one per file
// done, then its return), and a seeded while later, so that it lands inside a copy, a trash
// or a journal write as often as between them.
struct HangUpMoment {
    int afterLine = 1;
    int spins = 0;
};

enum class ChildFault { NoThreadStarts, HangUp };

// The scenario run in a child process, one that cannot start a thread or one that a SIGHUP
// hits; its problems come back through a pipe. nullopt when no such process can be made here.
std::optional<Scenario::Problems> runInChild(Scenario &scenario, QString &description, ChildFault fault,
                                             HangUpMoment moment = {})
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        QByteArray cgroup;
        if (fault == ChildFault::NoThreadStarts && !refuseNewThreads(cgroup))
            ::_exit(3);
        if (fault == ChildFault::HangUp) {
            // As the terminal does at its start.
            platform::catchInterrupts();
            scenario.expectHangUp(channel[1]);
        }
        // A file system of its own: the parent's threads (its trash's writer) are not here.
        const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
        const Scenario::Problems problems = scenario.run(*fileSystem);
        QByteArray out;
        const auto put = [&](char kind, const QStringList &texts) {
            for (const QString &text : texts)
                out += kind + text.toUtf8().replace('\n', ' ') + '\n';
        };
        put('L', problems.losses);
        put('U', problems.untrue);
        put('R', problems.notRestored);
        out += QByteArray("S") + (problems.succeeded ? "1" : "0") + '\n';
        out += QByteArray("D") + (problems.undone ? "1" : "0") + '\n';
        out += QByteArray("H") + (problems.hungUp ? "1" : "0") + '\n';
        out += "O" + QByteArray::number(int(problems.outcome)) + '\n';
        out += "C" + problems.errorCause.toUtf8().replace('\n', ' ') + '\n';
        out += "T" + scenario.description().toUtf8().replace('\n', '|') + '\n';
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t wrote = ::write(channel[1], out.constData() + done, std::size_t(out.size() - done));
            if (wrote <= 0)
                ::_exit(4);
            done += wrote;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray in;
    char buffer[4096];
    int linesSeen = 0;
    bool hungUp = fault != ChildFault::HangUp;
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        in.append(buffer, got);
        if (hungUp)
            continue;
        linesSeen = int(in.count("\nM")) + (in.startsWith('M') ? 1 : 0);
        if (linesSeen >= moment.afterLine || in.contains("\nMreturned\n")) {
            for (std::atomic<int> spin{0}; spin.load(std::memory_order_relaxed) < moment.spins;)
                spin.fetch_add(1, std::memory_order_relaxed);
            ::kill(child, SIGHUP);
            hungUp = true;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::rmdir(("/sys/fs/cgroup/pids/quillet-losscheck-" + QByteArray::number(child)).constData());
    ::rmdir(("/sys/fs/cgroup/quillet-losscheck-" + QByteArray::number(child)).constData());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return std::nullopt;
    Scenario::Problems problems;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        problems.untrue << QStringLiteral("the run in a process of its own ended with status %1").arg(status);
    for (const QByteArray &line : in.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString text = QString::fromUtf8(line.mid(1));
        switch (line.at(0)) {
        case 'L': problems.losses << text; break;
        case 'U': problems.untrue << text; break;
        case 'R': problems.notRestored << text; break;
        case 'S': problems.succeeded = text == QLatin1String("1"); break;
        case 'D': problems.undone = text == QLatin1String("1"); break;
        case 'H': problems.hungUp = text == QLatin1String("1"); break;
        case 'O': problems.outcome = RunOutcome(text.toInt()); break;
        case 'C': problems.errorCause = text; break;
        case 'T': description = text; break;
        default: break;
        }
    }
    return problems;
}

// ---- end of thread faults ----

} // namespace

class tst_LossCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void seededRunsLoseNothing();

private:
    TestHome m_home;
};

void tst_LossCheck::initTestCase()
{
    // A private trash on the file system of the folders.
    QVERIFY(m_home.enter());
}

void tst_LossCheck::seededRunsLoseNothing()
{
    bool asked = false;
    const int runs = qEnvironmentVariableIntValue("QUILLET_LOSS_RUNS", &asked);
    const int seeds = asked && runs > 0 ? runs : FixedRuns;
    const auto firstSeed = std::uint32_t(qEnvironmentVariableIntValue("QUILLET_LOSS_FIRST_SEED"));
    const auto fileSystem = platform::makeNativeFileSystem();

    int oversubscribedRuns = 0; // thread faults
    int runsWithoutThreads = 0;
    int threadLimitUnavailable = 0;
    int losses = 0;
    int untrue = 0;
    int notRestored = 0;
    int succeeded = 0;
    int undone = 0;
    int journalFailures = 0; // runs whose journal a seeded fault made fail
    int hungUpRuns = 0; // hang-ups
    int hungUpDuringRun = 0;
    int stoppedByHangUp = 0;
    QStringList reports;
    const auto tally = [&](const Scenario::Problems &problems, std::uint32_t seed, const QString &description) {
        losses += problems.losses.isEmpty() ? 0 : 1;
        untrue += problems.untrue.isEmpty() ? 0 : 1;
        notRestored += problems.notRestored.isEmpty() ? 0 : 1;
        succeeded += problems.succeeded ? 1 : 0;
        undone += problems.undone ? 1 : 0;
        journalFailures += problems.journalFailed ? 1 : 0;
        const QStringList all = problems.losses + problems.untrue + problems.notRestored;
        if (!all.isEmpty() && reports.size() < 5)
            reports << QStringLiteral("seed %1: %2\n%3").arg(seed).arg(all.join(u"; "), description);
    };
    for (int i = 0; i < seeds; ++i) {
        const std::uint32_t seed = firstSeed + std::uint32_t(i);
        Scenario scenario(seed, m_home.trash(), m_home.stateHome() + QStringLiteral("/quillet-losscheck"));
        // Thread faults.
        QString description;
        std::optional<Scenario::Problems> faulted;
        switch (threadFaultOf(seed)) {
        case ThreadFault::NoThreadStarts:
            faulted = runInChild(scenario, description, ChildFault::NoThreadStarts);
            if (faulted)
                ++runsWithoutThreads;
            else
                ++threadLimitUnavailable;
            break;
        case ThreadFault::Oversubscribed: {
            const Oversubscribed busy;
            faulted = scenario.run(*fileSystem);
            ++oversubscribedRuns;
            break;
        }
        case ThreadFault::None:
            break;
        }
        const Scenario::Problems problems = faulted ? *faulted : scenario.run(*fileSystem);
        tally(problems, seed, description.isEmpty() ? scenario.description() : description);

        // --- Hang-ups: a share of the seeds runs once more in a process of its own, and a
        // SIGHUP from outside hits it at a seeded moment. Its ending is success, a stop, or
        // the seed's own ending without the signal; the rest is checked as for every run. ---
        if (seed % 10 != 5)
            continue;
        std::mt19937 momentOf(seed * 2654435761u);
        const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(momentOf); };
        HangUpMoment moment;
        moment.afterLine = 1 + below(8); // the ready line, then a file done, or the return
        moment.spins = below(2) == 0 ? 0 : below(200'000);
        Scenario again(seed, m_home.trash(), m_home.stateHome() + QStringLiteral("/quillet-losscheck"));
        QString hungUpDescription;
        std::optional<Scenario::Problems> hungUp = runInChild(again, hungUpDescription, ChildFault::HangUp, moment);
        if (!hungUp) {
            hungUp.emplace();
            hungUp->untrue << QStringLiteral("no process for the hang-up could be made");
        }
        hungUpDescription +=
            QStringLiteral("|SIGHUP after line %1 and %2 spins").arg(moment.afterLine).arg(moment.spins);
        ++hungUpRuns;
        hungUpDuringRun += hungUp->hungUp ? 1 : 0;
        stoppedByHangUp += hungUp->outcome == RunOutcome::Stopped ? 1 : 0;
        const bool ownEnding = hungUp->outcome == problems.outcome && hungUp->errorCause == problems.errorCause;
        if (hungUp->outcome != RunOutcome::Done && hungUp->outcome != RunOutcome::Stopped && !ownEnding)
            hungUp->untrue << QStringLiteral("a hang-up ended the run as %1 (\"%2\"), without it as %3 (\"%4\")")
                                  .arg(int(hungUp->outcome))
                                  .arg(hungUp->errorCause)
                                  .arg(int(problems.outcome))
                                  .arg(problems.errorCause);
        tally(*hungUp, seed, hungUpDescription);
        // --- End of hang-ups. ---
    }
    const int count = seeds + hungUpRuns;
    std::printf("loss check: runs, undos, losses: %d, not restored: %d (%d runs, %d undos; %d runs ended in success, "
                "%d undos complete; %d untrue endings; seeds %u to %u)\n",
                losses, notRestored, count, count, succeeded, undone, untrue, firstSeed,
                firstSeed + std::uint32_t(seeds) - 1);
    std::printf("loss check thread faults: %d runs oversubscribed, %d runs where no thread could start%s\n",
                oversubscribedRuns, runsWithoutThreads,
                threadLimitUnavailable > 0 ? " (no thread limit can be set here: those seeds ran with threads)" : "");
    std::printf("loss check hang-ups: %d runs hit by a SIGHUP from outside, %d of them during the run, %d stopped\n",
                hungUpRuns, hungUpDuringRun, stoppedByHangUp);
    std::fflush(stdout);
    qInfo("%d runs stopped by a journal write that failed", journalFailures);
    QVERIFY2(journalFailures > 0 || seeds < 100, "no seeded journal fault made a write fail");
    QVERIFY2(losses == 0 && untrue == 0 && notRestored == 0, qPrintable(reports.join(u"\n")));
    QVERIFY2(stoppedByHangUp > 0 || seeds < 100, "no seeded hang-up stopped a run");
}

QTEST_GUILESS_MAIN(tst_LossCheck)
#include "tst_losscheck.moc"
