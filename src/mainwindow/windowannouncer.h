#pragma once

#include <QString>

#include <functional>
#include <optional>

class QAccessibleEvent;
class QLabel;
class QWidget;
class SpokenNotice;

// What the main window tells screen readers beyond Qt's own account of its widgets: the
// status line's changes, its controls covered by the warning or there again, and a run's
// ending, spoken once the window is active again. A listener hears every event told, which
// Qt drops while no screen reader runs.
class WindowAnnouncer {
public:
    // The window, its status line and its notice outlive this.
    WindowAnnouncer(QWidget *window, QLabel *statusLine, SpokenNotice *notice);

    void setListener(std::function<void(QAccessibleEvent &)> listener) { m_listener = std::move(listener); }
    // The window's controls are there again, or covered.
    void windowChanged();
    // Shows the text on the status line, with the events a screen reader speaks it by.
    void showStatus(const QString &text);
    // Has screen readers speak the text once the window is active (at once when it is).
    void tellWhenActive(const QString &text);
    bool noticePending() const { return m_pendingNotice.has_value(); }
    void tellPendingNotice();
    // Takes the last notice back, told or not.
    void withdrawNotice();
    // The window is closing: a notice still pending is never told.
    void close() { m_closed = true; }

private:
    void tell(QAccessibleEvent &event);

    QWidget *m_window;
    QLabel *m_statusLine;
    SpokenNotice *m_notice;
    std::function<void(QAccessibleEvent &)> m_listener;
    std::optional<QString> m_pendingNotice;
    bool m_closed = false;
};
