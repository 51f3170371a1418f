// Kills real runs (and settings writes) with SIGKILL at many moments and checks after each
// kill that nothing the user owns was lost or damaged.
//
// Every round works on its own copy of one generated folder, so rounds run in parallel.
// The driver announces each step on stdout before and after it; what a killed driver wrote
// is all in the pipe, so the last line read after the kill tells where the kill landed.
// Kill delays and the kill schedule come from a seed that is printed, and can be given
// again in QUILLET_KILL_SEED.

#include "support/testfiles.h"

#include "platform/filenames.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

const QString Section = QStringLiteral("Other");
const QStringList SettingNames = {QStringLiteral("ShowWarning"), QStringLiteral("LastFromFolder"),
                                  QStringLiteral("LastToFolder")};
const QByteArray TemporaryPrefix = QByteArray(platform::TemporaryPrefix.data(), qsizetype(platform::TemporaryPrefix.size()));

bool carriesTemporaryMark(const QString &path)
{
    char value[64];
    const ssize_t length =
        ::lgetxattr(QFile::encodeName(path).constData(), platform::TemporaryMarkName.data(), value, sizeof value);
    return length == ssize_t(platform::TemporaryMarkValue.size())
        && std::string_view(value, std::size_t(length)) == platform::TemporaryMarkValue;
}

struct Config {
    const char *name;
    bool settingsOnly = false;
    bool sameFolder = false;
    bool deleteAfter = false;
    bool prevent = false;
    bool namedTemporaries = false;
    int kills = 0;
};

// Where a kill landed, named by the driver's last line before it died.
enum class Phase {
    NotKilled,
    BeforeFirstCopy,
    DuringCopy,
    BetweenCopyAndTrash,
    DuringTrashMove,
    BetweenFiles,
    DuringSettingsWrite,
    BetweenSettingsWrites,
    AfterRun,
};

const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::NotKilled: return "run ended before the kill";
    case Phase::BeforeFirstCopy: return "before the first step";
    case Phase::DuringCopy: return "during a copy";
    case Phase::BetweenCopyAndTrash: return "between copy and trash";
    case Phase::DuringTrashMove: return "during a trash move";
    case Phase::BetweenFiles: return "between two files";
    case Phase::DuringSettingsWrite: return "during a settings write";
    case Phase::BetweenSettingsWrites: return "between two settings writes";
    case Phase::AfterRun: return "after the run's last step";
    }
    return "?";
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result().toHex();
}

// Name -> content hash of every entry (hidden ones included) of a folder.
QMap<QString, QByteArray> hashesIn(const QString &folder)
{
    QMap<QString, QByteArray> hashes;
    for (const QString &name : folderEntries(folder))
        hashes.insert(name, hashOf(folder + u'/' + name));
    return hashes;
}

// Deterministic, different for every file, so a hash names exactly one original.
QByteArray contentFor(int index, qsizetype size)
{
    QByteArray content(size, Qt::Uninitialized);
    std::mt19937 generator(std::uint32_t(index) * 2654435761u + 1);
    for (qsizetype i = 0; i < size; ++i)
        content[i] = char(generator() & 0xFF);
    const QByteArray tag = "file " + QByteArray::number(index) + '\n';
    content.replace(0, std::min(size, tag.size()), tag.left(size));
    return content;
}

void sleepMicroseconds(long microseconds)
{
    if (microseconds <= 0)
        return;
    const timespec delay{microseconds / 1000000, (microseconds % 1000000) * 1000};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, nullptr);
}

struct DriverResult {
    QList<QByteArray> lines;
    bool killed = false;
    bool exitedCleanly = false;
    std::chrono::microseconds readyToEnd{0};
};

// When to kill: after the line `afterLine` (or after "ready" when empty) has been read,
// wait `delayMicroseconds`, then SIGKILL. No kill when `kill` is false. With `hold` the
// driver stops at that line, and the kill lands exactly there.
struct KillPlan {
    bool kill = false;
    QByteArray afterLine;
    long delayMicroseconds = 0;
    bool hold = false;
};

