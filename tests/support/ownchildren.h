#pragma once

#include "support/testfiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

// Children of this test's children, once their parents go, when the test has made itself
// their subreaper: the daemons a session bus of the test's own starts among them.
inline bool adoptOrphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

inline QList<pid_t> ownChildren()
{
    QList<pid_t> children;
    for (const QByteArray &task : folderEntries(QByteArray("/proc/self/task"))) {
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(QString::fromLatin1(task)));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : list.readAll().split(' '))
            if (!pid.trimmed().isEmpty())
                children << pid_t(pid.trimmed().toInt());
    }
    return children;
}

// Ends every child the test has, adopted ones too, and waits for each, so that a home they
// work in can go.
inline void endOwnChildren()
{
    for (QList<pid_t> children = ownChildren(); !children.isEmpty(); children = ownChildren()) {
        for (const pid_t child : children) {
            ::kill(child, SIGTERM);
            ::waitpid(child, nullptr, 0);
        }
    }
}
