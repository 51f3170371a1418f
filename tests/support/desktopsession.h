#pragma once

// What a desktop sees of the trash comes from the desktop library's trash backend, reached
// through a session bus: here one of a test's own, with the test's home, looked at through
// gio as a file manager would.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

class DesktopSession {
public:
    // Why the desktop's trash cannot be asked on this machine at all; empty when it can.
    QString findTools()
    {
        m_gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        m_daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (m_gio.isEmpty() || m_daemon.isEmpty())
            return QStringLiteral("gio (libglib2.0-bin) or dbus-daemon (dbus) is not installed");
        return QString();
    }

    // Starts the bus for a desktop whose home is home and data folder dataHome (without FUSE
    // and without the user's runtime folder, so nothing of the real session is reached);
    // false when it gave no address.
    bool start(const QString &home, const QString &dataHome)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        m_environment.insert(QStringLiteral("GVFS_DISABLE_FUSE"), QStringLiteral("1"));
        m_environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        m_bus.setProcessEnvironment(m_environment);
        m_bus.start(m_daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!m_bus.canReadLine() && m_bus.state() == QProcess::Running && waited.elapsed() < 10000)
            m_bus.waitForReadyRead(100);
        const QString address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
        if (address.isEmpty())
            return false;
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return true;
    }

    // Why gio cannot list the trash through the bus; empty when it can.
    QString reachTrash()
    {
        bool ok = false;
        const QString listing = gio({QStringLiteral("trash"), QStringLiteral("--list")}, &ok);
        return ok ? QString() : QStringLiteral("gio cannot reach the trash backend (package gvfs): ") + listing;
    }

    // gio's output, or its complaint when it printed nothing else.
    QString gio(const QStringList &arguments, bool *ok = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(m_gio, arguments);
        const bool finished = process.waitForFinished(60000);
        if (ok)
            *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        const QByteArray output = process.readAllStandardOutput();
        return QString::fromUtf8(output.isEmpty() ? process.readAllStandardError() : output);
    }

    // The trash daemons leave with their bus, as this process's children by then: end them
    // too, with endOwnChildren().
    void stop()
    {
        if (m_bus.state() == QProcess::Running) {
            m_bus.terminate();
            m_bus.waitForFinished();
        }
    }

    const QProcessEnvironment &environment() const { return m_environment; }

private:
    QProcess m_bus;
    QProcessEnvironment m_environment;
    QString m_gio;
    QString m_daemon;
};