DriverResult runDriver(QStringList arguments, const QString &home, const KillPlan &plan)
{
    DriverResult result;
    if (plan.kill && plan.hold)
        arguments << QStringLiteral("--hold-at") << QString::fromUtf8(plan.afterLine);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;

    std::vector<std::string> environment;
    for (char **variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 || entry.rfind("GIO_USE_VFS=", 0) == 0)
            continue;
        environment.push_back(entry);
    }
    // GIO picks its trash from these at first use: a private one on the round's file system.
    environment.push_back("HOME=" + QFile::encodeName(home).toStdString());
    environment.push_back("XDG_DATA_HOME=" + QFile::encodeName(home + QStringLiteral("/data")).toStdString());
    environment.push_back("GIO_USE_VFS=local");
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{KILL_DRIVER};
    for (const QString &argument : arguments)
        args.push_back(QFile::encodeName(argument).toStdString());
    std::vector<char *> argv;
    for (std::string &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, KILL_DRIVER, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }

    QByteArray pending;
    std::optional<Clock::time_point> readyAt, finishedAt;
    const QByteArray trigger = plan.afterLine.isEmpty() ? QByteArrayLiteral("ready") : plan.afterLine;
    bool sawEnd = false;
    const auto takeLines = [&] {
        for (qsizetype newline; (newline = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            if (line == "ready")
                readyAt = Clock::now();
            if (line.startsWith("finished"))
                finishedAt = Clock::now();
            result.lines << line;
            if (line == trigger)
                return true;
        }
        return false;
    };
    char buffer[4096];
    bool triggered = false;
    while (!triggered) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            sawEnd = true;
            break;
        }
        pending.append(buffer, got);
        triggered = takeLines() && plan.kill;
    }
    if (triggered) {
        sleepMicroseconds(plan.delayMicroseconds);
        ::kill(child, SIGKILL);
        result.killed = true;
    }
    while (!sawEnd) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, got);
    }
    takeLines();
    while (takeLines()) {
    }
    const Clock::time_point end = finishedAt.value_or(Clock::now());
    ::close(pipeFds[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        result.killed = true;
    else
        result.killed = false;
    if (readyAt)
        result.readyToEnd = std::chrono::duration_cast<std::chrono::microseconds>(end - *readyAt);
    return result;
}

Phase phaseOf(const DriverResult &result, bool deleteAfter)
{
    if (!result.killed)
        return Phase::NotKilled;
    // The run's own steps; the copies its workers make ahead go on beside them.
    QByteArray last;
    for (qsizetype i = result.lines.size() - 1; i >= 0 && last.isEmpty(); --i)
        if (!result.lines[i].startsWith("prepare-"))
            last = result.lines[i];
    if (last.startsWith("copy-begin") || last.startsWith("copy-chunk"))
        return Phase::DuringCopy;
    if (last.startsWith("copy-end"))
        return deleteAfter ? Phase::BetweenCopyAndTrash : Phase::BetweenFiles;
    if (last.startsWith("trash-begin"))
        return Phase::DuringTrashMove;
    if (last.startsWith("trash-end"))
        return Phase::BetweenFiles;
    if (last.startsWith("setting-begin"))
        return Phase::DuringSettingsWrite;
    if (last.startsWith("setting-end"))
        return Phase::BetweenSettingsWrites;
    if (last.startsWith("finished"))
        return Phase::AfterRun;
    return Phase::BeforeFirstCopy;
}

QString oldValue(const QString &name)
{
    return QStringLiteral("before ") + name + QStringLiteral(" /home/someone/Pictures/");
}

const QString NewValueStart = QStringLiteral("after ") + QString(60, u'x') + u' ';

// The generated folder every round starts from.
struct Master {
    QMap<QString, QByteArray> originals; // name -> content
    QMap<QString, QByteArray> existing;  // pre-existing To files: name -> content
    QHash<QByteArray, QString> originalByHash;
};

// What an uninterrupted run of one configuration leaves: the reference for its kills.
struct Reference {
    QMap<QString, QByteArray> newFiles; // new name -> hash, each a complete copy of its source
    QHash<QByteArray, QString> newNameByHash;
    QMap<QString, QByteArray> finalExisting; // pre-existing To files after the run
    QList<QByteArray> lines;
    std::chrono::microseconds duration{0};
};

class Round {
public:
    Round(const Config &config, const Master &master) : m_config(config), m_master(master) {}

    bool prepare(QString &problem)
    {
        if (!m_dir.isValid()) {
            problem = QStringLiteral("no temporary folder");
            return false;
        }
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("from"));
        root.mkpath(QStringLiteral("data"));
        root.mkpath(QStringLiteral("store"));
        m_from = m_dir.filePath(QStringLiteral("from"));
        m_to = m_config.sameFolder ? m_from : m_dir.filePath(QStringLiteral("to"));
        root.mkpath(m_to);
        m_store = m_dir.filePath(QStringLiteral("store"));

        if (!m_config.settingsOnly) {
            for (auto it = m_master.originals.cbegin(); it != m_master.originals.cend(); ++it)
                if (!writeFile(m_from + u'/' + it.key(), it.value()))
                    return (problem = QStringLiteral("cannot write ") + it.key()), false;
            if (!m_config.sameFolder)
                for (auto it = m_master.existing.cbegin(); it != m_master.existing.cend(); ++it)
                    if (!writeFile(m_to + u'/' + it.key(), it.value()))
                        return (problem = QStringLiteral("cannot write ") + it.key()), false;
        }

        const auto registry = platform::makeUserRegistry(QFile::encodeName(m_store).toStdString());
        SettingsStore store(*registry);
        store.setUpKeys();
        for (const QString &name : SettingNames)
            store.writeSetting(Section, name, oldValue(name));
        return true;
    }

    QStringList arguments(bool forCleanUp = false) const
    {
        if (m_config.settingsOnly)
            return {QStringLiteral("settings"), QStringLiteral("--store"), m_store, QStringLiteral("--value"),
                    NewValueStart};
        QStringList arguments{QStringLiteral("run"), QStringLiteral("--from"), m_from, QStringLiteral("--to"), m_to,
                              QStringLiteral("--store"), m_store};
        if (m_config.deleteAfter && !forCleanUp)
            arguments << QStringLiteral("--delete");
        if (m_config.prevent || forCleanUp)
            arguments << QStringLiteral("--prevent");
        if (m_config.namedTemporaries)
            arguments << QStringLiteral("--named-temporaries");
        return arguments;
    }

    DriverResult run(const KillPlan &plan, bool forCleanUp = false) const
    {
        return runDriver(arguments(forCleanUp), m_dir.path(), plan);
    }

    Reference reference(const DriverResult &result) const
    {
        Reference reference;
        reference.lines = result.lines;
        reference.duration = result.readyToEnd;
        const QMap<QString, QByteArray> to = hashesIn(m_to);
        for (auto it = to.cbegin(); it != to.cend(); ++it) {
            if (m_master.existing.contains(it.key()) && !m_config.sameFolder) {
                reference.finalExisting.insert(it.key(), it.value());
                if (hashOfBytes(m_master.existing[it.key()]) == it.value())
                    continue;
            }
            if (m_config.sameFolder && m_master.originals.contains(it.key()))
                continue;
            reference.newFiles.insert(it.key(), it.value());
            reference.newNameByHash.insert(it.value(), it.key());
        }
        return reference;
    }

    static QByteArray hashOfBytes(const QByteArray &content)
    {
        return QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex();
    }

    // Every way the folders could show a lost or damaged file; empty when all hold.
    QStringList check(const Reference &reference, int &leftovers) const
    {
        QStringList problems;
        leftovers = 0;
        if (!m_config.settingsOnly) {
            const QMap<QString, QByteArray> from = hashesIn(m_from);
            const QMap<QString, QByteArray> to = m_config.sameFolder ? from : hashesIn(m_to);
            const QString trashFiles = m_dir.path() + QStringLiteral("/data/Trash/files");
            const QMap<QString, QByteArray> trash = hashesIn(trashFiles);
            QSet<QByteArray> trashed;
            for (const QByteArray &hash : trash)
                trashed.insert(hash);

            for (auto it = m_master.originals.cbegin(); it != m_master.originals.cend(); ++it) {
                const QByteArray hash = hashOfBytes(it.value());
                if (from.contains(it.key()) && from[it.key()] != hash)
                    problems << QStringLiteral("original %1 changed").arg(it.key());
                if (!from.contains(it.key()) && !trashed.contains(hash))
                    problems << QStringLiteral("original %1 lost").arg(it.key());
            }
            // A file of the To folder that a copy took the place of is in the trash, recorded
            // as coming from there.
            QSet<QByteArray> existingHashes;
            if (!m_config.sameFolder) {
                for (auto it = m_master.existing.cbegin(); it != m_master.existing.cend(); ++it) {
                    const QByteArray hash = hashOfBytes(it.value());
                    existingHashes.insert(hash);
                    if (to.value(it.key()) != hash && !trashed.contains(hash))
                        problems << QStringLiteral("pre-existing %1 lost").arg(it.key());
                }
            }
            for (auto it = trash.cbegin(); it != trash.cend(); ++it) {
                const QString original = m_master.originalByHash.value(it.value());
                if (original.isEmpty() && existingHashes.contains(it.value()) && !m_config.prevent) {
                    const QByteArray info = readFile(m_dir.path() + QStringLiteral("/data/Trash/info/") + it.key()
                                                     + QStringLiteral(".trashinfo"));
                    if (!info.contains("Path=" + QFile::encodeName(m_to + u'/').toPercentEncoding("/")))
                        problems << QStringLiteral("replaced %1 cannot be restored: record %2")
                                        .arg(it.key(), QString::fromUtf8(info));
                    continue;
                }
                if (original.isEmpty()) {
                    problems << QStringLiteral("%1 in the trash is no original").arg(it.key());
                    continue;
                }
                const QString newName = reference.newNameByHash.value(it.value());
                if (newName.isEmpty() || to.value(newName) != it.value())
                    problems << QStringLiteral("%1 trashed without its complete copy").arg(original);
                const QByteArray info = readFile(m_dir.path() + QStringLiteral("/data/Trash/info/") + it.key()
                                                 + QStringLiteral(".trashinfo"));
                const QByteArray expected = "Path=" + QFile::encodeName(m_from + u'/' + original).toPercentEncoding("/");
                if (!info.split('\n').contains(expected))
                    problems << QStringLiteral("%1 cannot be restored: record %2").arg(original, QString::fromUtf8(info));
            }
            for (auto it = to.cbegin(); it != to.cend(); ++it) {
                const QString &name = it.key();
                if (platform::isTemporaryName(name.toStdString())) {
                    ++leftovers;
                    continue;
                }
                if (m_config.sameFolder && m_master.originals.contains(name))
                    continue;
                if (!m_config.sameFolder && m_master.existing.contains(name)) {
                    const bool unchanged = it.value() == hashOfBytes(m_master.existing[name]);
                    const bool replacedAsAsked = !m_config.prevent && it.value() == reference.finalExisting.value(name);
                    if (!unchanged && !replacedAsAsked)
                        problems << QStringLiteral("pre-existing %1 changed").arg(name);
                    continue;
                }
                if (!reference.newFiles.contains(name))
                    problems << QStringLiteral("unexpected %1 in the To folder").arg(name);
                else if (reference.newFiles[name] != it.value())
                    problems << QStringLiteral("%1 is not a complete copy of its source").arg(name);
            }
        }

        const auto registry = platform::makeUserRegistry(QFile::encodeName(m_store).toStdString());
        SettingsStore store(*registry);
        for (const QString &name : SettingNames) {
            const QString value = store.readSetting(Section, name, QStringLiteral("<missing>"));
            QStringList allowed{oldValue(name)};
            if (m_config.settingsOnly)
                allowed << NewValueStart + name;
            else if (name == QLatin1String("LastFromFolder"))
                allowed << m_from + u'/';
            else if (name == QLatin1String("LastToFolder"))
                allowed << m_to + u'/';
            if (!allowed.contains(value))
                problems << QStringLiteral("setting %1 reads %2").arg(name, value.left(80));
        }
        return problems;
    }

    QString to() const { return m_to; }

private:
    const Config &m_config;
    const Master &m_master;
    QTemporaryDir m_dir;
    QString m_from, m_to, m_store;
};

