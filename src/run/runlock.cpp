#include "runlock.h"

#include "platform/restore.h"

#include <QFile>

RunLock::RunLock(const QString &folder)
{
    std::string why;
    switch (platform::lockPrivateFile(QFile::encodeName(folder).toStdString(), "run.lock", m_fd, &why)) {
    case platform::LockResult::Held: m_state = State::Held; break;
    case platform::LockResult::Busy: m_state = State::Busy; break;
    case platform::LockResult::Unavailable: m_state = State::Unavailable; break;
    }
    m_why = QFile::decodeName(QByteArray::fromStdString(why));
}

RunLock::~RunLock() { platform::unlockPrivateFile(m_fd); }

QString RunLock::busyText()
{
    return QStringLiteral("Not started: another run is in progress. Try again once it has ended.");
}

QString RunLock::unavailableText() const
{
    if (m_state != State::Unavailable)
        return QString();
    // Without the lock a second run could write the same journal, and an undo would take back
    // parts of both.
    return QStringLiteral("Not started: the lock that lets one run at a time cannot be held: %1.").arg(m_why);
}

QString RunLock::refusalText() const
{
    return m_state == State::Busy ? busyText() : unavailableText();
}
