// Whole runs through the main window and as one command-line process against doing the same
// by hand, and the plan of a run against the run, in pairs.
//
// Every Quillet run happens in a child process (this program started again with --child),
// so that its peak memory is its own and each run starts as a fresh program does. Each
// Quillet run is paired with its baseline, run right before or right after it (the order
// alternates), each on its own fresh copy of the same data; a row's ratio is the median of
// its pairs' ratios, shown with their range. All data of a row is made before its first
// pair and removed after its last, so that no timed run pays for someone's clean-up.
//
// A new row is one more entry in scenarios(): how to make its data, one Quillet run, one
// baseline run, its targets.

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
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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
constexpr std::size_t kSlowFileSize = 256 * 1024 * 1024;
constexpr std::uint64_t kSlowReadBytesPerSecond = 20'000'000;
constexpr int kHugeFileCount = 100'000;
// The longest the window may go without a turn of its event loop on a warm cache.
constexpr double kWarmGap = 0.050;

// The one folder that holds every file the bench makes, and what else it set up (mounts,
// control groups): undone however the bench ends, the last set up first.
fs::path g_dataRoot;
std::vector<std::function<void()>> g_undo;

void removeData()
{
    while (!g_undo.empty()) {
        const std::function<void()> undo = std::move(g_undo.back());
        g_undo.pop_back();
        undo();
    }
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

// A JPEG of size bytes whose Exif says it was taken secondsAfter seconds after 2024-05-01
// 00:00:00: its Exif segment, then bytes of its own in a comment up to the image's end.
void writePhoto(const fs::path &path, int secondsAfter, std::size_t size)
{
    char date[20];
    const int days = secondsAfter / 86400;
    const int inDay = secondsAfter % 86400;
    std::snprintf(date, sizeof date, "2024:05:%02d %02d:%02d:%02d", 1 + days, inDay / 3600, inDay / 60 % 60,
                  inDay % 60);
    std::string tiff("II*\0", 4);
    const auto le16 = [&](unsigned v) { tiff += char(v & 0xff); tiff += char(v >> 8); };
    const auto le32 = [&](unsigned v) { for (int s = 0; s < 32; s += 8) tiff += char((v >> s) & 0xff); };
    // IFD0 points to the Exif IFD, which holds DateTimeOriginal.
    le32(8);
    le16(1); le16(0x8769); le16(4); le32(1); le32(26); le32(0);
    le16(1); le16(0x9003); le16(2); le32(20); le32(26 + 2 + 12 + 4); le32(0);
    tiff.append(date, 20);
    const std::string app1 = std::string("Exif\0\0", 6) + tiff;
    std::string jpeg("\xff\xd8\xff\xe1", 4);
    jpeg += char((app1.size() + 2) >> 8);
    jpeg += char((app1.size() + 2) & 0xff);
    jpeg += app1;
    // The rest in a comment segment, which a reader of the metadata passes over.
    const std::size_t filler = size > jpeg.size() + 6 ? std::min<std::size_t>(size - jpeg.size() - 6, 65533) : 0;
    jpeg += "\xff\xfe";
    jpeg += char((filler + 2) >> 8);
    jpeg += char((filler + 2) & 0xff);
    unsigned state = unsigned(secondsAfter) * 2654435761u + 7;
    for (std::size_t i = 0; i < filler; ++i) {
        state = state * 1664525u + 1013904223u;
        jpeg += char(state >> 24);
    }
    jpeg += "\xff\xd9";
    std::ofstream out(path, std::ios::binary);
    out.write(jpeg.data(), std::streamsize(jpeg.size()));
    if (!out)
        fail("cannot write " + path.string());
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

std::string numberedName(int digits, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "%0*d.jpg", digits, i);
    return name;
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

fs::path freshFolder(const fs::path &path)
{
    fs::create_directories(path);
    return path;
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
    fs::path controlGroupProcs;                   // where given, the command runs in that group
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
    std::vector<std::string> arguments = command.argv;
    if (!command.controlGroupProcs.empty()) {
        // Joins the group before the command's first instruction, so that all it reads is
        // limited.
        arguments.insert(arguments.begin(),
                         {"/bin/sh", "-c", "echo $$ > \"$0\" && exec \"$@\"", command.controlGroupProcs.string()});
    }
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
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
        fail("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail("lost " + arguments[0]);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(command.argv[0] + " failed (status " + std::to_string(status) + ")");
    return seconds;
}

// Untimed helpers; false when the command is missing or fails.
bool runQuietly(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &argument : arguments)
        line += "'" + argument + "' ";
    return std::system((line + ">/dev/null 2>&1").c_str()) == 0;
}

std::string outputOf(const std::string &commandLine)
{
    std::string output;
    if (FILE *pipe = ::popen(commandLine.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

fs::path selfPath() { return fs::read_symlink("/proc/self/exe"); }

// ---- a Quillet run ----------------------------------------------------------------------

enum class Kind { Copy, CopyAndDelete, LargeFiles, PreventOverwrite, Listing, Taken };

const char *kindArgument(Kind kind)
{
    switch (kind) {
    case Kind::Copy: return "copy";
    case Kind::CopyAndDelete: return "delete";
    case Kind::LargeFiles: return "large";
    case Kind::PreventOverwrite: return "prevent";
    case Kind::Listing: return "listing";
    case Kind::Taken: return "taken";
    }
    return "";
}

std::optional<Kind> kindFromArgument(const std::string &text)
{
    for (Kind kind : {Kind::Copy, Kind::CopyAndDelete, Kind::LargeFiles, Kind::PreventOverwrite, Kind::Listing,
                      Kind::Taken})
        if (text == kindArgument(kind))
            return kind;
    return std::nullopt;
}

// A home for one run: the trash (so that trashing is a rename on this file system and never
// the user's own) and the window's settings.
struct Home {
    fs::path root;
    fs::path data() const { return root / "share"; }
    fs::path trashFiles() const { return data() / "Trash" / "files"; }
    fs::path store() const { return root / "config" / "quillet"; }
    std::map<std::string, std::string> variables() const
    {
        return {{"HOME", root.string()},
                {"XDG_DATA_HOME", data().string()},
                {"XDG_CONFIG_HOME", (root / "config").string()},
                {"XDG_STATE_HOME", (root / "state").string()},
                {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
};

Home makeHome(const fs::path &root)
{
    Home home{root};
    fs::create_directories(home.data());
    fs::create_directories(home.store());
    fs::create_directories(home.root / "runtime");
    fs::permissions(home.root / "runtime", fs::perms::owner_all);
    return home;
}

struct QuilletFigures {
    // From the click on "Run Quillet" to the end of its handler; on the command line, the
    // whole process.
    double seconds = 0;
    // Below 0 where not measured: a command-line process has no event loop to watch, and
    // its peak resident size as the kernel reports it to the parent would be this
    // program's own (the started process inherits the high-water mark of the memory it was
    // started from).
    double longestGapSeconds = -1;
    double peakMiB = -1;
    int fileCount = 0;
    std::string status;
};

QuilletFigures runQuillet(Kind kind, const fs::path &from, const fs::path &to, const Home &home,
                          const fs::path &controlGroupProcs = {})
{
    const fs::path resultFile = home.root / "result.txt";
    fs::remove(resultFile);
    settle(to);
    Command command({selfPath().string(), "--child", kindArgument(kind), from.string() + "/", to.string() + "/",
                     home.store().string(), resultFile.string()},
                    {}, home.variables());
    command.controlGroupProcs = controlGroupProcs;
    QuilletFigures figures;
    timeCommand(command);

    std::ifstream in(resultFile);
    double peakKiB = 0;
    if (!(in >> figures.seconds >> figures.longestGapSeconds >> peakKiB >> figures.fileCount))
        fail("the run through the window left no figures");
    in.get(); // the end of the figures' line; the status may be empty
    std::getline(in, figures.status);
    figures.peakMiB = peakKiB / 1024.0;
    return figures;
}

// One `quillet` process with no terminal: the whole 9,999-file run (--yes), or its plan alone
// (--dry-run).
QuilletFigures runCommandLine(bool dryRun, const fs::path &from, const fs::path &to, const Home &home)
{
    std::map<std::string, std::string> variables = home.variables();
    variables.erase("QT_QPA_PLATFORM");
    Command quillet({QUILLET_BINARY, "--from", from.string(), "--to", to.string(), dryRun ? "--dry-run" : "--yes",
                     "--quiet"},
                    {}, variables);
    quillet.quiet = true;
    settle(to);
    QuilletFigures figures;
    figures.seconds = timeCommand(quillet);
    return figures;
}

double timeBaseline(Command command, const fs::path &settleFolder)
{
    settle(settleFolder);
    return timeCommand(command);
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

const std::string CopyDone = "Successful Copy and Rename Completed. Congratulations";

// ---- a slow disk ------------------------------------------------------------------------

// An ext4 image on a loop device whose reads a control group holds to a set rate: the
// version 2 io.max where the io controller is in a version 2 hierarchy, else version 1's
// blkio throttle. Without root, loop devices or either controller it says why not.
class SlowDisk {
public:
    // Empty when ready; else the reason it is not.
    std::string setUp(const fs::path &root, std::uint64_t imageBytes)
    {
        if (::geteuid() != 0)
            return "needs root (loop device, mount, control group)";
        m_image = root / "slow.img";
        m_mountPoint = root / "slow";
        fs::create_directories(m_mountPoint);
        {
            std::ofstream image(m_image);
        }
        fs::resize_file(m_image, imageBytes);
        if (!runQuietly({"mkfs.ext4", "-q", "-F", m_image.string()}))
            return "mkfs.ext4 failed or is missing";
        m_device = outputOf("losetup --find --show '" + m_image.string() + "' 2>/dev/null");
        if (m_device.empty())
            return "no free loop device (losetup)";
        g_undo.push_back([device = m_device] { runQuietly({"losetup", "-d", device}); });
        struct stat device;
        if (::stat(m_device.c_str(), &device) != 0 || !S_ISBLK(device.st_mode))
            return "the loop device " + m_device + " cannot be found";
        m_majorMinor = std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
        if (!mount())
            return "cannot mount " + m_device + ": " + std::strerror(errno);
        g_undo.push_back([this] { unmount(); });
        return limitReads();
    }

    fs::path folder() const { return m_mountPoint; }
    fs::path controlGroupProcs() const { return m_group / "cgroup.procs"; }
    std::string how() const { return m_how; }

    // Nothing of the disk stays in the page cache: the next read comes from the device.
    void forget()
    {
        unmount();
        if (!mount())
            fail("cannot mount the slow disk again: " + std::string(std::strerror(errno)));
    }

private:
    bool mount()
    {
        m_mounted = ::mount(m_device.c_str(), m_mountPoint.c_str(), "ext4", 0, nullptr) == 0;
        return m_mounted;
    }
    void unmount()
    {
        if (m_mounted && ::umount(m_mountPoint.c_str()) == 0)
            m_mounted = false;
    }

    std::string limitReads()
    {
        const std::string pid = std::to_string(::getpid());
        const std::string rate = std::to_string(kSlowReadBytesPerSecond);
        for (const fs::path &v2 : {fs::path("/sys/fs/cgroup"), fs::path("/sys/fs/cgroup/unified")}) {
            const std::string controllers = outputOf("cat '" + (v2 / "cgroup.controllers").string() + "' 2>/dev/null");
            if (controllers.find("io") == std::string::npos)
                continue;
            std::ofstream(v2 / "cgroup.subtree_control") << "+io";
            if (makeGroup(v2 / ("quillet-bench-" + pid))
                && writeText(m_group / "io.max", m_majorMinor + " rbps=" + rate)) {
                m_how = "cgroup v2 io.max";
                return {};
            }
        }
        const fs::path v1 = "/sys/fs/cgroup/blkio";
        if (fs::exists(v1 / "blkio.throttle.read_bps_device") && makeGroup(v1 / ("quillet-bench-" + pid))
            && writeText(m_group / "blkio.throttle.read_bps_device", m_majorMinor + " " + rate)) {
            m_how = "cgroup v1 blkio.throttle (no io controller in a cgroup v2 hierarchy here)";
            return {};
        }
        return "no control group can limit reads here (neither cgroup v2 io.max nor v1 blkio throttle)";
    }

    bool makeGroup(const fs::path &group)
    {
        if (::mkdir(group.c_str(), 0755) != 0)
            return false;
        m_group = group;
        g_undo.push_back([group] { ::rmdir(group.c_str()); });
        return true;
    }

    static bool writeText(const fs::path &path, const std::string &text)
    {
        std::ofstream out(path);
        out << text;
        out.flush();
        return bool(out);
    }

    fs::path m_image;
    fs::path m_mountPoint;
    fs::path m_group;
    std::string m_device;
    std::string m_majorMinor;
    std::string m_how;
    bool m_mounted = false;
};

// ---- rows -------------------------------------------------------------------------------

struct Scenario {
    std::string name;
    std::string option; // for --only
    std::string baseline;
    int pairs = 0;
    double ratioTarget = 0;        // checked where not 0
    double secondsTarget = 0;      // Quillet's median time, checked where not 0
    double peakLimitMiB = 0;       // checked where not 0
    double gapLimitSeconds = 0;    // checked where not 0
    // Makes the data of every pair; answers why the row cannot run, or nothing.
    std::function<std::string(int pairs)> prepare;
    std::function<QuilletFigures(int pair)> quillet;
    std::function<double(int pair)> baseline_;
};

struct Row {
    std::string name;
    std::string baseline;
    std::string skipped;
    std::vector<double> quillet;
    std::vector<double> base;
    std::vector<double> gapSeconds;
    std::vector<double> peakMiB;
    double ratioTarget = 0;
    double secondsTarget = 0;
    double peakLimitMiB = 0;
    double gapLimitSeconds = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double largest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::vector<double> ratios(const Row &row)
{
    std::vector<double> result;
    for (std::size_t i = 0; i < row.quillet.size() && i < row.base.size(); ++i)
        result.push_back(row.base[i] > 0 ? row.quillet[i] / row.base[i] : 0);
    return result;
}

Row runScenario(const Scenario &scenario, const fs::path &root)
{
    std::printf("%s: %d pairs ...\n", scenario.name.c_str(), scenario.pairs);
    std::fflush(stdout);
    Row row;
    row.name = scenario.name;
    row.baseline = scenario.baseline;
    row.ratioTarget = scenario.ratioTarget;
    row.secondsTarget = scenario.secondsTarget;
    row.peakLimitMiB = scenario.peakLimitMiB;
    row.gapLimitSeconds = scenario.gapLimitSeconds;

    row.skipped = scenario.prepare(scenario.pairs);
    settle(root);
    if (row.skipped.empty()) {
        for (int pair = 0; pair < scenario.pairs; ++pair) {
            // By turns first and second, so that neither side always meets the machine as the
            // other left it.
            QuilletFigures figures;
            double base = 0;
            if (pair % 2 == 0) {
                figures = scenario.quillet(pair);
                base = scenario.baseline_(pair);
            } else {
                base = scenario.baseline_(pair);
                figures = scenario.quillet(pair);
            }
            row.quillet.push_back(figures.seconds);
            row.base.push_back(base);
            if (figures.longestGapSeconds >= 0)
                row.gapSeconds.push_back(figures.longestGapSeconds);
            if (figures.peakMiB >= 0)
                row.peakMiB.push_back(figures.peakMiB);
        }
    }
    return row;
}

// ---- the scenarios ----------------------------------------------------------------------

class Bench {
public:
    Bench(fs::path root, int smallPairs, int largePairs, int slowPairs, int onePairs)
        : m_root(std::move(root)), m_smallPairs(smallPairs), m_largePairs(largePairs), m_slowPairs(slowPairs),
          m_onePairs(onePairs)
    {
    }

    std::vector<Scenario> scenarios();

private:
    void addSmallCopyRows(std::vector<Scenario> &list, bool inMemory);
    void addDeleteFloorRow(std::vector<Scenario> &list, bool inMemory);

    // Makes folder a place in memory: a tmpfs mounted there (as root), else a folder of
    // /dev/shm it links to. Answers why it cannot, or nothing.
    static std::string inMemoryFolder(const fs::path &folder)
    {
        fs::create_directories(folder.parent_path());
        if (::geteuid() == 0) {
            fs::create_directories(folder);
            if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2g") == 0) {
                g_undo.push_back([folder] { ::umount(folder.c_str()); });
                return {};
            }
        }
        struct statfs shm;
        if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC)
            return "no tmpfs can be mounted here (needs root) and /dev/shm is no tmpfs";
        std::string pattern = "/dev/shm/quillet-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return "cannot make a folder in /dev/shm";
        const fs::path made = pattern;
        g_undo.push_back([made] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directory_symlink(made, folder);
        return {};
    }

    fs::path folderOf(const std::string &row) const { return m_root / row; }
    // The 9,999 small files every small row reads, made once.
    fs::path master()
    {
        const fs::path folder = m_root / "master";
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
            for (int i = 1; i <= kSmallFileCount; ++i)
                writeFile(folder / smallName(i), kSmallFileSize, unsigned(i));
        }
        return folder;
    }
    // 9,999 small JPEGs, each taken a second before the one named before it.
    fs::path photos()
    {
        const fs::path folder = m_root / "photos";
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
            for (int i = 1; i <= kSmallFileCount; ++i)
                writePhoto(folder / smallName(i), kSmallFileCount - i, kSmallFileSize);
        }
        return folder;
    }
    void copyOfMaster(const fs::path &to) { timeCommand(Command({"cp", "-r", master().string(), to.string()})); }
    void removeRow(const std::string &row)
    {
        std::error_code ignored;
        fs::remove_all(folderOf(row), ignored);
    }
    void checkSmallCopy(const fs::path &to)
    {
        if (entryCount(to) != kSmallFileCount)
            fail(to.string() + " does not hold 9,999 files");
        expectSameContent(to / "0001.jpg", master() / smallName(1));
        expectSameContent(to / "9999.jpg", master() / smallName(kSmallFileCount));
    }

    fs::path m_root;
    int m_smallPairs;
    int m_largePairs;
    int m_slowPairs;
    int m_onePairs;
    SlowDisk m_slowDisk;
};

void Bench::addSmallCopyRows(std::vector<Scenario> &list, bool inMemory)
{
    // What is timed against what: the window's run and the whole process against cp (with
    // the times kept, as Quillet keeps them) and against the safe ordered floor on 4 workers
    // (what Quillet promises, done as plainly as C allows: see bench/floor.c), and the floors
    // themselves against cp: the safe one on 1 and 4 workers, and the unordered one on 4
    // threads, which promises nothing and shows what the promises cost.
    enum class Side { Window, Process, Safe1, Safe4, Unsafe4 };
    struct Pairing {
        Side side;
        bool againstFloor;
        const char *option;
        const char *name;
        double target;
    };
    static const Pairing pairings[] = {
        {Side::Window, false, "copy", "9,999 x 4 KiB, From to To", 0.60},
        {Side::Process, false, "cli", "9,999 x 4 KiB, quillet --yes (whole process)", 0.60},
        {Side::Window, true, "copy-floor", "9,999 x 4 KiB, From to To against the safe floor", 1.10},
        {Side::Process, true, "cli-floor", "9,999 x 4 KiB, quillet --yes against the safe floor", 1.10},
        {Side::Safe1, false, "floor1", "9,999 x 4 KiB, safe ordered floor on 1 worker", 0},
        {Side::Safe4, false, "floor4", "9,999 x 4 KiB, safe ordered floor on 4 workers", 0},
        {Side::Unsafe4, false, "unsafe4", "9,999 x 4 KiB, unordered floor on 4 threads (no journal)", 0},
    };
    const std::string place = inMemory ? "tmpfs" : "disk";
    for (const Pairing &pairing : pairings) {
        Scenario s;
        s.name = std::string(pairing.name) + ", " + place;
        s.option = std::string(pairing.option) + (inMemory ? "-tmpfs" : "");
        s.baseline = pairing.againstFloor ? "safe ordered floor, 4 workers" : "cp -r --preserve=timestamps";
        s.pairs = m_smallPairs;
        s.ratioTarget = pairing.target;
        if (pairing.side == Side::Window) {
            s.gapLimitSeconds = kWarmGap;
            if (!pairing.againstFloor)
                s.peakLimitMiB = 40;
        }
        const fs::path row = folderOf(s.option);
        s.prepare = [this, row, inMemory](int pairs) {
            if (inMemory) {
                if (std::string reason = inMemoryFolder(row); !reason.empty())
                    return reason;
                timeCommand(Command({"cp", "-r", master().string(), (row / "master").string()}));
            }
            for (int i = 0; i < pairs; ++i) {
                freshFolder(row / std::to_string(i) / "quillet-to");
                freshFolder(row / std::to_string(i) / "floor-to");
                makeHome(row / std::to_string(i) / "home");
            }
            return std::string();
        };
        const auto source = [this, row, inMemory] { return inMemory ? row / "master" : master(); };
        // The journal of the safe floor lives beside its To folder, as a run's lives in its
        // home on the same disk.
        const auto floor = [source](int threads, bool ordered, const fs::path &to) {
            std::vector<std::string> argv{QUILLET_FLOOR_BINARY, source().string(), to.string(),
                                          std::to_string(threads)};
            if (ordered) {
                argv.push_back("--ordered");
                argv.push_back((to.parent_path() / (to.filename().string() + ".journal")).string());
            }
            const double seconds = timeBaseline(Command(argv), to);
            if (entryCount(to) != kSmallFileCount)
                fail("the floor did not copy 9,999 files");
            return seconds;
        };
        const Side side = pairing.side;
        s.quillet = [this, row, side, source, floor](int i) {
            const fs::path pair = row / std::to_string(i);
            const fs::path to = pair / "quillet-to";
            QuilletFigures figures;
            switch (side) {
            case Side::Window:
                figures = runQuillet(Kind::Copy, source(), to, Home{pair / "home"});
                expectStatus(figures, CopyDone);
                checkSmallCopy(to);
                break;
            case Side::Process:
                figures = runCommandLine(false, source(), to, Home{pair / "home"});
                checkSmallCopy(to);
                break;
            case Side::Safe1:
            case Side::Safe4:
                figures.seconds = floor(side == Side::Safe1 ? 1 : 4, true, to);
                break;
            case Side::Unsafe4:
                figures.seconds = floor(4, false, to);
                break;
            }
            return figures;
        };
        const bool againstFloor = pairing.againstFloor;
        s.baseline_ = [row, againstFloor, source, floor](int i) {
            const fs::path pair = row / std::to_string(i);
            if (againstFloor)
                return floor(4, true, pair / "floor-to");
            const fs::path to = pair / "cp-to";
            const double seconds =
                timeBaseline(Command({"cp", "-r", "--preserve=timestamps", source().string(), to.string()}), row);
            if (entryCount(to) != kSmallFileCount)
                fail("cp -r did not copy 9,999 files");
            return seconds;
        };
        list.push_back(s);
    }
}

void Bench::addDeleteFloorRow(std::vector<Scenario> &list, bool inMemory)
{
    // The run that sends the originals to the trash against the safe floor's delete variant:
    // the same ordered copy, then per file a trash record written and the original moved
    // into the trash, in listing order.
    const std::string place = inMemory ? "tmpfs" : "disk";
    Scenario s;
    s.name = "9,999 x 4 KiB, delete originals against the safe floor, " + place;
    s.option = std::string("delete-floor") + (inMemory ? "-tmpfs" : "");
    s.baseline = "safe ordered floor + ordered trash, 4 workers";
    s.pairs = m_smallPairs;
    s.ratioTarget = 1.15;
    s.gapLimitSeconds = kWarmGap;
    const fs::path row = folderOf(s.option);
    s.prepare = [this, row, inMemory](int pairs) {
        if (inMemory)
            if (std::string reason = inMemoryFolder(row); !reason.empty())
                return reason;
        for (int i = 0; i < pairs; ++i) {
            const fs::path pair = row / std::to_string(i);
            for (const char *side : {"quillet", "floor"}) {
                fs::create_directories(pair / side);
                timeCommand(Command({"cp", "-r", master().string(), (pair / side / "from").string()}));
                freshFolder(pair / side / "to");
                makeHome(pair / side / "home");
            }
            fs::create_directories(pair / "floor" / "trash" / "files");
            fs::create_directories(pair / "floor" / "trash" / "info");
        }
        return std::string();
    };
    s.quillet = [this, row](int i) {
        const fs::path side = row / std::to_string(i) / "quillet";
        const Home home{side / "home"};
        const QuilletFigures figures = runQuillet(Kind::CopyAndDelete, side / "from", side / "to", home);
        expectStatus(figures, CopyDone);
        checkSmallCopy(side / "to");
        if (entryCount(side / "from") != 0)
            fail("originals were left in the From folder");
        return figures;
    };
    s.baseline_ = [row](int i) {
        const fs::path side = row / std::to_string(i) / "floor";
        const double seconds = timeBaseline(Command({QUILLET_FLOOR_BINARY, (side / "from").string(),
                                                     (side / "to").string(), "4", "--ordered",
                                                     (side / "journal").string(), "--trash",
                                                     (side / "trash").string()}),
                                            side / "to");
        if (entryCount(side / "from") != 0 || entryCount(side / "to") != kSmallFileCount
            || entryCount(side / "trash" / "files") != kSmallFileCount)
            fail("the safe floor did not copy and trash 9,999 files");
        return seconds;
    };
    list.push_back(s);
}

std::vector<Scenario> Bench::scenarios()
{
    std::vector<Scenario> list;

    // The plain run through the window and as one process, on the disk and in memory,
    // against cp and against the least a safe copy does (the floor).
    for (const bool inMemory : {false, true})
        addSmallCopyRows(list, inMemory);
    for (const bool inMemory : {false, true})
        addDeleteFloorRow(list, inMemory);

    {
        Scenario s;
        s.name = "9,999 x 4 KiB, delete originals";
        s.option = "delete";
        s.baseline = "cp -r + gio trash";
        s.pairs = m_smallPairs;
        s.ratioTarget = 0.25;
        s.gapLimitSeconds = kWarmGap;
        const fs::path row = folderOf(s.option);
        s.prepare = [this, row](int pairs) {
            for (int i = 0; i < pairs; ++i) {
                const fs::path pair = row / std::to_string(i);
                for (const char *side : {"quillet", "cp"}) {
                    fs::create_directories(pair / side);
                    copyOfMaster(pair / side / "from");
                    freshFolder(pair / side / "to");
                    makeHome(pair / side / "home");
                }
            }
            return std::string();
        };
        s.quillet = [this, row](int i) {
            const fs::path side = row / std::to_string(i) / "quillet";
            const Home home{side / "home"};
            const QuilletFigures figures = runQuillet(Kind::CopyAndDelete, side / "from", side / "to", home);
            expectStatus(figures, CopyDone);
            checkSmallCopy(side / "to");
            if (entryCount(side / "from") != 0)
                fail("originals were left in the From folder");
            expectSameContent(home.trashFiles() / smallName(5000), master() / smallName(5000));
            return figures;
        };
        s.baseline_ = [row](int i) {
            const fs::path side = row / std::to_string(i) / "cp";
            const Home home{side / "home"};
            settle(row);
            double seconds = timeCommand(Command({"cp", "-r", (side / "from").string(), (side / "to" / "copy").string()}));
            Command trash({"gio", "trash"}, side / "from", home.variables());
            for (int n = 1; n <= kSmallFileCount; ++n)
                trash.argv.push_back(smallName(n));
            seconds += timeCommand(trash);
            if (entryCount(side / "from") != 0 || entryCount(side / "to" / "copy") != kSmallFileCount)
                fail("cp -r + gio trash did not copy and trash 9,999 files");
            return seconds;
        };
        list.push_back(s);
    }

    {
        Scenario s;
        s.name = "4 x 256 MiB";
        s.option = "large";
        s.baseline = "cp";
        s.pairs = m_largePairs;
        s.ratioTarget = 0.60;
        s.gapLimitSeconds = kWarmGap;
        const fs::path row = folderOf(s.option);
        const fs::path source = row / "source";
        s.prepare = [row, source](int pairs) {
            fs::create_directories(source);
            for (int n = 1; n <= kLargeFileCount; ++n)
                writeFile(source / ("clip" + std::to_string(n) + ".mov"), kLargeFileSize, unsigned(1000 + n));
            for (int i = 0; i < pairs; ++i) {
                freshFolder(row / std::to_string(i) / "quillet-to");
                freshFolder(row / std::to_string(i) / "cp-to");
                makeHome(row / std::to_string(i) / "home");
            }
            return std::string();
        };
        s.quillet = [row, source](int i) {
            const fs::path pair = row / std::to_string(i);
            const QuilletFigures figures =
                runQuillet(Kind::LargeFiles, source, pair / "quillet-to", Home{pair / "home"});
            expectStatus(figures, CopyDone);
            if (entryCount(pair / "quillet-to") != kLargeFileCount
                || fs::file_size(pair / "quillet-to" / "04.mov") != kLargeFileSize)
                fail("the copy of the large files is incomplete");
            if (i == 0)
                expectSameContent(pair / "quillet-to" / "04.mov", source / "clip4.mov");
            return figures;
        };
        s.baseline_ = [row, source](int i) {
            Command cp({"cp"});
            for (int n = 1; n <= kLargeFileCount; ++n)
                cp.argv.push_back((source / ("clip" + std::to_string(n) + ".mov")).string());
            cp.argv.push_back((row / std::to_string(i) / "cp-to").string() + "/");
            return timeBaseline(cp, row);
        };
        list.push_back(s);
    }

    {
        Scenario s;
        s.name = "Prevent Overwriting, 00001-09999 taken";
        s.option = "prevent";
        s.baseline = "the 9,999-file run";
        s.pairs = m_smallPairs;
        s.ratioTarget = 1.2;
        s.gapLimitSeconds = kWarmGap;
        const fs::path row = folderOf(s.option);
        s.prepare = [this, row](int pairs) {
            master();
            for (int i = 0; i < pairs; ++i) {
                const fs::path pair = row / std::to_string(i);
                freshFolder(pair / "free-to");
                const fs::path taken = freshFolder(pair / "taken-to");
                for (int n = 1; n <= kSmallFileCount; ++n)
                    writeFile(taken / numberedName(5, n), 0, 0);
                makeHome(pair / "home");
            }
            return std::string();
        };
        s.quillet = [this, row](int i) {
            const fs::path pair = row / std::to_string(i);
            const fs::path to = pair / "taken-to";
            const QuilletFigures figures = runQuillet(Kind::PreventOverwrite, master(), to, Home{pair / "home"});
            expectStatus(figures, CopyDone);
            // The taken names are passed over: the first file became 10000, the last 19998.
            if (entryCount(to) != 2 * kSmallFileCount)
                fail("the run with taken names did not add 9,999 files");
            if (fs::file_size(to / "00001.jpg") != 0)
                fail("a taken name was overwritten");
            expectSameContent(to / "10000.jpg", master() / smallName(1));
            expectSameContent(to / "19998.jpg", master() / smallName(kSmallFileCount));
            return figures;
        };
        s.baseline_ = [this, row](int i) {
            const fs::path pair = row / std::to_string(i);
            const QuilletFigures figures = runQuillet(Kind::Copy, master(), pair / "free-to", Home{pair / "home"});
            expectStatus(figures, CopyDone);
            checkSmallCopy(pair / "free-to");
            return figures.seconds;
        };
        list.push_back(s);
    }

    // Numbered by the date each photo was taken: its Exif read from each of 9,999 small
    // JPEGs, against the same run by name.
    {
        Scenario s;
        s.name = "9,999 JPEGs with a date, order taken";
        s.option = "taken";
        s.baseline = "the same run by name";
        s.pairs = m_smallPairs;
        s.ratioTarget = 1.5;
        s.gapLimitSeconds = kWarmGap;
        s.peakLimitMiB = 40;
        const fs::path row = folderOf(s.option);
        s.prepare = [this, row](int pairs) {
            photos();
            for (int i = 0; i < pairs; ++i) {
                freshFolder(row / std::to_string(i) / "taken-to");
                freshFolder(row / std::to_string(i) / "name-to");
                // Each side a home of its own: the window remembers the order chosen.
                makeHome(row / std::to_string(i) / "taken-home");
                makeHome(row / std::to_string(i) / "name-home");
            }
            return std::string();
        };
        s.quillet = [this, row](int i) {
            const fs::path pair = row / std::to_string(i);
            const fs::path to = pair / "taken-to";
            const QuilletFigures figures = runQuillet(Kind::Taken, photos(), to, Home{pair / "taken-home"});
            expectStatus(figures, CopyDone);
            if (entryCount(to) != kSmallFileCount)
                fail("the run by date taken did not copy 9,999 files");
            // The photos' dates run backwards against their names.
            expectSameContent(to / "0001.jpg", photos() / smallName(kSmallFileCount));
            expectSameContent(to / "9999.jpg", photos() / smallName(1));
            return figures;
        };
        s.baseline_ = [this, row](int i) {
            const fs::path pair = row / std::to_string(i);
            const fs::path to = pair / "name-to";
            const QuilletFigures figures = runQuillet(Kind::Copy, photos(), to, Home{pair / "name-home"});
            expectStatus(figures, CopyDone);
            expectSameContent(to / "0001.jpg", photos() / smallName(1));
            return figures.seconds;
        };
        list.push_back(s);
    }

    // One file: what starting the program costs, against starting cp.
    {
        Scenario s;
        s.name = "one file, whole process (quillet --yes)";
        s.option = "one";
        s.baseline = "cp";
        s.pairs = m_onePairs;
        s.ratioTarget = 3.0;
        const fs::path row = folderOf(s.option);
        s.prepare = [row](int pairs) {
            fs::create_directories(row / "from");
            writeFile(row / "from" / "IMG_0001.JPG", kSmallFileSize, 1);
            for (int i = 0; i < pairs; ++i) {
                freshFolder(row / std::to_string(i) / "quillet-to");
                freshFolder(row / std::to_string(i) / "cp-to");
                makeHome(row / std::to_string(i) / "home");
            }
            return std::string();
        };
        s.quillet = [row](int i) {
            const fs::path pair = row / std::to_string(i);
            const QuilletFigures figures =
                runCommandLine(false, row / "from", pair / "quillet-to", Home{pair / "home"});
            expectSameContent(pair / "quillet-to" / "01.jpg", row / "from" / "IMG_0001.JPG");
            return figures;
        };
        s.baseline_ = [row](int i) {
            return timeBaseline(Command({"cp", (row / "from" / "IMG_0001.JPG").string(),
                                         (row / std::to_string(i) / "cp-to").string() + "/"}),
                                row);
        };
        list.push_back(s);
    }

    // Where the one-file row's time goes, with no target of their own: the program started
    // to do no file work (--version), and a program that only loads Qt Core and ends, the
    // least any start of this program costs.
    for (const auto &[name, option, program] :
         {std::tuple{"start-up, no file work (quillet --version)", "startup", QUILLET_BINARY},
          std::tuple{"start-up floor: Qt Core loaded, nothing done", "startfloor", QUILLET_QTCORE_FLOOR_BINARY}}) {
        Scenario s;
        s.name = name;
        s.option = option;
        s.baseline = "cp";
        s.pairs = m_onePairs;
        const fs::path row = folderOf(s.option);
        s.prepare = [row](int pairs) {
            fs::create_directories(row / "from");
            writeFile(row / "from" / "IMG_0001.JPG", kSmallFileSize, 1);
            for (int i = 0; i < pairs; ++i) {
                freshFolder(row / std::to_string(i) / "cp-to");
                makeHome(row / std::to_string(i) / "home");
            }
            return std::string();
        };
        s.quillet = [row, program = std::string(program)](int i) {
            std::map<std::string, std::string> variables = Home{row / std::to_string(i) / "home"}.variables();
            variables.erase("QT_QPA_PLATFORM");
            Command command({program, "--version"}, {}, variables);
            command.quiet = true;
            QuilletFigures figures;
            figures.seconds = timeCommand(command);
            return figures;
        };
        s.baseline_ = [row](int i) {
            return timeBaseline(Command({"cp", (row / "from" / "IMG_0001.JPG").string(),
                                         (row / std::to_string(i) / "cp-to").string() + "/"}),
                                row);
        };
        list.push_back(s);
    }

    // A card or a stick as most Linux desktops without the kernel's driver mount one: 9,999
    // files to exFAT through its FUSE driver, then the undo, which must take every copy back.
    {
        Scenario s;
        s.name = "9,999 x 4 KiB to exFAT through FUSE, quillet --yes (whole process)";
        s.option = "exfat";
        s.baseline = "cp -r to the same mount";
        s.pairs = m_smallPairs;
        s.ratioTarget = 1.2;
        const fs::path row = folderOf(s.option);
        s.prepare = [this, row](int pairs) -> std::string {
            if (::geteuid() != 0)
                return "needs root (a loop device and mount)";
            if (!runQuietly({"sh", "-c", "command -v mkfs.exfat && command -v mount.exfat-fuse"}))
                return "mkfs.exfat (exfatprogs) or mount.exfat-fuse (exfat-fuse) is not installed";
            master();
            const fs::path image = row / "exfat.img";
            const fs::path disk = row / "disk";
            fs::create_directories(disk);
            {
                std::ofstream made(image);
            }
            // Room for both sides of every pair: 9,999 clusters of 4 KiB each, and the folders.
            fs::resize_file(image, std::uint64_t(128 + 100 * pairs) * 1024 * 1024);
            if (!runQuietly({"mkfs.exfat", "-c", "4K", image.string()}))
                return "mkfs.exfat failed";
            if (!runQuietly({"mount", "-t", "exfat-fuse", "-o", "loop", image.string(), disk.string()}))
                return "the exFAT image cannot be mounted through FUSE here (mount -t exfat-fuse -o loop)";
            g_undo.push_back([disk] { ::umount2(disk.c_str(), MNT_DETACH); });
            for (int i = 0; i < pairs; ++i) {
                freshFolder(disk / std::to_string(i) / "quillet-to");
                fs::create_directories(disk / std::to_string(i) / "cp-to");
                makeHome(row / std::to_string(i) / "home");
            }
            return std::string();
        };
        s.quillet = [this, row](int i) {
            const fs::path to = row / "disk" / std::to_string(i) / "quillet-to";
            const Home home{row / std::to_string(i) / "home"};
            const QuilletFigures figures = runCommandLine(false, master(), to, home);
            checkSmallCopy(to);
            // Not timed: the undo takes back every copy and leaves nothing on the disk.
            std::map<std::string, std::string> variables = home.variables();
            variables.erase("QT_QPA_PLATFORM");
            Command undo({QUILLET_BINARY, "--undo-last-run", "--yes", "--quiet"}, {}, variables);
            undo.quiet = true;
            timeCommand(undo);
            if (entryCount(to) != 0)
                fail("the undo left files on the exFAT disk");
            return figures;
        };
        s.baseline_ = [this, row](int i) {
            const fs::path to = row / "disk" / std::to_string(i) / "cp-to" / "copy";
            const double seconds = timeBaseline(Command({"cp", "-r", master().string(), to.string()}), row);
            if (entryCount(to) != kSmallFileCount)
                fail("cp -r did not copy 9,999 files to the exFAT disk");
            return seconds;
        };
        list.push_back(s);
    }

    // The plan of every new name (--dry-run) against the run it plans.
    {
        Scenario s;
        s.name = "plan of 9,999 files, quillet --dry-run";
        s.option = "plan";
        s.baseline = "the 9,999-file quillet --yes";
        s.pairs = m_smallPairs;
        s.ratioTarget = 0.2;
        const fs::path row = folderOf(s.option);
        s.prepare = [this, row](int pairs) {
            master();
            for (int i = 0; i < pairs; ++i) {
                freshFolder(row / std::to_string(i) / "plan-to");
                freshFolder(row / std::to_string(i) / "run-to");
                makeHome(row / std::to_string(i) / "home");
            }
            return std::string();
        };
        s.quillet = [this, row](int i) {
            const fs::path pair = row / std::to_string(i);
            const QuilletFigures figures = runCommandLine(true, master(), pair / "plan-to", Home{pair / "home"});
            if (entryCount(pair / "plan-to") != 0)
                fail("the dry run wrote files");
            return figures;
        };
        s.baseline_ = [this, row](int i) {
            const fs::path pair = row / std::to_string(i);
            const QuilletFigures figures = runCommandLine(false, master(), pair / "run-to", Home{pair / "home"});
            checkSmallCopy(pair / "run-to");
            return figures.seconds;
        };
        list.push_back(s);
    }

    {
        Scenario s;
        s.name = "listing + sort, filter jpg,png,gif";
        s.option = "listing";
        s.baseline = "ls";
        s.pairs = m_smallPairs;
        s.ratioTarget = 3.0;
        s.gapLimitSeconds = kWarmGap;
        const fs::path row = folderOf(s.option);
        const fs::path typed = row / "typed";
        s.prepare = [row, typed](int pairs) {
            // Three types in mixed case, with names that sort differently with and without
            // regard to case.
            fs::create_directories(typed);
            static const char *const types[] = {"jpg", "PNG", "Gif"};
            for (int i = 1; i <= kSmallFileCount; ++i) {
                char name[40];
                std::snprintf(name, sizeof name, "%s %04d.%s", i % 2 ? "Photo" : "photo", (i * 7919) % 10000,
                              types[i % 3]);
                writeFile(typed / name, 0, 0);
            }
            if (entryCount(typed) != kSmallFileCount)
                fail("the listing folder has repeated names");
            freshFolder(row / "to");
            for (int i = 0; i < pairs; ++i)
                makeHome(row / std::to_string(i) / "home");
            return std::string();
        };
        s.quillet = [row, typed](int i) {
            const QuilletFigures figures =
                runQuillet(Kind::Listing, typed, row / "to", Home{row / std::to_string(i) / "home"});
            if (figures.fileCount != kSmallFileCount)
                fail("the filtered listing found " + std::to_string(figures.fileCount) + " files");
            return figures;
        };
        s.baseline_ = [row, typed](int) {
            Command ls({"ls", typed.string()});
            ls.quiet = true;
            return timeBaseline(ls, row);
        };
        list.push_back(s);
    }

    // A folder far over the limit: the refusal, from the click to its message.
    {
        Scenario s;
        s.name = "100,000 files refused";
        s.option = "refused";
        s.baseline = "ls -f";
        s.pairs = m_smallPairs;
        s.secondsTarget = 0.020;
        s.gapLimitSeconds = kWarmGap;
        const fs::path row = folderOf(s.option);
        const fs::path huge = row / "huge";
        s.prepare = [row, huge](int pairs) {
            fs::create_directories(huge);
            for (int i = 1; i <= kHugeFileCount; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "IMG_%06d.JPG", i);
                writeFile(huge / name, 0, 0);
            }
            freshFolder(row / "to");
            for (int i = 0; i < pairs; ++i)
                makeHome(row / std::to_string(i) / "home");
            return std::string();
        };
        s.quillet = [row, huge](int i) {
            const QuilletFigures figures =
                runQuillet(Kind::Copy, huge, row / "to", Home{row / std::to_string(i) / "home"});
            expectStatus(figures, "There exceeds the limit of 9,999 files in " + huge.string() + "/");
            if (entryCount(row / "to") != 0)
                fail("the refused run wrote files");
            return figures;
        };
        s.baseline_ = [row, huge](int) {
            Command ls({"ls", "-f", huge.string()});
            ls.quiet = true;
            return timeBaseline(ls, row);
        };
        list.push_back(s);
    }

    {
        Scenario s;
        s.name = "256 MiB read at 20 MB/s";
        s.option = "slow";
        s.baseline = "cp";
        s.pairs = m_slowPairs;
        s.ratioTarget = 1.05;
        s.gapLimitSeconds = 0.100;
        const fs::path row = folderOf(s.option);
        s.prepare = [this, row](int pairs) {
            fs::create_directories(row);
            const std::string reason = m_slowDisk.setUp(row, kSlowFileSize + 64 * 1024 * 1024);
            if (!reason.empty())
                return reason;
            std::printf("  slow disk: a loop-mounted ext4, reads limited by %s\n", m_slowDisk.how().c_str());
            fs::create_directories(m_slowDisk.folder() / "from");
            writeFile(m_slowDisk.folder() / "from" / "clip.mov", kSlowFileSize, 77);
            for (int i = 0; i < pairs; ++i) {
                freshFolder(row / std::to_string(i) / "quillet-to");
                freshFolder(row / std::to_string(i) / "cp-to");
                makeHome(row / std::to_string(i) / "home");
            }
            return std::string();
        };
        s.quillet = [this, row](int i) {
            const fs::path pair = row / std::to_string(i);
            m_slowDisk.forget();
            const QuilletFigures figures = runQuillet(Kind::LargeFiles, m_slowDisk.folder() / "from",
                                                      pair / "quillet-to", Home{pair / "home"},
                                                      m_slowDisk.controlGroupProcs());
            expectStatus(figures, CopyDone);
            expectSameContent(pair / "quillet-to" / "01.mov", m_slowDisk.folder() / "from" / "clip.mov");
            return figures;
        };
        s.baseline_ = [this, row](int i) {
            m_slowDisk.forget();
            Command cp({"cp", (m_slowDisk.folder() / "from" / "clip.mov").string(),
                        (row / std::to_string(i) / "cp-to").string() + "/"});
            cp.controlGroupProcs = m_slowDisk.controlGroupProcs();
            return timeBaseline(cp, row);
        };
        list.push_back(s);
    }

    return list;
}

// ---- the table --------------------------------------------------------------------------

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void printTable(const std::vector<Row> &rows)
{
    std::printf("\n| scenario | pairs | Quillet median s | baseline | baseline median s | ratio, median of pairs "
                "(range) | target | met | peak memory MiB | longest event gap ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        if (!row.skipped.empty()) {
            std::printf("| %s | 0 | - | %s | - | skipped: %s | %s | - | - | - |\n", row.name.c_str(),
                        row.baseline.c_str(), row.skipped.c_str(),
                        row.ratioTarget > 0     ? ("<= " + fixed(row.ratioTarget, 2) + "x").c_str()
                        : row.secondsTarget > 0 ? ("<= " + fixed(row.secondsTarget * 1000, 0) + " ms").c_str()
                                                : "none");
            continue;
        }
        const std::vector<double> pairRatios = ratios(row);
        const double ratio = median(pairRatios);
        const auto [low, high] = std::minmax_element(pairRatios.begin(), pairRatios.end());
        std::string target = "none";
        const char *met = "-";
        if (row.ratioTarget > 0) {
            target = "<= " + fixed(row.ratioTarget, 2) + "x";
            met = ratio <= row.ratioTarget ? "yes" : "NO";
        } else if (row.secondsTarget > 0) {
            target = "<= " + fixed(row.secondsTarget * 1000, 0) + " ms";
            met = median(row.quillet) <= row.secondsTarget ? "yes" : "NO";
        }
        // The command-line rows measure neither.
        const std::string peak = row.peakMiB.empty() ? "-" : fixed(largest(row.peakMiB), 1);
        const std::string gap = row.gapSeconds.empty() ? "-" : fixed(largest(row.gapSeconds) * 1000, 1);
        std::printf("| %s | %zu | %.3f | %s | %.3f | %.2fx (%.2f-%.2f) | %s | %s | %s | %s |\n", row.name.c_str(),
                    row.quillet.size(), median(row.quillet), row.baseline.c_str(), median(row.base), ratio, *low,
                    *high, target.c_str(), met, peak.c_str(), gap.c_str());
    }

    std::printf("\neach pair, in seconds (Quillet / baseline):\n");
    for (const Row &row : rows) {
        std::string text;
        for (std::size_t i = 0; i < row.quillet.size(); ++i) {
            text += ' ';
            text += fixed(row.quillet[i], 3);
            text += '/';
            text += fixed(row.base[i], 3);
        }
        std::printf("  %s:%s\n", row.name.c_str(), row.skipped.empty() ? text.c_str() : " skipped");
    }
    std::printf("\n");
    for (const Row &row : rows) {
        if (row.peakLimitMiB > 0) {
            const double peak = largest(row.peakMiB);
            std::printf("peak memory, %s: %.1f MiB, target <= %.0f MiB: %s\n", row.name.c_str(), peak,
                        row.peakLimitMiB, !row.skipped.empty() ? "skipped" : peak <= row.peakLimitMiB ? "met" : "NOT met");
        }
        if (row.gapLimitSeconds > 0) {
            const double gap = largest(row.gapSeconds);
            std::printf("longest gap between event-loop turns, %s: %.1f ms, target <= %.0f ms: %s\n", row.name.c_str(),
                        gap * 1000, row.gapLimitSeconds * 1000,
                        !row.skipped.empty() ? ("skipped (" + row.skipped + ")").c_str()
                        : gap <= row.gapLimitSeconds ? "met" : "NOT met");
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
    if (*kind == Kind::Taken)
        run.orderEntry = QStringLiteral("orderTaken");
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
    std::printf("usage: quillet_bench [--pairs N] [--large-pairs N] [--slow-pairs N] [--one-pairs N] [--dir FOLDER]\n"
                "                     [--only ROW]...\n"
                "  ROW: copy, cli, copy-floor, cli-floor, floor1, floor4, unsafe4, delete-floor (each also as\n"
                "       ...-tmpfs), delete, exfat, large,\n"
                "       prevent, taken, one, startup, startfloor, plan, listing, refused, slow (default: all)\n"
                "  pairs default to 9, 5 for the large files, 3 for the slow disk and 3 x N for one file\n"
                "  FOLDER: where the data goes (default: $TMPDIR, else beside this program)\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);

    int smallPairs = 9;
    int largePairs = 5;
    int slowPairs = 3;
    int onePairs = 0; // three times the small pairs unless given
    fs::path base;
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp)
        base = tmp;
    else
        base = selfPath().parent_path();
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--pairs" && hasValue)
            smallPairs = std::max(1, std::atoi(argv[++i]));
        else if (option == "--large-pairs" && hasValue)
            largePairs = std::max(1, std::atoi(argv[++i]));
        else if (option == "--slow-pairs" && hasValue)
            slowPairs = std::max(1, std::atoi(argv[++i]));
        else if (option == "--one-pairs" && hasValue)
            onePairs = std::max(1, std::atoi(argv[++i]));
        else if (option == "--dir" && hasValue)
            base = argv[++i];
        else if (option == "--only" && hasValue)
            only.push_back(argv[++i]);
        else {
            usage();
            return option == "--help" ? 0 : 2;
        }
    }

    std::string pattern = (fs::absolute(base) / "quillet-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        fail("cannot create a folder in " + base.string() + ": " + std::strerror(errno));
    const fs::path root = pattern;
    g_dataRoot = root;

    std::printf("Quillet benchmark: %ld cores, data in %s, %d pairs (%d for the large files, %d for the slow disk)\n\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), root.c_str(), smallPairs, largePairs, slowPairs);
    std::fflush(stdout);

    if (onePairs == 0)
        onePairs = 3 * smallPairs;
    Bench bench(root, smallPairs, largePairs, slowPairs, onePairs);
    std::vector<Scenario> scenarios = bench.scenarios();
    for (const std::string &name : only) {
        if (std::none_of(scenarios.begin(), scenarios.end(), [&](const Scenario &s) { return s.option == name; })) {
            usage();
            return 2;
        }
    }
    std::vector<Row> rows;
    for (const Scenario &scenario : scenarios) {
        if (!only.empty() && std::count(only.begin(), only.end(), scenario.option) == 0)
            continue;
        rows.push_back(runScenario(scenario, root));
        // The row's data (and its mounts) go once its series is over, before the next row's
        // is made.
        while (!g_undo.empty()) {
            const std::function<void()> undo = std::move(g_undo.back());
            g_undo.pop_back();
            undo();
        }
        std::error_code ignored;
        fs::remove_all(root / scenario.option, ignored);
    }
    removeData();
    printTable(rows);
    return 0;
}