// Runs job(0) to job(count - 1) on a few threads at once.
void inParallel(int count, const std::function<void(int)> &job)
{
    const int workers = std::max(2, std::min(8, QThread::idealThreadCount()));
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < std::min(workers, count); ++w)
        threads.emplace_back([&] {
            for (int i; (i = next++) < count;)
                job(i);
        });
    for (std::thread &thread : threads)
        thread.join();
}

// A run with its journal, and its undo, in folders of their own.
class UndoRound {
public:
    // memoryFrom: the originals lie on a memory file system of their own, which keeps no
    // trash, so they go to the trash (and come back) by a whole copy.
    UndoRound(const Master &master, bool sameFolder, bool deleteAfter, bool namedTemporaries = false,
              bool overwrite = false, bool memoryFrom = false)
        : m_master(master), m_sameFolder(sameFolder), m_delete(deleteAfter), m_namedTemporaries(namedTemporaries),
          m_overwrite(overwrite), m_memoryFrom(memoryFrom)
    {
    }
    ~UndoRound()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_from).constData(), MNT_DETACH);
    }
    UndoRound(const UndoRound &) = delete;
    UndoRound &operator=(const UndoRound &) = delete;

    // Whether a memory file system can be mounted here.
    static bool memoryFileSystemMounts()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k") != 0)
            return false;
        ::umount2(path.constData(), MNT_DETACH);
        return true;
    }

    bool prepare()
    {
        if (!m_dir.isValid())
            return false;
        QDir root(m_dir.path());
        for (const char *name : {"from", "to", "data", "store", "state"})
            root.mkpath(QString::fromLatin1(name));
        m_from = m_dir.filePath(QStringLiteral("from"));
        if (m_memoryFrom) {
            if (::mount("tmpfs", QFile::encodeName(m_from).constData(), "tmpfs", 0, "size=256m,mode=0755") != 0)
                return false;
            m_mounted = true;
        }
        m_to = m_sameFolder ? m_from : m_dir.filePath(QStringLiteral("to"));
        for (auto it = m_master.originals.cbegin(); it != m_master.originals.cend(); ++it)
            if (!writeFile(m_from + u'/' + it.key(), it.value()))
                return false;
        if (!m_sameFolder)
            for (auto it = m_master.existing.cbegin(); it != m_master.existing.cend(); ++it)
                if (!writeFile(m_to + u'/' + it.key(), it.value()))
                    return false;
        return true;
    }

    DriverResult run(const KillPlan &plan) const
    {
        QStringList arguments{QStringLiteral("run"), QStringLiteral("--from"), m_from, QStringLiteral("--to"), m_to,
                              QStringLiteral("--store"), m_dir.filePath(QStringLiteral("store")),
                              QStringLiteral("--journal"), m_dir.filePath(QStringLiteral("state"))};
        // With overwriting allowed the files of the To folder that copies take the place of
        // go to the trash first, and the undo puts them back.
        if (!m_overwrite)
            arguments << QStringLiteral("--prevent");
        if (m_delete)
            arguments << QStringLiteral("--delete");
        if (m_namedTemporaries)
            arguments << QStringLiteral("--named-temporaries");
        return runDriver(arguments, m_dir.path(), plan);
    }

    DriverResult undo(const KillPlan &plan) const
    {
        return runDriver({QStringLiteral("undo"), QStringLiteral("--journal"), m_dir.filePath(QStringLiteral("state")),
                          QStringLiteral("--trash"), m_dir.filePath(QStringLiteral("data/Trash"))},
                         m_dir.path(), plan);
    }

    // After a complete undo every folder is as it was before the run: each original once,
    // whole, at its own path; each file the user had in the To folder untouched; no copy,
    // no temporary, nothing left in the trash.
    QStringList check() const
    {
        QStringList problems;
        QMap<QString, QByteArray> expected;
        for (auto it = m_master.originals.cbegin(); it != m_master.originals.cend(); ++it)
            expected.insert(it.key(), Round::hashOfBytes(it.value()));
        QMap<QString, QByteArray> expectedTo;
        for (auto it = m_master.existing.cbegin(); it != m_master.existing.cend(); ++it)
            expectedTo.insert(it.key(), Round::hashOfBytes(it.value()));

        const auto compare = [&](const QString &folder, const QMap<QString, QByteArray> &want) {
            const QMap<QString, QByteArray> have = hashesIn(folder);
            for (auto it = want.cbegin(); it != want.cend(); ++it) {
                if (!have.contains(it.key()))
                    problems << QStringLiteral("%1 is missing").arg(it.key());
                else if (have[it.key()] != it.value())
                    problems << QStringLiteral("%1 is not as it was").arg(it.key());
            }
            for (auto it = have.cbegin(); it != have.cend(); ++it) {
                if (want.contains(it.key()))
                    continue;
                // A copy's temporary is no file of the user's. One a kill left while it was
                // still marked as the copy's own goes with the undo; one caught in the instant
                // after its mark was taken off is left alone, as every run leaves it.
                const bool temporary = it.key().toUtf8().startsWith(TemporaryPrefix);
                const QByteArray path = QFile::encodeName(folder + u'/' + it.key());
                if (!temporary || ::getxattr(path.constData(), "user.quillet.temporary", nullptr, 0) >= 0)
                    problems << QStringLiteral("%1 was left behind").arg(it.key());
            }
        };
        compare(m_from, expected);
        if (!m_sameFolder)
            compare(m_to, expectedTo);
        // A copy's temporary that a kill cut short goes to the trash, as the next run sends it.
        QStringList trashed = folderEntries(m_dir.filePath(QStringLiteral("data/Trash/files")));
        trashed.removeIf([](const QString &name) { return name.toUtf8().startsWith(TemporaryPrefix); });
        if (!trashed.isEmpty())
            problems << QStringLiteral("left in the trash: ") + trashed.mid(0, 5).join(u' ');
        // The trash shows a file by its record: none may be without the other.
        const QString trash = m_dir.filePath(QStringLiteral("data/Trash"));
        const QStringList files = folderEntries(trash + QStringLiteral("/files"));
        QStringList records = folderEntries(trash + QStringLiteral("/info"));
        for (const QString &name : files)
            if (name != QLatin1String("<unreadable>") && !records.removeOne(name + QStringLiteral(".trashinfo")))
                problems << QStringLiteral("%1 in the trash has no record").arg(name);
        records.removeAll(QStringLiteral("<unreadable>"));
        if (!records.isEmpty())
            problems << QStringLiteral("records without their file in the trash: ") + records.mid(0, 5).join(u' ');
        return problems;
    }

