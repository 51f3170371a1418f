// Every hand-off between the program's threads, many thousands of times on more threads than
// the machine has cores: the plan's read-ahead, the copy workers and
// the settings writer. None may sleep for good. Each worker reports every hand-off it
// completes; one that makes no progress for a long while (far beyond any scheduling delay)
// fails the test. It measures no speed.

#include "platform/filesystem.h"
#include "platform/linux/freedesktoptrash.h"
#include "platform/linux/registry_linux.h"
#include "platform/registry.h"
#include "run/attributesahead.h"
#include "run/copyahead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// No hand-off here takes more than microseconds of work; a worker that completes none for
// this long is asleep for good.
constexpr std::chrono::seconds kNoProgressFor{60};

// Threads per core: each part gets several times as many as the machine has, so that
// threads are put to sleep and woken at every point of a hand-off.
int oversubscribed(int perCore) { return std::max(4, QThread::idealThreadCount() * perCore); }

// An uneven delay: mostly none, now and then about as long as the other side looks again
// before it sleeps, so that the two sides of a hand-off meet at ever different points.
void jitter(std::minstd_rand &random)
{
    const unsigned draw = random() % 16;
    if (draw < 10)
        return;
    if (draw == 15) {
        std::this_thread::yield();
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(random() % 30000);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Runs work(worker, progress) on `workers` threads of their own and waits until each
// returns; fails, naming the worker and what it last completed, when one of them completes
// nothing for kNoProgressFor. A worker that hangs cannot be joined: the test ends the
// process then, with the failure said.
void runWatched(const char *what, int workers, const std::function<void(int, std::atomic<long> &)> &work)
{
    std::vector<std::atomic<long>> progress(static_cast<std::size_t>(workers));
    std::mutex mutex;
    std::condition_variable finished;
    int running = workers;
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(workers));
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            work(w, progress[std::size_t(w)]);
            const std::lock_guard lock(mutex);
            --running;
            finished.notify_all();
        });
    }
    std::vector<long> seen(std::size_t(workers), -1);
    auto lastChange = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return running == 0; })) {
        bool moved = false;
        for (int w = 0; w < workers; ++w) {
            const long now = progress[std::size_t(w)].load();
            moved = moved || now != seen[std::size_t(w)];
            seen[std::size_t(w)] = now;
        }
        const auto now = std::chrono::steady_clock::now();
        if (moved) {
            lastChange = now;
        } else if (now - lastChange > kNoProgressFor) {
            for (int w = 0; w < workers; ++w)
                std::fprintf(stderr, "%s: worker %d stands at hand-off %ld\n", what, w, seen[std::size_t(w)]);
            std::fprintf(stderr, "%s: a hand-off did not finish within %lld s\n", what,
                         (long long)kNoProgressFor.count());
            std::fflush(stderr);
            ::_exit(3);
        }
    }
    lock.unlock();
    for (std::thread &thread : threads)
        thread.join();
}

// Attributes and copies answered in memory, at once or after a tiny delay.
class QuickFileSystem : public platform::FileSystem {
public:
    bool listFiles(const std::string &, std::vector<std::string> &, std::vector<std::string> *) override
    {
        return false;
    }
    bool readAttributes(const std::string &path, std::uint32_t &attributes, platform::FileIdentity *) override
    {
        thread_local std::minstd_rand random(unsigned(std::hash<std::thread::id>{}(std::this_thread::get_id())));
        jitter(random);
        attributes = std::uint32_t(path.size());
        return true;
    }
    bool anyFileMatches(const std::string &) override { return false; }
    platform::EntryKind entryAt(const std::string &) override { return platform::EntryKind::None; }
    platform::CopyOutcome copyFile(const std::string &, const std::string &, platform::CopyMode,
                                   const platform::KeepGoing &, const platform::FileIdentity *) override
    {
        return platform::unexpected(platform::CopyError{});
    }
    bool preparesCopies() const override { return true; }
    platform::PreparedOutcome prepareCopy(const std::string &from, const std::string &,
                                          const platform::KeepGoing &keepGoing) override
    {
        thread_local std::minstd_rand random(unsigned(std::hash<std::thread::id>{}(std::this_thread::get_id())));
        jitter(random);
        if (random() % 4 == 0 && !keepGoing())
            return platform::unexpected(platform::CopyError{platform::CopyFailure::Stopped, {}, 0});
        auto copy = std::make_unique<platform::PreparedCopy>();
        copy->listed.size = from.size();
        return std::unique_ptr<platform::PreparedCopy>(std::move(copy));
    }
    bool moveToTrash(const std::string &, const platform::FileIdentity *, std::string *, std::string *) override
    {
        return false;
    }
    bool removeLeftoverTemporaries(const std::string &) override { return true; }
};

