#pragma once

#include <QString>

// One run at a time per user: the window and the terminal hold this lock, kept in the
// journal's folder, for as long as a run or an undo may change files, and an undo for as long
// as it reads the journal. A second holder is refused while the first lives; a run's dry run,
// which reads no journal and changes nothing, takes none.
class RunLock {
public:
    enum class State {
        Held,
        Busy,        // another run or undo holds it
        Unavailable, // the lock cannot be made or held (no private state folder, a folder or a
                     // link at its name): nothing holds it, and no run may start
    };

    explicit RunLock(const QString &folder);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    State state() const { return m_state; }
    bool busy() const { return m_state == State::Busy; }

    // What a refused second run is told.
    static QString busyText();
    // What a run is told that cannot hold the lock; empty while it is held or busy.
    QString unavailableText() const;
    // The one of the two that applies; empty while the lock is held.
    QString refusalText() const;
    // The same for what is refused, told after refused ("Nothing was undone"): why the lock is
    // not held, and for a busy one what to do; empty while the lock is held.
    QString refusalText(const QString &refused) const;

private:
    State m_state = State::Unavailable;
    int m_fd = -1;
    QString m_why; // what stands in the way, when unavailable
};
