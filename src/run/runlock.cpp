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

namespace {

const QString NotStarted = QStringLiteral("Not started");

QString busyFor(const QString &refused)
{
    return refused + QStringLiteral(": another run is in progress. Try again once it has ended.");
}

} // namespace

QString RunLock::busyText() { return busyFor(NotStarted); }

QString RunLock::unavailableText() const
{
    return m_state == State::Unavailable ? refusalText(NotStarted) : QString();
}

QString RunLock::refusalText() const { return refusalText(NotStarted); }

QString RunLock::refusalText(const QString &refused) const
{
    switch (m_state) {
    case State::Held: return QString();
    case State::Busy: return busyFor(refused);
    case State::Unavailable: break;
    }
    // Without the lock a second run could write the same journal, and an undo would take back
    // parts of both, or read a journal while a run writes it.
    return refused + QStringLiteral(": the lock that lets one run at a time cannot be held: %1.").arg(m_why);
}