std::vector<std::string> fileNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("file" + std::to_string(i));
    return names;
}

} // namespace

class tst_ThreadHandoffs : public QObject {
    Q_OBJECT

private slots:
    // First: the settings writer's thread, once started, serves the whole process.
    void noThreadCanStart();
    void runUnderAProcessLimit();
    void planReadAhead();
    void copyWorkers();
    void settingsWriter();
};

// Under a limit on processes every thread start fails: each part that would start one does
// its work on the caller's thread and gets to the end of it, with the same answers.
void tst_ThreadHandoffs::noThreadCanStart()
{
    std::atomic<int> starts{0};
    const platform::StartThread refused = [&](std::function<void(std::stop_token)>) -> std::jthread {
        ++starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    QuickFileSystem fileSystem;
    const std::vector<std::string> names = fileNames(300);
    const std::string prefix = "/from/";
    const std::unordered_set<std::string> noLinks;

    // The plan's read-ahead: every file read at its turn.
    {
        starts = 0;
        AttributesAhead ahead(fileSystem, prefix, names, 2, refused);
        QCOMPARE(ahead.helpers(), 0u);
        for (std::size_t index = 0; index < names.size(); ++index) {
            std::uint32_t attributes = 0;
            QVERIFY(ahead.take(index, attributes));
            QCOMPARE(attributes, std::uint32_t(prefix.size() + names[index].size()));
        }
        QCOMPARE(starts.load(), 1);
    }
    // The copy workers: no copy made ahead, none waited for; each file is copied at its turn.
    {
        starts = 0;
        CopyAhead ahead(fileSystem, prefix, "/to/", names, noLinks, 4, refused);
        QCOMPARE(ahead.workers(), std::size_t(0));
        for (std::size_t index = 0; index < names.size(); ++index) {
            bool stopped = false;
            QVERIFY(!ahead.take(index, [] { return true; }, stopped));
            QVERIFY(!stopped);
        }
        QCOMPARE(starts.load(), 1);
    }
    // The settings writer: each value on the disk once it is set.
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        starts = 0;
        {
            std::unique_ptr<platform::Registry> registry = platform::makeLinuxRegistry(dir.path().toStdString(), refused);
            platform::RegKey key = platform::RegInvalidHandle;
            QCOMPARE(registry->RegCreateKeyA(platform::HkeyCurrentUser, "Software\\Quillet", key), platform::RegSuccess);
            const std::string value = "C:/Photos";
            QCOMPARE(registry->RegSetValueExA(key, "LastFromFolder", 0, platform::RegStringType, value.data(),
                                              std::uint32_t(value.size())),
                     platform::RegSuccess);
            registry->RegCloseKey(key);
        }
        QCOMPARE(starts.load(), 1);
        QCOMPARE(platform::registryWriteFailure(), std::string());
        // A registry that reads the disk afresh finds it.
        std::unique_ptr<platform::Registry> again = platform::makeUserRegistry(dir.path().toStdString());
        platform::RegKey key = platform::RegInvalidHandle;
        QCOMPARE(again->RegOpenKeyExA(platform::HkeyCurrentUser, "Software\\Quillet", 0, platform::KeyReadAccess, key),
                 platform::RegSuccess);
        char buffer[64] = {};
        std::uint32_t type = 0;
        std::uint32_t size = sizeof buffer;
        QCOMPARE(again->RegQueryValueExA(key, "LastFromFolder", 0, type, buffer, size), platform::RegSuccess);
        QCOMPARE(QByteArray(buffer), QByteArray("C:/Photos"));
        again->RegCloseKey(key);
    }
}

