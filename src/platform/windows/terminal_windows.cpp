#include "platform/terminal.h"
#include "platform/windows/terminal_windows.h"

#include <atomic>
#include <iterator>

namespace platform {

namespace {

std::atomic<Interrupt> lastInterrupt{Interrupt::None};

HANDLE handleOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::Input:
        return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output:
        return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error:
        break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

bool isHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

std::string utf8(const wchar_t *text, int length)
{
    if (length <= 0)
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// A line ends in "\n" as on Linux, whatever the console or the file used.
std::string withPlainLineBreak(std::string line)
{
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        line.replace(line.size() - 2, 2, "\n");
    return line;
}

} // namespace

namespace windows {

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        lastInterrupt = Interrupt::Interrupted;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        lastInterrupt = Interrupt::Terminated;
        return TRUE;
    default:
        return FALSE;
    }
}

void forgetInterrupt() { lastInterrupt = Interrupt::None; }

} // namespace windows

bool isTerminal(StandardStream stream)
{
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    return isHandle(handle) && ::GetConsoleMode(handle, &mode) != 0;
}

std::optional<int> terminalColumns(StandardStream stream)
{
    const HANDLE handle = handleOf(stream);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!isHandle(handle) || !::GetConsoleScreenBufferInfo(handle, &info))
        return std::nullopt;
    const int columns = int(info.srWindow.Right) - int(info.srWindow.Left) + 1;
    if (columns <= 0)
        return std::nullopt;
    return columns;
}

void catchInterrupts() { ::SetConsoleCtrlHandler(windows::onConsoleControl, TRUE); }

Interrupt interruptReceived() { return lastInterrupt.load(); }

std::optional<std::string> readAnswerLine()
{
    const HANDLE input = handleOf(StandardStream::Input);
    if (!isHandle(input))
        return std::nullopt;
    DWORD mode = 0;
    if (::GetConsoleMode(input, &mode)) {
        // Ctrl-C during the read ends it with nothing read (and the handler records it).
        wchar_t buffer[256];
        DWORD read = 0;
        if (!::ReadConsoleW(input, buffer, DWORD(std::size(buffer) - 1), &read, nullptr) || read == 0)
            return std::nullopt;
        return withPlainLineBreak(utf8(buffer, int(read)));
    }
    // A file or a pipe: up to the line break, as much as the console's buffer takes.
    std::string line;
    while (line.size() < 255) {
        char byte = 0;
        DWORD read = 0;
        if (!::ReadFile(input, &byte, 1, &read, nullptr) || read == 0)
            break;
        line += byte;
        if (byte == '\n')
            break;
    }
    if (line.empty())
        return std::nullopt;
    return withPlainLineBreak(std::move(line));
}

void discardTypedAhead()
{
    const HANDLE input = handleOf(StandardStream::Input);
    DWORD mode = 0;
    if (isHandle(input) && ::GetConsoleMode(input, &mode))
        ::FlushConsoleInputBuffer(input);
}

} // namespace platform
