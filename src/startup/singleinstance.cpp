#include "singleinstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

SingleInstanceLock::SingleInstanceLock(const QString &lockFilePath) : m_lock(std::make_unique<QLockFile>(lockFilePath))
{
    // A running copy holds its lock for as long as it runs, so age never makes a lock
    // stale; only a holder that is gone does (QLockFile checks the recorded process).
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::claim()
{
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError)
        return true;

    // A copy that died while writing its lock leaves a file with no readable owner, and
    // one from before a host-name change names another machine; QLockFile keeps both.
    // Removal succeeds only when no living process has the file locked.
    if (m_lock->removeStaleLockFile() && m_lock->tryLock(0))
        return true;
    return false;
}

QString SingleInstanceLock::defaultLockFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("quillet.lock"));
}
