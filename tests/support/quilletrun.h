#pragma once

// The program run as a user starts it from a terminal, with no display and no session bus,
// its home and the folders it keeps its state in below a test's own root.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct QuilletRun {
    int code = -1; // -1: it did not end by itself, or crashed
    QString out, err;
    QString shown() const { return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(code).arg(out, err); }
};

// Home, state and config in root/home, the runtime folder root/runtime, the data folder (and so
// the home trash) at dataHome.
inline QProcessEnvironment quilletEnvironment(const QByteArray &root, const QByteArray &dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), QFile::decodeName(root + "/home"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QFile::decodeName(root + "/home/state"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName(dataHome));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QFile::decodeName(root + "/home/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFile::decodeName(root + "/runtime"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// Runs program to its end with nothing on its standard input; a run that has not ended
// within two minutes is left with code -1.
inline QuilletRun runQuillet(const QString &program, const QProcessEnvironment &env, const QStringList &arguments)
{
    QProcess quillet;
    quillet.setProcessEnvironment(env);
    quillet.setStandardInputFile(QProcess::nullDevice());
    quillet.start(program, arguments);
    QuilletRun run;
    if (!quillet.waitForFinished(120000))
        return run;
    run.code = quillet.exitStatus() == QProcess::NormalExit ? quillet.exitCode() : -1;
    run.out = QString::fromUtf8(quillet.readAllStandardOutput());
    run.err = QString::fromUtf8(quillet.readAllStandardError());
    return run;
}
