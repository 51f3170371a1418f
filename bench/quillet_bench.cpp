// Whole runs through the main window and on the command line against copying the same files by
// hand, and the plan of a run against the run.
//
// Every Quillet run happens in a child process (this program started again with --child),
// so that its peak memory is its own and each run starts as a fresh program does. The
// baselines run in the same invocation, on the same files, interleaved with Quillet's runs.

#include "windowrun.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallFileCount = 9999;
constexpr std::size_t kSmallFileSize = 4 * 1024;
constexpr int kLargeFileCount = 4;
constexpr std::size_t kLargeFileSize = 256 * 1024 * 1024;

// The one folder that holds every file the bench makes; removed however it ends.
fs::path g_dataRoot;

void removeData()
{
    if (g_dataRoot.empty())
        return;
    std::error_code ignored;
    fs::remove_all(g_dataRoot, ignored);
    g_dataRoot.clear();
}

[[noreturn]] void fail(const std::string &text)
{
    std::fprintf(stderr, "quillet_bench: %s\n", text.c_str());
    removeData();
    std::exit(1);
}

// ---- files ------------------------------------------------------------------------------

// Content that differs from file to file, so that a copy under the wrong number shows.
void writeFile(const fs::path &path, std::size_t size, unsigned seed)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot create " + path.string() + ": " + std::strerror(errno));
    std::vector<unsigned char> block(std::min<std::size_t>(size, 1024 * 1024));
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t written = 0; written < size;) {
        for (unsigned char &byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<unsigned char>(state >> 24);
        }
        const std::size_t part = std::min(block.size(), size - written);
        if (::write(fd, block.data(), part) != static_cast<ssize_t>(part))
            fail("cannot write " + path.string());
        written += part;
    }
    ::close(fd);
}