private:
    const Master &m_master;
    bool m_sameFolder;
    bool m_delete;
    bool m_namedTemporaries;
    bool m_overwrite;
    bool m_memoryFrom;
    bool m_mounted = false;
    QTemporaryDir m_dir;
    QString m_from, m_to;
};

std::uint32_t killSeed()
{
    bool seeded = false;
    const std::uint32_t seed = qEnvironmentVariableIntValue("QUILLET_KILL_SEED", &seeded);
    const std::uint32_t usedSeed = seeded ? seed : std::random_device{}();
    qInfo("kill schedule seeded with %u (QUILLET_KILL_SEED)", usedSeed);
    return usedSeed;
}

// Kills spread over the steps a reference announced: half held exactly at a step, half a
// little after one, inside the step that follows.
std::vector<KillPlan> killsOver(const QList<QByteArray> &referenceLines, int kills, std::mt19937 &random)
{
    std::vector<KillPlan> plans;
    const qsizetype steps = referenceLines.size() - 2; // not "ready" and "finished"
    if (steps <= 0)
        return plans;
    for (int k = 0; k < kills; ++k) {
        KillPlan plan;
        plan.kill = true;
        const qsizetype at = 1 + std::min<qsizetype>(steps - 1, qsizetype((k + double(random() % 1000) / 1000.0) * double(steps) / kills));
        plan.afterLine = referenceLines.value(at);
        plan.hold = k % 2 == 0;
        plan.delayMicroseconds = plan.hold ? 0 : long(random() % 300);
        plans.push_back(plan);
    }
    return plans;
}

