#include "windowannouncer.h"

#include "spokennotice.h"

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include <utility>

WindowAnnouncer::WindowAnnouncer(QWidget *window, QLabel *statusLine, SpokenNotice *notice)
    : m_window(window), m_statusLine(statusLine), m_notice(notice)
{
}

void WindowAnnouncer::tell(QAccessibleEvent &event)
{
    if (m_listener)
        m_listener(event);
    QAccessible::updateAccessibility(&event);
}

void WindowAnnouncer::windowChanged()
{
    QAccessibleEvent reorder(m_window, QAccessible::ObjectReorder);
    tell(reorder);
}

void WindowAnnouncer::showStatus(const QString &text)
{
    const QString before = m_statusLine->text();
    if (before == text)
        return;
    m_statusLine->setText(text);
    // A screen reader speaks a status line that tells of its changes.
    QAccessibleEvent nameChanged(m_statusLine, QAccessible::NameChanged);
    tell(nameChanged);
    QAccessibleTextUpdateEvent textChanged(m_statusLine, 0, before, text);
    tell(textChanged);
}

void WindowAnnouncer::tellWhenActive(const QString &text)
{
    m_pendingNotice = text;
    // A screen reader speaks the window and its focus as the window comes back from a
    // closed box; told earlier, the notice would be cut off.
    if (m_window->isActiveWindow())
        tellPendingNotice();
}

void WindowAnnouncer::tellPendingNotice()
{
    if (!m_pendingNotice || m_closed)
        return;
    m_notice->tell(*std::exchange(m_pendingNotice, std::nullopt));
    // Showing it told the screen readers already; a listener hears of it here.
    if (m_listener) {
        QAccessibleEvent shown(m_notice, QAccessible::ObjectShow);
        m_listener(shown);
    }
}

void WindowAnnouncer::withdrawNotice()
{
    m_notice->withdraw();
    m_pendingNotice.reset();
}
