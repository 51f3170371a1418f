#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The per-user lock that lets only one copy of the program run. The copy that holds it
// keeps it until it ends; a copy that crashed or was killed leaves a lock file that the
// next start recognises as stale and takes over.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString &lockFilePath = defaultLockFilePath());
    ~SingleInstanceLock();

    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // True when this copy may run: it holds the lock now, or the lock could not be made
    // at all (no runtime folder), in which case starting is better than refusing.
    // False when another running copy holds it.
    bool claim();

    // quillet.lock in the user's runtime folder.
    static QString defaultLockFilePath();

private:
    std::unique_ptr<QLockFile> m_lock;
};