QString killFailure(const KillPlan &kill, const QString &problem)
{
    return QStringLiteral("kill after \"%1\" (+%2 us): %3")
        .arg(QString::fromUtf8(kill.afterLine))
        .arg(kill.delayMicroseconds)
        .arg(problem);
}

const std::vector<Config> KillConfigs = {
    {"separate/keep/prevent", false, false, false, true, false, 28},
    {"separate/delete/prevent", false, false, true, true, false, 36},
    {"separate/keep/overwrite", false, false, false, false, false, 28},
    {"separate/delete/overwrite", false, false, true, false, false, 36},
    {"separate/delete/overwrite/named temporaries", false, false, true, false, true, 28},
    {"same folder/keep/prevent", false, true, false, true, false, 20},
    {"same folder/delete/prevent", false, true, true, true, false, 28},
    {"same folder/delete/overwrite", false, true, true, false, false, 28},
    {"settings writes", true, false, false, false, false, 40},
};


// Where the kill of one round falls, in which configuration.
struct Job {
    int config;
    KillPlan plan;
};

// What the kills met: how many fell in each phase of a run, how many rounds left a marked
// temporary that the next run took away, and how many unmarked ones were left alone.
struct KillTally {
    QMap<Phase, int> phases;
    int cleanedUp = 0;
    int unmarkedLeftAlone = 0;
    int severalInFlight = 0; // kills while two or more copies made ahead were not yet published
};

// Copies the workers had begun to make ahead that the run had not published when it died.
int copiesInFlight(const DriverResult &result)
{
    if (!result.killed)
        return 0;
    int begun = 0;
    int published = 0;
    for (const QByteArray &line : result.lines) {
        begun += line.startsWith("prepare-begin") ? 1 : 0;
        published += line.startsWith("copy-end") ? 1 : 0;
    }
    return begun - published;
}

