#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>

#ifdef Q_OS_WIN
#include "support/testfiles.h"

#include <QDir>
#include <QFile>

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The run lock in a state folder as another program, or something in the way, leaves it:
// "free", "held" (locked by another process for as long as this object lives), "folder",
// "fifo" or "dangling link" (to dangling, which is never made) at its name, in place of the
// lock file an earlier run left. The state folder is made where it is missing.
#ifdef Q_OS_WIN
// On Windows a lock is held by a handle, not by a process: "held" locks the file through a
// handle of this process's own, which any other handle finds taken; Windows has no fifos.
class RunLockState {
public:
    RunLockState(const QByteArray &stateFolder, const QString &kind, const QByteArray &dangling)
    {
        const QString folder = QFile::decodeName(stateFolder);
        const QString lock = folder + QStringLiteral("/run.lock");
        if (!QDir().mkpath(folder))
            return;
        if (kind != QLatin1String("free") && kind != QLatin1String("held") && QFile::exists(lock) && !QFile::remove(lock))
            return;
        if (kind == QLatin1String("free"))
            m_valid = true;
        else if (kind == QLatin1String("folder"))
            m_valid = QDir().mkdir(lock);
        else if (kind == QLatin1String("dangling link"))
            m_valid = makeSymbolicLink(dangling, QFile::encodeName(lock));
        else if (kind == QLatin1String("held"))
            m_valid = hold(lock);
    }
    ~RunLockState()
    {
        if (m_holder != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_holder);
    }
    RunLockState(const RunLockState &) = delete;
    RunLockState &operator=(const RunLockState &) = delete;

    bool isValid() const { return m_valid; }

private:
    bool hold(const QString &lock)
    {
        m_holder = ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(lock).utf16()),
                                 GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_holder == INVALID_HANDLE_VALUE)
            return false;
        OVERLAPPED whole{};
        return ::LockFileEx(m_holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
    }

    bool m_valid = false;
    HANDLE m_holder = INVALID_HANDLE_VALUE;
};
#else
class RunLockState {
public:
    RunLockState(const QByteArray &stateFolder, const QString &kind, const QByteArray &dangling)
    {
        if (::mkdir(stateFolder.constData(), 0700) != 0 && errno != EEXIST)
            return;
        const QByteArray lock = stateFolder + "/run.lock";
        // A lock file an earlier run left, held by none, makes way for what takes its place.
        if (kind != QLatin1String("free") && kind != QLatin1String("held") && ::unlink(lock.constData()) != 0
            && errno != ENOENT)
            return;
        if (kind == QLatin1String("free"))
            m_valid = true;
        else if (kind == QLatin1String("folder"))
            m_valid = ::mkdir(lock.constData(), 0700) == 0;
        else if (kind == QLatin1String("fifo"))
            m_valid = ::mkfifo(lock.constData(), 0600) == 0;
        else if (kind == QLatin1String("dangling link"))
            m_valid = ::symlink(dangling.constData(), lock.constData()) == 0;
        else if (kind == QLatin1String("held"))
            m_valid = holdElsewhere(lock);
    }
    ~RunLockState()
    {
        if (m_holder <= 0)
            return;
        ::close(m_release);
        ::waitpid(m_holder, nullptr, 0);
    }
    RunLockState(const RunLockState &) = delete;
    RunLockState &operator=(const RunLockState &) = delete;

    bool isValid() const { return m_valid; }

private:
    // A child process locks the file and keeps it locked until its end of a pipe closes.
    // Only calls safe after a fork in a program with threads are made in the child.
    bool holdElsewhere(const QByteArray &lock)
    {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return false;
        }
        const char *path = lock.constData();
        m_holder = ::fork();
        if (m_holder < 0) {
            for (const int fd : {ready[0], ready[1], release[0], release[1]})
                ::close(fd);
            return false;
        }
        if (m_holder == 0) {
            // Its own copy of the release end would keep the pipe open for ever.
            ::close(release[1]);
            ::close(ready[0]);
            const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            (void)!::write(ready[1], &held, 1);
            char byte;
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char held = 0;
        const bool told = ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        return told && held == 1;
    }

    bool m_valid = false;
    pid_t m_holder = -1;
    int m_release = -1;
};
#endif
