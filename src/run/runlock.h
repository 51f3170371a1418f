#pragma once

#include <QString>

// One run at a time per user: the window and the terminal hold this lock, kept in the
// journal's folder, for as long as a run or an undo may change files. A second holder is
// refused while the first lives.
class RunLock {
public:
    enum class State {
        Held,
        Busy,        // another run or undo holds it
        Unavailable, // the lock cannot be made (no private state folder): nothing holds it
    };

    explicit RunLock(const QString &folder);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    State state() const { return m_state; }
    bool busy() const { return m_state == State::Busy; }

    // What a refused second run is told.
    static QString busyText();

private:
    State m_state = State::Unavailable;
    int m_fd = -1;
};