// One uninterrupted run per configuration: what a complete run leaves, how long it takes
// and which steps it announces.
std::vector<Reference> referenceRuns(const std::vector<Config> &configs, const Master &master, QStringList &failures)
{
    std::mutex lock;
    std::vector<Reference> references(configs.size());
    inParallel(int(configs.size()), [&](int c) {
        Round round(configs[std::size_t(c)], master);
        QString problem;
        if (!round.prepare(problem)) {
            std::lock_guard guard(lock);
            failures << QStringLiteral("%1: %2").arg(QLatin1String(configs[std::size_t(c)].name), problem);
            return;
        }
        const DriverResult result = round.run({});
        Reference reference = round.reference(result);
        int leftovers = 0;
        QStringList problems = round.check(reference, leftovers);
        const QByteArray last = result.lines.value(result.lines.size() - 1);
        if (!result.exitedCleanly || !last.startsWith("finished") || last.contains("Possible Error"))
            problems << QStringLiteral("uninterrupted run ended with ") + QString::fromUtf8(last);
        if (leftovers != 0)
            problems << QStringLiteral("uninterrupted run left %1 temporaries").arg(leftovers);
        std::lock_guard guard(lock);
        for (const QString &problem : problems)
            failures << QStringLiteral("%1/reference: %2").arg(QLatin1String(configs[std::size_t(c)].name), problem);
        references[std::size_t(c)] = std::move(reference);
    });
    return references;
}

// Where each configuration's runs are killed, drawn from its reference run's steps.
std::vector<Job> plannedKills(const std::vector<Config> &configs, const std::vector<Reference> &references,
                              std::uint32_t seed)
{
    std::vector<Job> jobs;
    std::mt19937 random(seed);
    for (std::size_t c = 0; c < configs.size(); ++c) {
        const Config &config = configs[c];
        const Reference &reference = references[c];
        QList<QByteArray> copyBegins, copyEnds, bigCopyChunks, prepareChunks, trashBegins, settingBegins;
        for (const QByteArray &line : reference.lines) {
            if (line.startsWith("copy-begin"))
                copyBegins << line;
            else if (line.startsWith("copy-end"))
                copyEnds << line;
            else if (line.startsWith("copy-chunk"))
                bigCopyChunks << line;
            else if (line.startsWith("prepare-chunk"))
                prepareChunks << line;
            else if (line.startsWith("trash-begin"))
                trashBegins << line;
            else if (line.startsWith("setting-begin"))
                settingBegins << line;
        }
        const auto pick = [&](const QList<QByteArray> &lines) {
            return lines.isEmpty() ? QByteArray() : lines[qsizetype(random() % std::uint32_t(lines.size()))];
        };
        // A little short of the whole run: the last moments only see the process end.
        const long duration = std::max<long>(500, long(reference.duration.count()) * 9 / 10);
        for (int k = 0; k < config.kills; ++k) {
            KillPlan plan;
            plan.kill = true;
            // A quarter of the kills at delays spread evenly over a whole run, a quarter
            // spread evenly over its steps (a little after the step was announced, which
            // does not depend on how fast this machine is), the rest aimed at one kind of
            // step.
            if (config.settingsOnly && k % 2 == 1) {
                plan.afterLine = pick(settingBegins);
                plan.delayMicroseconds = long(random() % 700);
            } else if (config.settingsOnly || k % 4 == 0) {
                const int slot = config.settingsOnly ? k / 2 : k / 4;
                const int slotCount = config.settingsOnly ? (config.kills + 1) / 2 : (config.kills + 3) / 4;
                plan.delayMicroseconds = long(double(duration) * (slot + double(random() % 1000) / 1000.0) / slotCount);
            } else if (k % 4 == 2) {
                const int slot = k / 4;
                const int slotCount = (config.kills + 1) / 4;
                const double at = (slot + double(random() % 1000) / 1000.0) / slotCount;
                // The first and last lines ("ready", "finished") are no step of the run.
                const qsizetype steps = reference.lines.size() - 2;
                plan.afterLine = reference.lines.value(1 + std::min<qsizetype>(steps - 1, qsizetype(at * double(steps))));
                plan.delayMicroseconds = long(random() % 200);
            } else {
                switch ((k / 2) % 4) {
                case 0:
                    plan.afterLine = pick(config.deleteAfter ? copyEnds : copyBegins);
                    plan.hold = config.deleteAfter;
                    plan.delayMicroseconds = long(random() % 400);
                    break;
                case 1:
                    // In the middle of a big file made ahead, half of them with that worker
                    // held there while the others fill up the files ahead of the run.
                    if (!prepareChunks.isEmpty()) {
                        plan.afterLine = pick(prepareChunks);
                        plan.hold = (k / 8) % 2 == 0;
                        plan.delayMicroseconds = plan.hold ? long(random() % 20000) : long(random() % 3000);
                        break;
                    }
                    plan.afterLine = pick(bigCopyChunks.isEmpty() ? copyBegins : bigCopyChunks);
                    plan.delayMicroseconds = long(random() % 3000);
                    break;
                case 2:
                    plan.afterLine = pick(trashBegins.isEmpty() ? copyBegins : trashBegins);
                    plan.delayMicroseconds = long(random() % 300);
                    break;
                case 3:
                    plan.afterLine = pick(settingBegins);
                    plan.delayMicroseconds = long(random() % 700);
                    break;
                }
            }
            jobs.push_back({int(c), plan});
        }
    }

    return jobs;
}