std::string readWhole(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::size_t entryCount(const fs::path &folder)
{
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::string smallName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
    return name;
}

void makeSmallFiles(const fs::path &folder)
{
    fs::create_directories(folder);
    for (int i = 1; i <= kSmallFileCount; ++i)
        writeFile(folder / smallName(i), kSmallFileSize, unsigned(i));
}

// Writes what is still in the page cache, so that no run pays for the one before it.
void settle(const fs::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// ---- processes --------------------------------------------------------------------------

struct Command {
    explicit Command(std::vector<std::string> arguments, fs::path folder = {},
                     std::map<std::string, std::string> extra = {})
        : argv(std::move(arguments)), workingFolder(std::move(folder)), variables(std::move(extra))
    {
    }

    std::vector<std::string> argv;
    fs::path workingFolder;                       // empty: this process's own
    std::map<std::string, std::string> variables; // added to or replacing the environment
    bool quiet = false;                           // standard output to /dev/null
};

std::vector<std::string> environmentWith(const std::map<std::string, std::string> &variables)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!variables.count(text.substr(0, text.find('='))))
            result.push_back(text);
    }
    for (const auto &[name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

// Wall time of the command, from its start to its end; fails the bench when it fails.
double timeCommand(const Command &command)
{
    std::vector<char *> argv;
    for (const std::string &argument : command.argv)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = environmentWith(command.variables);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!command.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, command.workingFolder.c_str());
    if (command.quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    const Clock::time_point started = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        fail("cannot start " + command.argv[0] + ": " + std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail("lost " + command.argv[0]);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(command.argv[0] + " failed (status " + std::to_string(status) + ")");
    return seconds;
}

fs::path selfPath() { return fs::read_symlink("/proc/self/exe"); }

// ---- one scenario's runs ----------------------------------------------------------------

enum class Kind { Copy, CopyAndDelete, LargeFiles, PreventOverwrite, Listing, CommandLine, Plan };

const char *kindArgument(Kind kind)
{
    switch (kind) {
    case Kind::Copy: return "copy";
    case Kind::CopyAndDelete: return "delete";
    case Kind::LargeFiles: return "large";
    case Kind::PreventOverwrite: return "prevent";
    case Kind::Listing: return "listing";
    case Kind::CommandLine: return "cli";
    case Kind::Plan: return "plan";
    }
    return "";
}

std::optional<Kind> kindFromArgument(const std::string &text)
{
    for (Kind kind : {Kind::Copy, Kind::CopyAndDelete, Kind::LargeFiles, Kind::PreventOverwrite, Kind::Listing,
                      Kind::CommandLine, Kind::Plan})
        if (text == kindArgument(kind))
            return kind;
    return std::nullopt;
}

// A fresh home for one run: the trash (so that trashing is a rename on this file system
// and never the user's own) and the window's settings.
struct Home {
    fs::path root;
    fs::path data() const { return root / "share"; }
    fs::path store() const { return root / "config" / "quillet"; }
    std::map<std::string, std::string> variables() const
    {
        return {{"HOME", root.string()},
                {"XDG_DATA_HOME", data().string()},
                {"XDG_CONFIG_HOME", (root / "config").string()},
                {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
};

Home freshHome(const fs::path &scratch)
{
    Home home{scratch / "home"};
    fs::remove_all(home.root);
    fs::create_directories(home.data());
    fs::create_directories(home.store());
    fs::create_directories(home.root / "runtime");
    fs::permissions(home.root / "runtime", fs::perms::owner_all);
    return home;
}

struct QuilletFigures {
    double seconds = 0;
    double longestGapSeconds = 0;
    double peakMiB = 0;
    int fileCount = 0;
    std::string status;
};

QuilletFigures runQuillet(Kind kind, const fs::path &from, const fs::path &to, const Home &home,
                          const fs::path &scratch)
{
    const fs::path resultFile = scratch / "result.txt";
    fs::remove(resultFile);
    settle(scratch);
    timeCommand(Command({selfPath().string(), "--child", kindArgument(kind), from.string() + "/",
                         to.string() + "/", home.store().string(), resultFile.string()},
                        {}, home.variables()));

    std::ifstream in(resultFile);
    QuilletFigures figures;
    double peakKiB = 0;
    if (!(in >> figures.seconds >> figures.longestGapSeconds >> peakKiB >> figures.fileCount))
        fail("the run through the window left no figures");
    in.get(); // the end of the figures' line; the status may be empty
    std::getline(in, figures.status);
    figures.peakMiB = peakKiB / 1024.0;
    return figures;
}

void expectStatus(const QuilletFigures &figures, const std::string &status)
{
    if (figures.status != status)
        fail("the run ended with \"" + figures.status + "\" instead of \"" + status + "\"");
}

void expectSameContent(const fs::path &copy, const fs::path &original)
{
    if (readWhole(copy) != readWhole(original))
        fail(copy.string() + " does not hold the content of " + original.string());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Row {
    std::string scenario;
    std::string baseline;
    int runs = 0;
    std::vector<double> quillet;
    std::vector<double> base;
    std::vector<double> peakMiB;
    std::vector<double> gapSeconds;
    double target = 0;
    double aim = 0;
    double peakLimitMiB = 0;    // checked where not 0
    double gapLimitSeconds = 0; // checked where not 0
};

// ---- the scenarios ----------------------------------------------------------------------

class Bench {
public:
    Bench(fs::path root, int runs, int largeRuns) : m_root(std::move(root)), m_runs(runs), m_largeRuns(largeRuns) {}

    Row copy(bool deleteOriginals);
    Row largeFiles();
    Row preventOverwrite();
    Row listing();
    Row commandLine();
    Row plan();

private:
    fs::path m_root;
    int m_runs;
    int m_largeRuns;

    fs::path scratch() const { return m_root / "run"; }
    fs::path master() const { return m_root / "master"; }
    void ensureMaster()
    {
        if (!fs::exists(master()))
            makeSmallFiles(master());
    }
    QuilletFigures copyRun(bool deleteOriginals);
    double commandLineRun(bool dryRun);
};

// One run of the 9,999-file copy through the window, checked afterwards.
QuilletFigures Bench::copyRun(bool deleteOriginals)
{
    const fs::path from = scratch() / "from";
    const fs::path to = scratch() / "to";
    fs::remove_all(to);
    fs::create_directories(to);
    if (deleteOriginals) {
        // The originals go to the trash: each run needs its own.
        fs::remove_all(from);
        fs::copy(master(), from);
    }
    const Home home = freshHome(scratch());
    const QuilletFigures figures =
        runQuillet(deleteOriginals ? Kind::CopyAndDelete : Kind::Copy, deleteOriginals ? from : master(), to,
                   home, scratch());

    expectStatus(figures, "Successful Copy and Rename Completed. Congratulations");
    if (entryCount(to) != kSmallFileCount)
        fail("the copy did not give 9,999 files");
    expectSameContent(to / "0001.jpg", master() / smallName(1));
    expectSameContent(to / "9999.jpg", master() / smallName(kSmallFileCount));
    if (deleteOriginals) {
        if (entryCount(from) != 0)
            fail("originals were left in the From folder");
        expectSameContent(home.data() / "Trash" / "files" / smallName(5000), master() / smallName(5000));
    }
    return figures;
}

Row Bench::copy(bool deleteOriginals)
{
    ensureMaster();
    Row row;
    row.scenario = deleteOriginals ? "9,999 x 4 KiB, delete originals" : "9,999 x 4 KiB, From to To";
    row.baseline = deleteOriginals ? "cp -r + gio trash" : "cp -r";
    row.runs = m_runs;
    row.target = 2.0;
    row.aim = deleteOriginals ? 0 : 1.5;
    row.peakLimitMiB = deleteOriginals ? 0 : 80;

    std::vector<std::string> names;
    for (int i = 1; i <= kSmallFileCount; ++i)
        names.push_back(smallName(i));

    for (int run = 0; run < m_runs; ++run) {
        const QuilletFigures figures = copyRun(deleteOriginals);
        row.quillet.push_back(figures.seconds);
        row.peakMiB.push_back(figures.peakMiB);
        row.gapSeconds.push_back(figures.longestGapSeconds);

        const fs::path from = scratch() / "from";
        const fs::path to = scratch() / "to";
        fs::remove_all(to);
        if (deleteOriginals) {
            fs::remove_all(from);
            fs::copy(master(), from);
        }
        const Home home = freshHome(scratch());
        settle(scratch());
        double seconds = timeCommand(Command({"cp", "-r", (deleteOriginals ? from : master()).string(), to.string()}));
        if (deleteOriginals) {
            Command trash({"gio", "trash"}, from, home.variables());
            trash.argv.insert(trash.argv.end(), names.begin(), names.end());
            seconds += timeCommand(trash);
            if (entryCount(from) != 0)
                fail("gio trash left originals behind");
        }
        if (entryCount(to) != kSmallFileCount)
            fail("cp -r did not copy 9,999 files");
        row.base.push_back(seconds);
    }
    fs::remove_all(scratch());
    return row;
}

Row Bench::largeFiles()
{
    const fs::path large = m_root / "large";
    fs::create_directories(large);
    std::vector<std::string> names;
    for (int i = 1; i <= kLargeFileCount; ++i) {
        names.push_back("clip" + std::to_string(i) + ".mov");
        writeFile(large / names.back(), kLargeFileSize, unsigned(1000 + i));
    }

    Row row;
    row.scenario = "4 x 256 MiB";
    row.baseline = "cp";
    row.runs = m_largeRuns;
    row.target = 1.1;
    row.gapLimitSeconds = 0.100;
    const fs::path to = scratch() / "to";
    for (int run = 0; run < m_largeRuns; ++run) {
        fs::remove_all(to);
        fs::create_directories(to);
        const QuilletFigures figures = runQuillet(Kind::LargeFiles, large, to, freshHome(scratch()), scratch());
        expectStatus(figures, "Successful Copy and Rename Completed. Congratulations");
        if (entryCount(to) != kLargeFileCount || fs::file_size(to / "04.mov") != kLargeFileSize)
            fail("the copy of the large files is incomplete");
        if (run == 0)
            expectSameContent(to / "04.mov", large / names.back());
        row.quillet.push_back(figures.seconds);
        row.peakMiB.push_back(figures.peakMiB);
        row.gapSeconds.push_back(figures.longestGapSeconds);

        fs::remove_all(to);
        fs::create_directories(to);
        settle(scratch());
        Command cp({"cp"});
        for (const std::string &name : names)
            cp.argv.push_back((large / name).string());
        cp.argv.push_back(to.string() + "/");
        row.base.push_back(timeCommand(cp));
    }
    fs::remove_all(scratch());
    fs::remove_all(large);
    return row;
}

// The first scenario and this one, run by turns, so that both meet the same machine.
Row Bench::preventOverwrite()
{
    ensureMaster();
    Row row;
    row.scenario = "Prevent Overwriting, 00001-09999 taken";
    row.baseline = "the 9,999-file run";
    row.runs = m_runs;
    row.target = 1.3;

    const fs::path to = scratch() / "to";
    for (int run = 0; run < m_runs; ++run) {
        row.base.push_back(copyRun(false).seconds);

        fs::remove_all(to);
        fs::create_directories(to);
        for (int i = 1; i <= kSmallFileCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%05d.jpg", i);
            writeFile(to / name, 0, 0);
        }
        const QuilletFigures figures = runQuillet(Kind::PreventOverwrite, master(), to, freshHome(scratch()),
                                                  scratch());
        expectStatus(figures, "Successful Copy and Rename Completed. Congratulations");
        // The taken names are passed over: the first file became 10000, the last 19998.
        if (entryCount(to) != 2 * kSmallFileCount)
            fail("the run with taken names did not add 9,999 files");
        if (fs::file_size(to / "00001.jpg") != 0)
            fail("a taken name was overwritten");
        expectSameContent(to / "10000.jpg", master() / smallName(1));
        expectSameContent(to / "19998.jpg", master() / smallName(kSmallFileCount));
        row.quillet.push_back(figures.seconds);
        row.peakMiB.push_back(figures.peakMiB);
        row.gapSeconds.push_back(figures.longestGapSeconds);
    }
    fs::remove_all(scratch());
    return row;
}

Row Bench::listing()
{
    // Three types in mixed case, with names that sort differently with and without regard
    // to case.
    const fs::path typed = m_root / "typed";
    fs::create_directories(typed);
    static const char *const types[] = {"jpg", "PNG", "Gif"};
    for (int i = 1; i <= kSmallFileCount; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "%s %04d.%s", i % 2 ? "Photo" : "photo", (i * 7919) % 10000, types[i % 3]);
        writeFile(typed / name, 0, 0);
    }
    if (entryCount(typed) != kSmallFileCount)
        fail("the listing folder has repeated names");

    Row row;
    row.scenario = "listing + sort, filter jpg,png,gif";
    row.baseline = "ls";
    row.runs = m_runs;
    row.target = 3.0;
    const fs::path to = scratch() / "to";
    fs::create_directories(to);
    for (int run = 0; run < m_runs; ++run) {
        const QuilletFigures figures = runQuillet(Kind::Listing, typed, to, freshHome(scratch()), scratch());
        if (figures.fileCount != kSmallFileCount)
            fail("the filtered listing found " + std::to_string(figures.fileCount) + " files");
        row.quillet.push_back(figures.seconds);
        row.peakMiB.push_back(figures.peakMiB);
        row.gapSeconds.push_back(figures.longestGapSeconds);

        settle(scratch());
        Command ls({"ls", typed.string()});
        ls.quiet = true;
        row.base.push_back(timeCommand(ls));
    }
    fs::remove_all(scratch());
    fs::remove_all(typed);
    return row;
}

// One `quillet` process in a terminal-less shell: the whole 9,999-file run, or its plan
// alone (--dry-run), checked afterwards.
double Bench::commandLineRun(bool dryRun)
{
    const fs::path to = scratch() / "to";
    fs::remove_all(to);
    fs::create_directories(to);
    const Home home = freshHome(scratch());
    std::map<std::string, std::string> variables = home.variables();
    variables["XDG_STATE_HOME"] = (home.root / "state").string();
    variables.erase("QT_QPA_PLATFORM");
    Command quillet({QUILLET_BINARY, "--from", master().string(), "--to", to.string(), dryRun ? "--dry-run" : "--yes",
                     "--quiet"},
                    {}, variables);
    quillet.quiet = true;
    settle(scratch());
    const double seconds = timeCommand(quillet);
    if (entryCount(to) != (dryRun ? 0 : kSmallFileCount))
        fail(dryRun ? "the dry run wrote files" : "quillet --yes did not give 9,999 files");
    if (!dryRun) {
        expectSameContent(to / "0001.jpg", master() / smallName(1));
        expectSameContent(to / "9999.jpg", master() / smallName(kSmallFileCount));
    }
    return seconds;
}

Row Bench::commandLine()
{
    ensureMaster();
    Row row;
    row.scenario = "9,999 x 4 KiB, quillet --yes";
    row.baseline = "cp -r";
    row.runs = m_runs;
    row.target = 2.0;
    row.aim = 1.5;
    const fs::path to = scratch() / "to";
    for (int run = 0; run < m_runs; ++run) {
        row.quillet.push_back(commandLineRun(false));

        fs::remove_all(to);
        settle(scratch());
        row.base.push_back(timeCommand(Command({"cp", "-r", master().string(), to.string()})));
        if (entryCount(to) != kSmallFileCount)
            fail("cp -r did not copy 9,999 files");
    }
    fs::remove_all(scratch());
    return row;
}

// The plan of every new name (--dry-run) against the run it plans, by turns.
Row Bench::plan()
{
    ensureMaster();
    Row row;
    row.scenario = "plan of 9,999 files, quillet --dry-run";
    row.baseline = "the 9,999-file quillet --yes";
    row.runs = m_runs;
    row.target = 0.2;
    for (int run = 0; run < m_runs; ++run) {
        row.quillet.push_back(commandLineRun(true));
        row.base.push_back(commandLineRun(false));
    }
    fs::remove_all(scratch());
    return row;
}

// ---- the table --------------------------------------------------------------------------

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double largest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void printTable(const std::vector<Row> &rows)
{
    std::printf("| scenario | runs | Quillet median s | baseline | baseline median s | ratio | target | met "
                "| peak memory MiB | longest event gap ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        const double quillet = median(row.quillet);
        const double base = median(row.base);
        const double ratio = base > 0 ? quillet / base : 0;
        std::string target = "<= " + fixed(row.target, 1) + "x";
        if (row.aim > 0)
            target += ", aim " + fixed(row.aim, 1) + "x";
        // The command-line rows measure whole processes: no window, no event loop to watch.
        const std::string peak = row.peakMiB.empty() ? "-" : fixed(largest(row.peakMiB), 1);
        const std::string gap = row.gapSeconds.empty() ? "-" : fixed(largest(row.gapSeconds) * 1000, 1);
        std::printf("| %s | %d | %.3f | %s | %.3f | %.2fx | %s | %s | %s | %s |\n", row.scenario.c_str(), row.runs,
                    quillet, row.baseline.c_str(), base, ratio, target.c_str(), ratio <= row.target ? "yes" : "NO",
                    peak.c_str(), gap.c_str());
    }
    std::printf("\neach run, in seconds (Quillet | baseline):\n");
    const auto list = [](const std::vector<double> &values) {
        std::string text;
        for (const double value : values)
            text += " " + fixed(value, 3);
        return text;
    };
    for (const Row &row : rows)
        std::printf("  %s:%s |%s\n", row.scenario.c_str(), list(row.quillet).c_str(), list(row.base).c_str());
    std::printf("\n");
    for (const Row &row : rows) {
        if (row.peakLimitMiB > 0) {
            const double peak = largest(row.peakMiB);
            std::printf("peak memory, %s: %.1f MiB, target <= %.0f MiB: %s\n", row.scenario.c_str(), peak,
                        row.peakLimitMiB, peak <= row.peakLimitMiB ? "met" : "NOT met");
        }
        if (row.gapLimitSeconds > 0) {
            const double gap = largest(row.gapSeconds);
            std::printf("longest gap between event-loop turns, %s: %.1f ms, target <= %.0f ms: %s\n",
                        row.scenario.c_str(), gap * 1000, row.gapLimitSeconds * 1000,
                        gap <= row.gapLimitSeconds ? "met" : "NOT met");
        }
    }
}

// ---- entry points -----------------------------------------------------------------------

int childMain(int argc, char **argv)
{
    // --child KIND FROM TO STORE RESULT
    if (argc != 7)
        fail("--child needs KIND FROM TO STORE RESULT");
    const std::optional<Kind> kind = kindFromArgument(argv[2]);
    if (!kind)
        fail(std::string("unknown scenario ") + argv[2]);

    int appArgc = 1;
    QApplication app(appArgc, argv);
    WindowRun run;
    run.fromFolder = QFile::decodeName(argv[3]);
    run.toFolder = QFile::decodeName(argv[4]);
    run.storeFolder = QFile::decodeName(argv[5]);
    run.deleteOriginals = *kind == Kind::CopyAndDelete;
    run.limitZeros = *kind != Kind::PreventOverwrite;
    if (*kind == Kind::Listing) {
        run.filterTypes = QStringLiteral("jpg, png, gif");
        run.stopAtReview = true;
    }
    const WindowRunFigures figures = runThroughWindow(run);

    QFile result(QFile::decodeName(argv[6]));
    if (!result.open(QIODevice::WriteOnly))
        fail("cannot write the figures");
    QTextStream out(&result);
    out.setRealNumberPrecision(9);
    out << figures.seconds << ' ' << figures.longestGapSeconds << ' ' << figures.peakKiB << ' ' << figures.fileCount
        << '\n'
        << figures.status << '\n';
    return 0;
}

void usage()
{
    std::printf("usage: quillet_bench [--runs N] [--large-runs N] [--dir FOLDER] [--only SCENARIO]...\n"
                "  SCENARIO: copy, delete, large, prevent, listing, cli, plan (default: all)\n"
                "  FOLDER: where the data goes (default: $TMPDIR, else beside this program)\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);

    int runs = 5;
    int largeRuns = 3;
    fs::path base;
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp)
        base = tmp;
    else
        base = selfPath().parent_path();
    std::vector<Kind> only;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--runs" && hasValue)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (option == "--large-runs" && hasValue)
            largeRuns = std::max(1, std::atoi(argv[++i]));
        else if (option == "--dir" && hasValue)
            base = argv[++i];
        else if (option == "--only" && hasValue) {
            const std::optional<Kind> kind = kindFromArgument(argv[++i]);
            if (!kind) {
                usage();
                return 2;
            }
            only.push_back(*kind);
        } else {
            usage();
            return option == "--help" ? 0 : 2;
        }
    }
    const auto wanted = [&](Kind kind) { return only.empty() || std::count(only.begin(), only.end(), kind) > 0; };

    std::string pattern = (base / "quillet-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        fail("cannot create a folder in " + base.string() + ": " + std::strerror(errno));
    const fs::path root = pattern;
    g_dataRoot = root;

    std::printf("Quillet benchmark: %ld cores, data in %s, %d runs each (%d for the large files)\n\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), root.c_str(), runs, largeRuns);
    std::fflush(stdout);

    Bench bench(root, runs, largeRuns);
    std::vector<Row> rows;
    if (wanted(Kind::Copy))
        rows.push_back(bench.copy(false));
    if (wanted(Kind::CopyAndDelete))
        rows.push_back(bench.copy(true));
    if (wanted(Kind::LargeFiles))
        rows.push_back(bench.largeFiles());
    if (wanted(Kind::PreventOverwrite))
        rows.push_back(bench.preventOverwrite());
    if (wanted(Kind::Listing))
        rows.push_back(bench.listing());
    if (wanted(Kind::CommandLine))
        rows.push_back(bench.commandLine());
    if (wanted(Kind::Plan))
        rows.push_back(bench.plan());
    removeData();
    printTable(rows);
    return 0;
}
