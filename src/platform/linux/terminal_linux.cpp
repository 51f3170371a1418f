#include "platform/terminal.h"

#include <csignal>
#include <cstdio>

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t lastSignal = 0;

void onSignal(int signal) { lastSignal = signal; }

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
    switch (lastSignal) {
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
