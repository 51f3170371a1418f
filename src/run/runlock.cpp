#include "runlock.h"

#include "platform/restore.h"

#include <QFile>

RunLock::RunLock(const QString &folder)
{
    switch (platform::lockPrivateFile(QFile::encodeName(folder).toStdString(), "run.lock", m_fd)) {
    case platform::LockResult::Held: m_state = State::Held; break;
    case platform::LockResult::Busy: m_state = State::Busy; break;
    case platform::LockResult::Unavailable: m_state = State::Unavailable; break;
    }
}

RunLock::~RunLock() { platform::unlockPrivateFile(m_fd); }

QString RunLock::busyText()
{
    return QStringLiteral("Not started: another run is in progress. Try again once it has ended.");
}
