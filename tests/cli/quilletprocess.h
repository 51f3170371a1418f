#pragma once

// The program started as a user starts it from a shell, in a private world: its own home,
// state, data (trash), config and runtime folders, no display, and a local file-system
// layer for the trash.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/wait.h>
#include <unistd.h>

struct QuilletResult {
    int code = -1;
    QString out;
    QString err; // on a terminal both streams arrive here in out
};

class QuilletWorld {
public:
    QuilletWorld()
    {
        for (const char *name : {"home", "state", "data", "config", "runtime"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    bool isValid() const { return m_root.isValid(); }
    QString path(const char *name) const { return m_root.filePath(QString::fromLatin1(name)); }
    QString journal() const { return path("state") + QStringLiteral("/quillet/last-run"); }
    QString trashFiles() const { return path("data") + QStringLiteral("/Trash/files"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
        for (const QString &name : env.keys()) {
            if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") || name.startsWith(QLatin1String("LC_")))
                env.remove(name);
        }
        for (auto it = m_locale.cbegin(); it != m_locale.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // The locale variables the program starts with, instead of LC_ALL=C.UTF-8; none at all
    // is how minimal systems and containers start it.
    void setLocale(const QMap<QString, QString> &variables) { m_locale = variables; }
    // The folder the program starts in, as a shell's current folder; the test's own when empty.
    void setWorkingFolder(const QString &folder) { m_workingFolder = folder; }

    // Output streams are pipes and stdin is empty: no terminal at all.
    QuilletResult run(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setStandardInputFile(QProcess::nullDevice());
        if (!m_workingFolder.isEmpty())
            process.setWorkingDirectory(m_workingFolder);
        process.start(QStringLiteral(QUILLET_BINARY), arguments);
        QuilletResult result;
        if (!process.waitForFinished(120000))
            return result;
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Never null, so that every text ends with the empty one.
        result.out = QString::fromUtf8(process.readAllStandardOutput()) + QLatin1String("");
        result.err = QString::fromUtf8(process.readAllStandardError()) + QLatin1String("");
        return result;
    }

    // The program with arguments, and an environment, as execve takes them. Made in place and
    // never moved: the pointers point into its own strings.
    struct ExecLine {
        ExecLine(const QList<QByteArray> &arguments, const QProcessEnvironment &environment)
        {
            args.push_back(QUILLET_BINARY);
            for (const QByteArray &argument : arguments)
                args.push_back(argument.toStdString());
            for (const QString &key : environment.keys())
                env.push_back((key + u'=' + environment.value(key)).toStdString());
            for (std::string &arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            for (std::string &entry : env)
                envp.push_back(entry.data());
            envp.push_back(nullptr);
        }
        ExecLine(const ExecLine &) = delete;
        ExecLine &operator=(const ExecLine &) = delete;

        std::vector<std::string> args, env;
        std::vector<char *> argv, envp;
    };

    // With arguments as bytes, valid UTF-8 or not, as a shell passes them; output streams
    // are files (standard output the one at stdoutTo when given, such as /dev/full) and
    // stdin is empty. The output keeps its bytes.
    struct ByteResult {
        int code = -1;
        QByteArray out;
        QByteArray err;
    };
    ByteResult runBytes(const QList<QByteArray> &arguments, const QByteArray &stdoutTo = {}) const
    {
        const ExecLine line(arguments, environment());
        const QByteArray outPath =
            stdoutTo.isEmpty() ? QFile::encodeName(m_root.filePath(QStringLiteral("stdout"))) : stdoutTo;
        const QByteArray errPath = QFile::encodeName(m_root.filePath(QStringLiteral("stderr")));

        ByteResult result;
        const pid_t child = ::fork();
        if (child < 0)
            return result;
        if (child == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
                ::_exit(127);
            ::execve(line.argv[0], line.argv.data(), line.envp.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QFile out(QFile::decodeName(outPath)), err(QFile::decodeName(errPath));
        if (stdoutTo.isEmpty() && out.open(QIODevice::ReadOnly))
            result.out = out.readAll();
        if (err.open(QIODevice::ReadOnly))
            result.err = err.readAll();
        return result;
    }

    // On a pseudo-terminal, typing `answer` once the output shows `trigger` (by default,
    // once the question is asked); with a signal, sending it to the program instead.
    QuilletResult runOnTerminal(const QStringList &arguments, const QByteArray &answer,
                                const QByteArray &trigger = "? [y/N] ", int signal = 0) const
    {
        return talkOnTerminal(arguments, QByteArray(), {{trigger, answer}}, signal);
    }

    // One exchange: once the output shows the trigger (after the previous exchange's), the answer is typed.
    using Exchange = QPair<QByteArray, QByteArray>;

    // On a pseudo-terminal: `typedAhead` typed before the program has shown anything (as the
    // lines pasted after a command wait for it), then each exchange in turn; with a signal,
    // the first trigger sends it instead of the answer.
    QuilletResult talkOnTerminal(const QStringList &arguments, const QByteArray &typedAhead,
                                 const QList<Exchange> &exchanges, int signal = 0) const
    {
        QList<QByteArray> bytes;
        for (const QString &argument : arguments)
            bytes << argument.toUtf8();
        const ExecLine line(bytes, environment());

        QuilletResult result;
        int master = -1;
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        // The typed-ahead input waits on the terminal before the program starts, as it does
        // before a command that a shell reads from a paste.
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return result;
        if (!typedAhead.isEmpty()
            && ::write(master, typedAhead.constData(), std::size_t(typedAhead.size())) != typedAhead.size()) {
            ::close(master);
            ::close(slave);
            return result;
        }
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(master);
            ::close(slave);
            return result;
        }
        if (child == 0) {
            ::close(master);
            if (::login_tty(slave) != 0)
                ::_exit(127);
            ::execve(line.argv[0], line.argv.data(), line.envp.data());
            ::_exit(127);
        }
        ::close(slave);
        QByteArray seen;
        qsizetype next = 0;       // the exchange waited for
        qsizetype searchFrom = 0; // output after the previous answer
        for (;;) {
            pollfd fd{master, POLLIN, 0};
            // Only a guard against a program that hangs; every read normally returns at once.
            if (::poll(&fd, 1, 120000) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break; // EIO: the program has closed the terminal
            seen.append(buffer, got);
            if (next < exchanges.size()) {
                const qsizetype at = seen.indexOf(exchanges[next].first, searchFrom);
                if (at < 0)
                    continue;
                searchFrom = at + exchanges[next].first.size();
                const QByteArray &answer = exchanges[next].second;
                if (signal != 0 && next == 0) {
                    if (::kill(child, signal) != 0)
                        break;
                } else if (::write(master, answer.constData(), std::size_t(answer.size())) != answer.size()) {
                    break;
                }
                ++next;
            }
        }
        ::close(master);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = QString::fromUtf8(seen).remove(u'\r');
        return result;
    }

private:
    QTemporaryDir m_root;
    QMap<QString, QString> m_locale{{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}};
    QString m_workingFolder;
};