// Runs each planned kill in a round of its own and checks what it left, then what the
// next run makes of it.
KillTally killRuns(const std::vector<Config> &configs, const Master &master, const std::vector<Reference> &references,
                   const std::vector<Job> &jobs, QStringList &failures)
{
    std::mutex lock;
    KillTally tally;
    inParallel(int(jobs.size()), [&](int j) {
        const Job &job = jobs[std::size_t(j)];
        const Config &config = configs[std::size_t(job.config)];
        Round round(config, master);
        QString problem;
        if (!round.prepare(problem)) {
            std::lock_guard guard(lock);
            failures << QStringLiteral("%1: %2").arg(QLatin1String(config.name), problem);
            return;
        }
        const DriverResult result = round.run(job.plan);
        const Phase phase = phaseOf(result, config.deleteAfter);
        int leftovers = 0;
        QStringList problems = round.check(references[std::size_t(job.config)], leftovers);

        // A named temporary that a kill left behind is hidden, and the next run sends it to
        // the trash when it carries the copy's mark. A kill in the moment between creating
        // a named temporary and marking it (or after unmarking it, just before it takes its
        // name) leaves one without: that is left alone like any file of the user's.
        bool cleaned = false;
        int leftAlone = 0;
        if (leftovers > 0) {
            const DriverResult next = round.run({}, /*forCleanUp=*/true);
            const QStringList after = QDir(round.to()).entryList({QString::fromLatin1(TemporaryPrefix) + u'*'},
                                                                 QDir::Files | QDir::Hidden | QDir::System);
            for (const QString &name : after) {
                if (carriesTemporaryMark(round.to() + u'/' + name))
                    problems << QStringLiteral("the next run left %1").arg(name);
                else
                    ++leftAlone;
            }
            cleaned = leftAlone < leftovers;
        }

        std::lock_guard guard(lock);
        ++tally.phases[phase];
        tally.severalInFlight += copiesInFlight(result) >= 2 ? 1 : 0;
        tally.cleanedUp += cleaned ? 1 : 0;
        tally.unmarkedLeftAlone += leftAlone;
        for (const QString &problem : problems)
            failures << QStringLiteral("%1/kill %2 (%3 after \"%4\", %5): %6")
                            .arg(QLatin1String(config.name))
                            .arg(j)
                            .arg(job.plan.delayMicroseconds)
                            .arg(QString::fromUtf8(job.plan.afterLine), QLatin1String(phaseName(phase)), problem);
    });

    return tally;
}

} // namespace

class tst_KillRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunsLoseNothing();
    void killedRunsUndoneLoseNothing_data();
    void killedRunsUndoneLoseNothing();
    void killedUndoDoneAgainLosesNothing_data();
    void killedUndoDoneAgainLosesNothing();

private:
    Master m_master;
};

void tst_KillRun::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QFile::exists(QStringLiteral(KILL_DRIVER)));

    // A few hundred files of mixed types and sizes; every 40th is several MiB so that its
    // copy takes long enough to be killed in the middle.
    const char *extensions[] = {".jpg", ".JPG", ".png", ".txt", ".mov", ""};
    std::mt19937 sizes(20240601);
    for (int i = 0; i < 240; ++i) {
        const QString name = QStringLiteral("IMG_%1%2").arg(i, 4, 10, QLatin1Char('0')).arg(QLatin1String(extensions[i % 6]));
        const qsizetype size = i % 40 == 17 ? qsizetype(2 + i % 3) * 1024 * 1024 + i : qsizetype(sizes() % 48000);
        m_master.originals.insert(name, contentFor(i, size));
    }
    // New names the runs will reach, and one they never will.
    for (const char *name : {"Trip 001.jpg", "Trip 002.jpg", "Trip 018.jpg", "Trip 100.txt", "Trip 101.jpg",
                             "Trip 999.jpg"})
        m_master.existing.insert(QString::fromLatin1(name), QByteArray("the user's own ") + name);
    for (auto it = m_master.originals.cbegin(); it != m_master.originals.cend(); ++it)
        m_master.originalByHash.insert(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha1).toHex(), it.key());
    QCOMPARE(m_master.originalByHash.size(), 240);
}

void tst_KillRun::killedRunsLoseNothing()
{
    const std::uint32_t usedSeed = killSeed();
    QStringList failures;

    const std::vector<Reference> references = referenceRuns(KillConfigs, m_master, failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));

    const std::vector<Job> jobs = plannedKills(KillConfigs, references, usedSeed);
    const KillTally tally = killRuns(KillConfigs, m_master, references, jobs, failures);
    const QMap<Phase, int> &phases = tally.phases;

    int killPoints = 0;
    for (auto it = phases.cbegin(); it != phases.cend(); ++it) {
        qInfo("%4d kills %s", it.value(), phaseName(it.key()));
        if (it.key() != Phase::NotKilled)
            killPoints += it.value();
    }
    qInfo("%d kill points survived with nothing lost; %d rounds left a hidden temporary that the next run trashed,"
          " %d unmarked ones were left alone",
          failures.isEmpty() ? killPoints : 0, tally.cleanedUp, tally.unmarkedLeftAlone);

    qInfo("%d kills landed while two or more copies made ahead were not yet published", tally.severalInFlight);

    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 40).join(u'\n')));
    QVERIFY2(tally.severalInFlight > 0, "no kill landed while copies made ahead were in flight");
    QVERIFY2(killPoints >= 200, qPrintable(QString::number(killPoints)));
    for (const Phase phase : {Phase::DuringCopy, Phase::BetweenCopyAndTrash, Phase::DuringTrashMove,
                              Phase::DuringSettingsWrite})
        QVERIFY2(phases.value(phase) > 0, phaseName(phase));
}

