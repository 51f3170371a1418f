// quillet.com: the program for a console. A command prompt finds quillet.com before
// quillet.exe (PATHEXT lists .COM first), and waits for a console program where it would
// not wait for a window program: it starts quillet.exe beside it with the same command
// line and standard streams, waits for it, and ends with its exit code. The program joins
// this console; Ctrl-C reaches both, and only the program acts on it.
#include <string>

#include <windows.h>

namespace {

BOOL WINAPI leaveToProgram(DWORD) { return TRUE; }

void say(const wchar_t *text)
{
    DWORD written = 0;
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
        ::WriteConsoleW(error, text, DWORD(::lstrlenW(text)), &written, nullptr);
        return;
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    ::WriteFile(error, bytes.data(), DWORD(bytes.size() - 1), &written, nullptr);
}

} // namespace

int wmain()
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
        if (length == 0) {
            say(L"quillet: cannot tell where quillet.com lies\n");
            return 1;
        }
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t dot = program.find_last_of(L'.');
    const std::size_t slash = program.find_last_of(L"\\/");
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        program.resize(dot);
    program += L".exe";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    ::SetConsoleCtrlHandler(leaveToProgram, TRUE);
    if (!::CreateProcessW(program.c_str(), ::GetCommandLineW(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &started)) {
        say((L"quillet: cannot start " + program + L"\n").c_str());
        return 1;
    }
    ::CloseHandle(started.hThread);
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(started.hProcess, &code);
    ::CloseHandle(started.hProcess);
    return int(code);
}
