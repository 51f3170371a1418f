#include "platform/terminal.h"
#include "platform/windows/terminal_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using platform::Interrupt;
using platform::StandardStream;

// Puts one standard handle in place for the test and the old one back afterwards.
class StandardHandle {
public:
    StandardHandle(DWORD which, HANDLE handle) : m_which(which), m_old(::GetStdHandle(which))
    {
        ::SetStdHandle(which, handle);
    }
    ~StandardHandle() { ::SetStdHandle(m_which, m_old); }
    StandardHandle(const StandardHandle &) = delete;
    StandardHandle &operator=(const StandardHandle &) = delete;

private:
    DWORD m_which;
    HANDLE m_old;
};

// A scratch file that is gone when the test ends.
class ScratchFile {
public:
    explicit ScratchFile(const std::string &content)
    {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        ::GetTempFileNameW(folder, L"qtt", 0, m_path);
        m_handle = ::CreateFileW(m_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        DWORD written = 0;
        ::WriteFile(m_handle, content.data(), DWORD(content.size()), &written, nullptr);
        ::SetFilePointer(m_handle, 0, nullptr, FILE_BEGIN);
    }
    ~ScratchFile() { ::CloseHandle(m_handle); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    HANDLE handle() const { return m_handle; }

private:
    wchar_t m_path[MAX_PATH] = {};
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

struct Pipe {
    Pipe() { ::CreatePipe(&read, &write, nullptr, 0); }
    ~Pipe()
    {
        ::CloseHandle(read);
        ::CloseHandle(write);
    }
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override { platform::windows::forgetInterrupt(); }
    void TearDown() override { platform::windows::forgetInterrupt(); }
};

TEST_F(TerminalTest, AFileIsNoTerminalAndHasNoWidth)
{
    ScratchFile file("");
    ASSERT_NE(file.handle(), INVALID_HANDLE_VALUE);
    const StandardHandle input(STD_INPUT_HANDLE, file.handle());
    const StandardHandle output(STD_OUTPUT_HANDLE, file.handle());
    const StandardHandle error(STD_ERROR_HANDLE, file.handle());
    for (const StandardStream stream : {StandardStream::Input, StandardStream::Output, StandardStream::Error}) {
        EXPECT_FALSE(platform::isTerminal(stream));
        EXPECT_FALSE(platform::terminalColumns(stream).has_value());
    }
}

TEST_F(TerminalTest, APipeOrNoHandleIsNoTerminal)
{
    Pipe pipe;
    ASSERT_NE(pipe.read, nullptr);
    {
        const StandardHandle input(STD_INPUT_HANDLE, pipe.read);
        const StandardHandle error(STD_ERROR_HANDLE, pipe.write);
        EXPECT_FALSE(platform::isTerminal(StandardStream::Input));
        EXPECT_FALSE(platform::isTerminal(StandardStream::Error));
        EXPECT_FALSE(platform::terminalColumns(StandardStream::Error).has_value());
    }
    const StandardHandle none(STD_ERROR_HANDLE, nullptr);
    EXPECT_FALSE(platform::isTerminal(StandardStream::Error));
    EXPECT_FALSE(platform::terminalColumns(StandardStream::Error).has_value());
}

TEST_F(TerminalTest, AnswersAreReadLineByLineFromAFile)
{
    ScratchFile file("yes\r\nno\nlast");
    const StandardHandle input(STD_INPUT_HANDLE, file.handle());
    EXPECT_EQ(platform::readAnswerLine(), std::optional<std::string>("yes\n"));
    EXPECT_EQ(platform::readAnswerLine(), std::optional<std::string>("no\n"));
    EXPECT_EQ(platform::readAnswerLine(), std::optional<std::string>("last"));
    EXPECT_EQ(platform::readAnswerLine(), std::nullopt);
}

TEST_F(TerminalTest, ALongAnswerIsTakenInPieces)
{
    const std::string line(300, 'y');
    ScratchFile file(line + "\n");
    const StandardHandle input(STD_INPUT_HANDLE, file.handle());
    EXPECT_EQ(platform::readAnswerLine(), std::optional<std::string>(std::string(255, 'y')));
    EXPECT_EQ(platform::readAnswerLine(), std::optional<std::string>(std::string(45, 'y') + "\n"));
    EXPECT_EQ(platform::readAnswerLine(), std::nullopt);
}

TEST_F(TerminalTest, NoInputIsNoAnswer)
{
    const StandardHandle input(STD_INPUT_HANDLE, nullptr);
    EXPECT_EQ(platform::readAnswerLine(), std::nullopt);
}

TEST_F(TerminalTest, TheHandlerRecordsTheLatestRequest)
{
    EXPECT_EQ(platform::interruptReceived(), Interrupt::None);
    // An event it does not know is left to the next handler.
    EXPECT_FALSE(platform::windows::onConsoleControl(0x7f));
    EXPECT_EQ(platform::interruptReceived(), Interrupt::None);

    EXPECT_TRUE(platform::windows::onConsoleControl(CTRL_C_EVENT));
    EXPECT_EQ(platform::interruptReceived(), Interrupt::Interrupted);
    EXPECT_TRUE(platform::windows::onConsoleControl(CTRL_CLOSE_EVENT));
    EXPECT_EQ(platform::interruptReceived(), Interrupt::Terminated);
    EXPECT_TRUE(platform::windows::onConsoleControl(CTRL_BREAK_EVENT));
    EXPECT_EQ(platform::interruptReceived(), Interrupt::Interrupted);
    for (const DWORD event : {CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        platform::windows::forgetInterrupt();
        EXPECT_TRUE(platform::windows::onConsoleControl(event));
        EXPECT_EQ(platform::interruptReceived(), Interrupt::Terminated);
    }
}

// Ctrl-C on a console of the test's own: the process lives on and the request is recorded.
TEST_F(TerminalTest, CtrlCOnTheConsoleIsRecorded)
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    // A console of its own, so that Ctrl-C reaches no other process.
    ::FreeConsole();
    const bool made = ::AllocConsole() != 0;
    const DWORD why = ::GetLastError();
    // The test's output keeps going where it went.
    ::SetStdHandle(STD_INPUT_HANDLE, input);
    ::SetStdHandle(STD_OUTPUT_HANDLE, output);
    ::SetStdHandle(STD_ERROR_HANDLE, error);
    if (!made)
        GTEST_SKIP() << "no console could be made (error " << why << ")";

    ::SetConsoleCtrlHandler(nullptr, FALSE); // Ctrl-C is not ignored
    platform::catchInterrupts();
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // The console calls the handler on a thread of its own.
    for (int i = 0; i < 500 && platform::interruptReceived() == Interrupt::None; ++i)
        ::Sleep(10);
    EXPECT_EQ(platform::interruptReceived(), Interrupt::Interrupted);
    ::SetConsoleCtrlHandler(platform::windows::onConsoleControl, FALSE);
}

} // namespace