void tst_KillRun::killedRunsUndoneLoseNothing_data()
{
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<bool>("namedTemporaries");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("memoryFrom");
    QTest::newRow("separate/delete") << false << true << false << false << false;
    QTest::newRow("separate/keep") << false << false << false << false << false;
    QTest::newRow("same folder/delete") << true << true << false << false << false;
    QTest::newRow("separate/delete/named temporaries") << false << true << true << false << false;
    QTest::newRow("separate/delete/overwrite") << false << true << false << true << false;
    QTest::newRow("separate/delete/originals trashed by copy") << false << true << false << false << true;
}

// The steps an undo left, as the driver names them, for a failure to show.
static QString whatWasNotDone(const QList<QByteArray> &lines)
{
    QStringList left;
    for (const QByteArray &line : lines) {
        if (line.startsWith("not done ") || line.startsWith("refused "))
            left << QString::fromUtf8(line);
    }
    return left.join(QStringLiteral(" | "));
}

void tst_KillRun::killedRunsUndoneLoseNothing()
{
    QFETCH(bool, sameFolder);
    QFETCH(bool, deleteAfter);
    QFETCH(bool, namedTemporaries);
    QFETCH(bool, overwrite);
    QFETCH(bool, memoryFrom);
    if (memoryFrom && !UndoRound::memoryFileSystemMounts())
        QSKIP("a memory file system cannot be mounted here");
    std::mt19937 random(killSeed());

    UndoRound reference(m_master, sameFolder, deleteAfter, namedTemporaries, overwrite, memoryFrom);
    QVERIFY(reference.prepare());
    const DriverResult whole = reference.run({});
    QVERIFY(whole.exitedCleanly);
    QVERIFY(reference.undo({}).lines.contains("finished undone"));
    const QStringList referenceProblems = reference.check();
    QVERIFY2(referenceProblems.isEmpty(), qPrintable(referenceProblems.join(u'\n')));

    const std::vector<KillPlan> kills = killsOver(whole.lines, 36, random);
    std::mutex lock;
    QStringList failures;
    int killed = 0;
    inParallel(int(kills.size()), [&](int k) {
        UndoRound round(m_master, sameFolder, deleteAfter, namedTemporaries, overwrite, memoryFrom);
        QStringList problems;
        if (!round.prepare()) {
            problems << QStringLiteral("cannot prepare");
        } else {
            const DriverResult run = round.run(kills[std::size_t(k)]);
            const DriverResult undo = round.undo({});
            if (!undo.lines.contains("finished undone"))
                problems << QStringLiteral("the undo ended with ") + QString::fromUtf8(undo.lines.value(undo.lines.size() - 1))
                                + QStringLiteral(": ") + whatWasNotDone(undo.lines);
            problems << round.check();
            std::lock_guard guard(lock);
            killed += run.killed ? 1 : 0;
        }
        std::lock_guard guard(lock);
        for (const QString &problem : problems)
            failures << killFailure(kills[std::size_t(k)], problem);
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 30).join(u'\n')));
    QVERIFY2(killed >= int(kills.size()) / 2, qPrintable(QString::number(killed)));
}

void tst_KillRun::killedUndoDoneAgainLosesNothing_data()
{
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("memoryFrom");
    QTest::newRow("separate") << false << false << false;
    QTest::newRow("same folder") << true << false << false;
    QTest::newRow("separate/overwrite") << false << true << false;
    QTest::newRow("separate/originals trashed by copy") << false << false << true;
}

void tst_KillRun::killedUndoDoneAgainLosesNothing()
{
    QFETCH(bool, sameFolder);
    QFETCH(bool, overwrite);
    QFETCH(bool, memoryFrom);
    if (memoryFrom && !UndoRound::memoryFileSystemMounts())
        QSKIP("a memory file system cannot be mounted here");
    std::mt19937 random(killSeed());

    UndoRound reference(m_master, sameFolder, true, false, overwrite, memoryFrom);
    QVERIFY(reference.prepare());
    QVERIFY(reference.run({}).exitedCleanly);
    const DriverResult whole = reference.undo({});
    QVERIFY(whole.lines.contains("finished undone"));

    const std::vector<KillPlan> kills = killsOver(whole.lines, 36, random);
    std::mutex lock;
    QStringList failures;
    int killedMidway = 0;
    inParallel(int(kills.size()), [&](int k) {
        UndoRound round(m_master, sameFolder, true, false, overwrite, memoryFrom);
        QStringList problems;
        bool midway = false;
        if (!round.prepare() || !round.run({}).exitedCleanly) {
            problems << QStringLiteral("cannot prepare");
        } else {
            const DriverResult first = round.undo(kills[std::size_t(k)]);
            midway = first.killed && first.lines.contains("undo-step 1");
            const DriverResult again = round.undo({});
            if (!again.lines.contains("finished undone"))
                problems << QStringLiteral("the second undo ended with ")
                                + QString::fromUtf8(again.lines.value(again.lines.size() - 1));
            problems << round.check();
        }
        std::lock_guard guard(lock);
        killedMidway += midway ? 1 : 0;
        for (const QString &problem : problems)
            failures << killFailure(kills[std::size_t(k)], problem);
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 30).join(u'\n')));
    QVERIFY2(killedMidway >= int(kills.size()) / 2, qPrintable(QString::number(killedMidway)));
}

QTEST_GUILESS_MAIN(tst_KillRun)
#include "tst_killrun.moc"