// The program itself under a limit of one process for its user (as prlimit --nproc or a
// pids cgroup sets it): no helper thread can start, and a run of hundreds of files with the
// originals sent to the trash still ends as it would, every file copied, every original in
// the trash with its record. Root is above such limits: as root the run goes as the user
// nobody.
void tst_ThreadHandoffs::runUnderAProcessLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray from = root + "/from", to = root + "/to", home = root + "/home";
    for (const QByteArray &folder : {from, to, home})
        QVERIFY(::mkdir(folder.constData(), 0777) == 0 && ::chmod(folder.constData(), 0777) == 0);
    constexpr int kFiles = 300; // enough for the plan to read ahead
    for (int i = 1; i <= kFiles; ++i) {
        const QByteArray path = from + "/f" + QByteArray::number(i) + ".txt";
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        QVERIFY(fd >= 0 && ::write(fd, "photo", 5) == 5 && ::close(fd) == 0);
    }
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (asRoot) {
        for (const QByteArray &path : {root, from, to, home})
            QVERIFY(::chown(path.constData(), kNobody, kNobody) == 0);
        QVERIFY(::chmod(root.constData(), 0755) == 0);
        for (int i = 1; i <= kFiles; ++i)
            QVERIFY(::chown((from + "/f" + QByteArray::number(i) + ".txt").constData(), kNobody, kNobody) == 0);
    }
    // The build may lie where the other user cannot reach it (root's own home): the program
    // runs from a copy of it beside the run's folders. The terminal needs nothing beside it.
    const QByteArray program = root + "/quillet";
    QVERIFY(QFile::copy(QStringLiteral(QUILLET_BINARY), QFile::decodeName(program)));
    QVERIFY(::chmod(program.constData(), 0755) == 0);
    int output[2];
    QVERIFY(::pipe(output) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        // The user first, the limit after: a limit already exceeded when the user changes
        // would refuse the program's start itself.
        if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(120);
        const rlimit one{1, 1};
        if (::setrlimit(RLIMIT_NPROC, &one) != 0)
            ::_exit(121);
        const QByteArray homeVariable = "HOME=" + home, data = "XDG_DATA_HOME=" + home + "/data",
                         state = "XDG_STATE_HOME=" + home + "/state", config = "XDG_CONFIG_HOME=" + home + "/config";
        char *const environment[] = {const_cast<char *>(homeVariable.constData()), const_cast<char *>(data.constData()),
                                     const_cast<char *>(state.constData()), const_cast<char *>(config.constData()),
                                     const_cast<char *>("LC_ALL=C.UTF-8"),
                                     // A sanitizer build's leak check at exit needs a thread.
                                     const_cast<char *>("ASAN_OPTIONS=detect_leaks=0"), nullptr};
        char *const arguments[] = {const_cast<char *>(program.constData()), const_cast<char *>("--from"),
                                   const_cast<char *>(from.constData()), const_cast<char *>("--to"),
                                   const_cast<char *>(to.constData()), const_cast<char *>("--delete-originals"),
                                   const_cast<char *>("--yes"), nullptr};
        ::execve(program.constData(), arguments, environment);
        ::_exit(122);
    }
    ::close(output[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        said.append(buffer, got);
    }
    ::close(output[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), said.constData());
    QVERIFY2(WEXITSTATUS(status) != 122, "the program could not be started");
    QVERIFY2(WEXITSTATUS(status) < 120, "the limit could not be set up");
    QVERIFY2(WEXITSTATUS(status) == 0, said.constData());
    QVERIFY2(said.contains("Successful Copy and Rename Completed. Congratulations"), said.constData());
    QCOMPARE(QDir(QFile::decodeName(to)).entryList(QDir::Files).size(), kFiles);
    QCOMPARE(QDir(QFile::decodeName(from)).entryList(QDir::Files).size(), 0);
    QCOMPARE(QDir(QFile::decodeName(home + "/data/Trash/files")).entryList(QDir::Files).size(), kFiles);
    QCOMPARE(QDir(QFile::decodeName(home + "/data/Trash/info")).entryList(QDir::Files).size(), kFiles);
}

