#pragma once

#include <QString>

// The program's record of the last run-time error that a handler took over: number 0
// means none is pending. Whoever takes an error over fills it, and clears it when done.
struct PendingError {
    qint32 Number = 0;
    QString Description;

    bool isPending() const { return Number != 0; }
    void raise(qint32 number, const QString &description)
    {
        Number = number;
        Description = description;
    }
    void clear() { *this = PendingError(); }
};

// The one record of the process.
inline PendingError Err;
