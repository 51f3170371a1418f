#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Written by the signal handler, read by whichever thread polls.
std::atomic<int> lastSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void onSignal(int signal) { lastSignal.store(signal, std::memory_order_relaxed); }

int descriptorOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::Input:
        return STDIN_FILENO;
    case StandardStream::Output:
        return STDOUT_FILENO;
    case StandardStream::Error:
        break;
    }
    return STDERR_FILENO;
}

} // namespace

bool isTerminal(StandardStream stream) { return ::isatty(descriptorOf(stream)) == 1; }

std::optional<int> terminalColumns(StandardStream stream)
{
    winsize size{};
    if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return int(size.ws_col);
}

void catchInterrupts()
{
    // No SA_RESTART: a signal during the read of an answer ends the read.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A terminal closed, or an SSH connection dropped, under a run stops it as the system
    // would: between files, with its ending.
    struct sigaction before {};
    if (::sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
}

Interrupt interruptReceived()
{
    switch (lastSignal.load(std::memory_order_relaxed)) {
    case 0:
        return Interrupt::None;
    case SIGTERM:
        return Interrupt::Terminated;
    case SIGHUP:
        return Interrupt::HungUp;
    default:
        return Interrupt::Interrupted;
    }
}

std::optional<std::string> readAnswerLine()
{
    // An interrupt that came after the question was shown and before the read began would be
    // lost to it, and the read would wait for a line that never comes. So the signals are
    // held while the record of one is looked at, and let through only inside the wait for
    // input, which they end.
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    bool ready = false;
    for (;;) {
        if (lastSignal.load(std::memory_order_relaxed) != 0)
            break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int answer = ::ppoll(&input, 1, nullptr, &previous);
        if (answer < 0 && errno == EINTR)
            continue;
        ready = answer > 0;
        break;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!ready)
        return std::nullopt;
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return std::nullopt;
    std::string line(buffer);
    // The rest of a longer line is no answer either, and left in the stream's buffer it would
    // be taken for the next one.
    char rest[256];
    for (std::string tail = line; !tail.empty() && tail.back() != '\n' && std::fgets(rest, sizeof rest, stdin);)
        tail = rest;
    return line;
}

void discardTypedAhead()
{
    if (::isatty(STDIN_FILENO) == 1)
        ::tcflush(STDIN_FILENO, TCIFLUSH);
}

} // namespace platform
