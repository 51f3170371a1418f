// The terminal's answer line on Linux, as the question before a run reads it.

#include "platform/terminal.h"

#include <QTest>

#include <csignal>
#include <cstring>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_Terminal : public QObject {
    Q_OBJECT

private slots:
    void interruptBeforeTheReadEndsIt_data();
    void interruptBeforeTheReadEndsIt();
    void hangUpIgnoredAtStartStaysIgnored();
    void lineTypedIsRead();
};

namespace {

// Runs body in a child whose standard input is a terminal that nobody types on (or that
// holds typed), and answers its exit status, or -1 when it had not ended after five seconds.
template <typename Body> int inChildOnTerminal(const char *typed, Body body)
{
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return -2;
    if (typed && ::write(master, typed, ::strlen(typed)) < 0)
        return -2;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(slave, STDIN_FILENO);
        ::_exit(body());
    }
    ::close(slave);
    int status = 0;
    for (int waited = 0; waited < 500; ++waited) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            ::close(master);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::poll(nullptr, 0, 10);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ::close(master);
    return -1;
}

} // namespace

void tst_Terminal::interruptBeforeTheReadEndsIt_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("received"); // a platform::Interrupt
    QTest::newRow("Ctrl-C") << int(SIGINT) << int(platform::Interrupt::Interrupted);
    QTest::newRow("SIGTERM") << int(SIGTERM) << int(platform::Interrupt::Terminated);
    QTest::newRow("terminal closed") << int(SIGHUP) << int(platform::Interrupt::HungUp);
}

// Ctrl-C pressed as the question appears (or the system ending the program, or the terminal
// going away), before the program has begun to read: the read must not wait for a line, or
// the program hangs with the interrupt already taken; and the request is kept, not fatal.
void tst_Terminal::interruptBeforeTheReadEndsIt()
{
    QFETCH(int, signal);
    QFETCH(int, received);
    const int status = inChildOnTerminal(nullptr, [=] {
        platform::catchInterrupts();
        ::raise(signal);
        const bool noLine = !platform::readAnswerLine();
        return noLine && platform::interruptReceived() == platform::Interrupt(received) ? 0 : 1;
    });
    QCOMPARE(status, 0);
}

// Started under nohup: a hang-up neither ends the program nor stops its run.
void tst_Terminal::hangUpIgnoredAtStartStaysIgnored()
{
    const int status = inChildOnTerminal("yes\n", [] {
        ::signal(SIGHUP, SIG_IGN);
        platform::catchInterrupts();
        ::raise(SIGHUP);
        return platform::interruptReceived() == platform::Interrupt::None ? 0 : 1;
    });
    QCOMPARE(status, 0);
}

void tst_Terminal::lineTypedIsRead()
{
    const int status = inChildOnTerminal("yes\n", [] {
        platform::catchInterrupts();
        const std::optional<std::string> line = platform::readAnswerLine();
        return line && *line == "yes\n" ? 0 : 1;
    });
    QCOMPARE(status, 0);
}

QTEST_GUILESS_MAIN(tst_Terminal)
#include "tst_terminal.moc"
