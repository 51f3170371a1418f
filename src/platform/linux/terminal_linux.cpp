#include "platform/terminal.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <signal.h>
#include <sys/ioctl.h>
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
}

Interrupt interruptReceived()
{
    switch (lastSignal.load(std::memory_order_relaxed)) {
    case 0:
        return Interrupt::None;
    case SIGTERM:
        return Interrupt::Terminated;
    default:
        return Interrupt::Interrupted;
    }
}

std::optional<std::string> readAnswerLine()
{
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return std::nullopt;
    return std::string(buffer);
}

} // namespace platform
