#include "platform/windows/console_windows.h"

#include <cstdio>
#include <cstdlib>

#include <io.h>
#include <windows.h>

namespace platform::windows {

namespace {

UINT startingOutputCodePage = 0;
UINT startingInputCodePage = 0;

bool leadsSomewhere(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetConsoleMode(handle, &mode);
}

// The C library's stream and the system's standard handle both lead to the console.
void giveToConsole(DWORD which, std::FILE *stream, const wchar_t *device)
{
    const bool cLibraryHasIt = _get_osfhandle(_fileno(stream)) >= 0;
    if (leadsSomewhere(::GetStdHandle(which)) && cLibraryHasIt)
        return;
    const bool input = which == STD_INPUT_HANDLE;
    const HANDLE handle = ::CreateFileW(device, GENERIC_READ | GENERIC_WRITE, input ? FILE_SHARE_READ : FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    ::SetStdHandle(which, handle);
    if (!cLibraryHasIt) {
        if (_wfreopen(device, input ? L"r" : L"w", stream))
            std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

void restoreCodePages()
{
    if (startingOutputCodePage != 0)
        ::SetConsoleOutputCP(startingOutputCodePage);
    if (startingInputCodePage != 0)
        ::SetConsoleCP(startingInputCodePage);
}

void allowEscapes(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (leadsSomewhere(handle) && ::GetConsoleMode(handle, &mode))
        ::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace

void useStartingConsole()
{
    if (!::GetConsoleWindow() && !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    giveToConsole(STD_INPUT_HANDLE, stdin, L"CONIN$");
    giveToConsole(STD_OUTPUT_HANDLE, stdout, L"CONOUT$");
    giveToConsole(STD_ERROR_HANDLE, stderr, L"CONOUT$");
    // The program writes its texts as UTF-8; the console shows them so, and gives the
    // starting shell back its own code pages at the end.
    startingOutputCodePage = ::GetConsoleOutputCP();
    startingInputCodePage = ::GetConsoleCP();
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    std::atexit(restoreCodePages);
    allowEscapes(STD_OUTPUT_HANDLE);
    allowEscapes(STD_ERROR_HANDLE);
}

} // namespace platform::windows