// The plan's thread takes each answer as soon as it is there, so it catches up with its
// helpers and sleeps on the next answer over and over. Each plan runs in a process of its
// own, as each run does: a wait in one process is then the only one of its kind there.
void tst_ThreadHandoffs::planReadAhead()
{
    // Real files, read as a plan reads them: a status read is a system call on each side.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string prefix = dir.path().toStdString() + "/";
    const std::vector<std::string> names = fileNames(300);
    for (const std::string &name : names) {
        const int fd = ::open((prefix + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0 && ::close(fd) == 0);
    }
    const std::unique_ptr<platform::FileSystem> native = platform::makeNativeFileSystem();
    const int processes = oversubscribed(3);
    // The same number of hand-offs on any machine: on few cores, each plan takes more.
    const int rounds = std::max(150, 22500 / processes);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        QVERIFY2(child >= 0, "cannot start a process");
        if (child == 0) {
            std::atomic<long> wrong{0};
            runWatched("plan read-ahead", 1, [&](int, std::atomic<long> &progress) {
                for (int round = 0; round < rounds; ++round) {
                    AttributesAhead ahead(*native, prefix, names, 2);
                    for (std::size_t index = 0; index < names.size(); ++index) {
                        std::uint32_t attributes = 1;
                        if (!ahead.take(index, attributes) || attributes != 0)
                            ++wrong;
                        ++progress;
                    }
                }
            });
            ::_exit(wrong.load() == 0 ? 0 : 2);
        }
        children.push_back(child);
    }
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
            qWarning("plan process %d ended with status %d", int(child), status);
        }
    }
    QCOMPARE(failed, 0);
}

// The run's thread takes each copy in order while workers make the next ones, some of
// which stop halfway, and drops each published copy to a worker again.
void tst_ThreadHandoffs::copyWorkers()
{
    QuickFileSystem fileSystem;
    const std::vector<std::string> names = fileNames(200);
    const std::unordered_set<std::string> links{"file7", "file100"};
    std::atomic<long> wrong{0};
    runWatched("copy workers", oversubscribed(1), [&](int, std::atomic<long> &progress) {
        for (int round = 0; round < 40; ++round) {
            CopyAhead ahead(fileSystem, "/from/", "/to/", names, links, 4);
            for (std::size_t index = 0; index < names.size(); index += 1 + index % 3) {
                bool stopped = false;
                std::unique_ptr<platform::PreparedCopy> copy = ahead.take(index, [] { return true; }, stopped);
                if (stopped)
                    ++wrong;
                if (copy) {
                    if (copy->listed.size != ("/from/" + names[index]).size())
                        ++wrong;
                    ahead.drop(std::move(copy));
                }
                ++progress;
            }
        }
    });
    QCOMPARE(wrong.load(), 0);
}

// Values set from many threads at once, each followed by a wait for the disk.
void tst_ThreadHandoffs::settingsWriter()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/quillet-settings-XXXXXX"));
    QTemporaryDir fallback;
    const QString store = dir.isValid() ? dir.path() : fallback.path();
    QVERIFY(!store.isEmpty());
    std::atomic<long> wrong{0};
    runWatched("settings writer", oversubscribed(1), [&](int w, std::atomic<long> &progress) {
        std::unique_ptr<platform::Registry> registry =
            platform::makeUserRegistry((store + QStringLiteral("/w%1").arg(w)).toStdString());
        platform::RegKey key = platform::RegInvalidHandle;
        if (registry->RegCreateKeyA(platform::HkeyCurrentUser, "Software\\Quillet", key) != platform::RegSuccess) {
            ++wrong;
            return;
        }
        for (int i = 0; i < 400; ++i) {
            const std::string value = std::to_string(i);
            if (registry->RegSetValueExA(key, "Value" + std::to_string(i % 3), 0, platform::RegStringType,
                                         value.data(), std::uint32_t(value.size()))
                != platform::RegSuccess)
                ++wrong;
            if (i % 8 == 7)
                platform::waitForRegistryWrites();
            ++progress;
        }
        registry->RegCloseKey(key);
    });
    platform::waitForRegistryWrites();
    QCOMPARE(platform::registryWriteFailure(), std::string());
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(tst_ThreadHandoffs)
#include "tst_threadhandoffs.moc"
