#pragma once

// Real file systems for a test: a mount namespace of the test's own (so nothing outside sees
// its mounts, and they go with it), and disks made in image files and mounted there, through
// the kernel's driver where the machine has one and through a FUSE driver otherwise. Each
// answer that a disk cannot be had says why, for the row to skip with.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Who a test's mount namespace is for: disks in image files take the administrator; memory
// file systems and bind mounts can also be had by any user, inside a user namespace that
// maps the user onto itself.
enum class MountsBy { Administrator, AnyUser };

inline bool writeProcFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// Enters a mount namespace of this process's own, before any thread exists: empty when it
// worked, otherwise why not.
inline QString enterOwnMountNamespace(MountsBy by = MountsBy::Administrator)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
    } else if (by == MountsBy::Administrator) {
        return QStringLiteral("disks can be mounted only as root");
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeProcFile("/proc/self/setgroups", "deny")
               || !writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
               || !writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        return QStringLiteral("no user and mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts cannot be made private: ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// Why this process has no mounts of its own; empty when it has (set by mountsMain).
inline QString &noMounts()
{
    static QString why;
    return why;
}

// The main function of a test that mounts: its own mount namespace is entered first, while
// the process has one thread (unshare refuses a process with more).
template <typename Test>
int mountsMain(int argc, char *argv[], MountsBy by = MountsBy::Administrator)
{
    noMounts() = enterOwnMountNamespace(by);
    QCoreApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// A memory file system at root/tmpfs, and the folder root/home/bound seen again through a
// bind mount at root/bind (so that a file there lies on the home's file system but not on
// its mount): empty when both are mounted, else why not.
inline QString mountMemoryAndBoundHome(const QByteArray &root)
{
    if (::mount("quillet-test", (root + "/tmpfs").constData(), "tmpfs", 0, "mode=0755") != 0)
        return QStringLiteral("tmpfs cannot be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
    if (::mount((root + "/home/bound").constData(), (root + "/bind").constData(), nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("no bind mount: ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// A tool by name in the places Debian puts it; empty when it is not installed.
inline QString findTool(const QString &name)
{
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Runs a tool to its end; false with why (its own words) when it could not.
inline bool runTool(const QString &tool, const QStringList &arguments, QString &why)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = QFileInfo(tool).fileName() + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// Whether the running kernel has a driver for the file system type loaded (one that would
// be loaded at the first mount is not counted: the FUSE driver is taken then).
inline bool kernelHas(const QByteArray &type)
{
    QFile list(QStringLiteral("/proc/filesystems"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : list.readAll().split('\n'))
        if (line.split('\t').last().trimmed() == type)
            return true;
    return false;
}

inline bool fuseAvailable(QString &why)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = QStringLiteral("/dev/fuse cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// The disks a test can ask for, by kind: "ext4", "ext4 casefold" (its folder "cf" folds case),
// "btrfs", "xfs", "tmpfs", "exfat", "ntfs", "ntfs windows names", "fat", and "bindfs" (a FUSE
// view of the folder source, as a network folder is one). Mounted at at, an empty folder;
// image is where the disk's image goes. driver receives "kernel" or "fuse", or "fusefatfs" for
// the FUSE driver of FAT that Debian 13 ships as fusefat (another program than Debian 12's,
// built on the FatFs library, which keeps less of a file). With again, the image made before
// is mounted as it is, as a card is put back in.
inline bool mountDisk(const QByteArray &kind, const QByteArray &image, const QByteArray &at, const QByteArray &source,
                      QString &driver, QString &why, bool again = false)
{
    driver = QStringLiteral("kernel");
    const QString imagePath = QFile::decodeName(image);
    const QString atPath = QFile::decodeName(at);
    const auto needs = [&](const QString &tool, const char *package, QString &found) {
        found = findTool(tool);
        if (found.isEmpty())
            why = tool + QStringLiteral(" is not installed (package ") + QLatin1String(package) + u')';
        return !found.isEmpty();
    };
    const auto makeImage = [&](qint64 megabytes) {
        if (again)
            return true;
        QFile file(imagePath);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(megabytes * 1024 * 1024)) {
            why = QStringLiteral("no room for a file-system image");
            return false;
        }
        return true;
    };
    QString mount;
    if (!needs(QStringLiteral("mount"), "mount", mount))
        return false;
    const auto loopMount = [&](const QStringList &options) {
        if (!runTool(mount, options + QStringList{imagePath, atPath}, why)) {
            why = QStringLiteral("a loop device cannot be mounted here: ") + why;
            return false;
        }
        return true;
    };

    if (kind == "tmpfs") {
        if (::mount("quillet-test", at.constData(), "tmpfs", 0, "mode=0755") != 0) {
            why = QStringLiteral("tmpfs cannot be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    }
    if (kind == "ext4" || kind == "ext4 casefold" || kind == "btrfs" || kind == "xfs") {
        const bool casefold = kind == "ext4 casefold";
        if (casefold && ::access("/sys/fs/ext4/features/casefold", F_OK) != 0) {
            why = QStringLiteral("this kernel's ext4 folds no case (no /sys/fs/ext4/features/casefold)");
            return false;
        }
        const QString type = casefold ? QStringLiteral("ext4") : QString::fromLatin1(kind);
        const char *package = type == QLatin1String("ext4") ? "e2fsprogs" : type == QLatin1String("btrfs") ? "btrfs-progs" : "xfsprogs";
        QString mkfs;
        if (!needs(QStringLiteral("mkfs.") + type, package, mkfs))
            return false;
        // The smallest each takes, sparse.
        if (!makeImage(type == QLatin1String("xfs") ? 320 : type == QLatin1String("btrfs") ? 128 : 32))
            return false;
        QStringList options;
        if (type == QLatin1String("ext4"))
            options << QStringLiteral("-q") << QStringLiteral("-F");
        else
            options << QStringLiteral("-q") << QStringLiteral("-f");
        if (casefold)
            options << QStringLiteral("-O") << QStringLiteral("casefold");
        if ((!again && !runTool(mkfs, options << imagePath, why))
            || !loopMount({QStringLiteral("-o"), QStringLiteral("loop")}))
            return false;
        if (casefold && !again) {
            QString chattr;
            if (!needs(QStringLiteral("chattr"), "e2fsprogs", chattr))
                return false;
            if (::mkdir((at + "/cf").constData(), 0777) != 0
                || !runTool(chattr, {QStringLiteral("+F"), atPath + QStringLiteral("/cf")}, why))
                return false;
        }
        return ::chmod(at.constData(), 0777) == 0;
    }
    if (kind == "exfat" || kind == "fat") {
        const bool exfat = kind == "exfat";
        QString mkfs;
        if (!needs(exfat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.fat"), exfat ? "exfatprogs" : "dosfstools",
                   mkfs))
            return false;
        if (!makeImage(64) || (!again && !runTool(mkfs, {imagePath}, why)))
            return false;
        // The kernel's drivers give every file the mounting process's umask unless told one:
        // the usual one, whatever the test runs under.
        if (kernelHas(exfat ? "exfat" : "vfat"))
            return loopMount({QStringLiteral("-t"), exfat ? QStringLiteral("exfat") : QStringLiteral("vfat"),
                              QStringLiteral("-o"), QStringLiteral("loop,umask=022")});
        driver = QStringLiteral("fuse");
        if (!fuseAvailable(why))
            return false;
        if (exfat) {
            // The FUSE driver takes a block device: mount sets up the loop device for it.
            QString helper;
            if (!needs(QStringLiteral("mount.exfat-fuse"), "exfat-fuse", helper))
                return false;
            return loopMount(
                {QStringLiteral("-t"), QStringLiteral("exfat-fuse"), QStringLiteral("-o"), QStringLiteral("loop")});
        }
        QString fusefat;
        if (!needs(QStringLiteral("fusefat"), "fusefat", fusefat))
            return false;
        QProcess version;
        version.setProcessChannelMode(QProcess::MergedChannels);
        version.start(fusefat, {QStringLiteral("-V")});
        if (version.waitForFinished(120000) && version.readAll().contains("fusefatfs"))
            driver = QStringLiteral("fusefatfs");
        return runTool(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), imagePath, atPath}, why);
    }
    if (kind == "ntfs" || kind == "ntfs windows names") {
        driver = QStringLiteral("fuse");
        QString mkfs, ntfs3g;
        if (!needs(QStringLiteral("mkfs.ntfs"), "ntfs-3g", mkfs) || !needs(QStringLiteral("ntfs-3g"), "ntfs-3g", ntfs3g)
            || !fuseAvailable(why) || !makeImage(64)
            || (!again
                && !runTool(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-Q"), imagePath}, why)))
            return false;
        QStringList options;
        if (kind == "ntfs windows names")
            options << QStringLiteral("-o") << QStringLiteral("windows_names");
        return runTool(ntfs3g, options << imagePath << atPath, why);
    }
    if (kind == "bindfs") {
        driver = QStringLiteral("fuse");
        QString bindfs;
        if (!needs(QStringLiteral("bindfs"), "bindfs", bindfs) || !fuseAvailable(why))
            return false;
        return runTool(bindfs, {QFile::decodeName(source), atPath}, why);
    }
    why = QStringLiteral("no such disk: ") + QString::fromLatin1(kind);
    return false;
}

// Takes the disk away (a FUSE driver ends with it, a loop device is let go).
inline void unmountDisk(const QByteArray &at) { ::umount2(at.constData(), MNT_DETACH); }
