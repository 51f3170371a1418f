// A whole run and its undo through the program itself, in a terminal: the journal it keeps in
// the user's local application data, the recycle bin its originals go to and come back from.
// The program replaces the profile's journal of the last run, so the test runs only in a
// profile of its own (wine's throw-away prefix, or where QUILLET_TEST_OWN_PROFILE is set).

#include "platform/windows/recyclebin_windows.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::wstring program()
{
    const char *path = std::getenv("QUILLET_PROGRAM");
    return path ? fs::path(path).wstring() : std::wstring();
}

bool ownProfile()
{
    // wine gives every prefix a profile of its own.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return std::getenv("QUILLET_TEST_OWN_PROFILE")
        || (ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr);
}

void write(const fs::path &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FILETIME oldTime()
{
    SYSTEMTIME when {2020, 5, 3, 6, 7, 8, 9, 0};
    FILETIME time;
    SystemTimeToFileTime(&when, &time);
    return time;
}

void setTime(const fs::path &path, const FILETIME &time)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

std::uint64_t timeOf(const fs::path &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

struct Ended {
    DWORD code = ~DWORD(0);
    std::string output; // standard output and standard error together
};

// Runs the program with arguments and waits for it to end (at most a minute: a hang fails).
Ended run(const std::wstring &arguments, const fs::path &folder)
{
    Ended ended;
    // A log of its own per start: a program that has just ended may hold the last one a moment.
    static unsigned started = 0;
    const fs::path log = folder / (L"output-" + std::to_wstring(++started) + L".txt");
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return ended;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::wstring line = L"\"" + program() + L"\" " + arguments;
    PROCESS_INFORMATION process {};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &ended.code);
        else
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    ended.output = read(log);
    return ended;
}

// What is done to the folders between the run and its undo.
enum class Between { Nothing, AnswersLost, CopyChanged, OriginalNameTaken };

struct RunUndoCase {
    const char *label;
    Between between;
    DWORD undoCode;
    const char *undoSays;
};

class RunUndoTest : public ::testing::TestWithParam<RunUndoCase> {
protected:
    void SetUp() override
    {
        if (program().empty())
            GTEST_SKIP() << "QUILLET_PROGRAM names no quillet.exe built with Qt for Windows";
        if (!ownProfile())
            GTEST_SKIP() << "the run would replace this profile's journal of the last run";
        static unsigned counter = 0;
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        // A name no earlier test gave: the bin may still hold items from the folders of one.
        m_folder = fs::path(temp) / (L"quillet-runundo-" + std::to_wstring(GetCurrentProcessId()) + L"-"
                                     + std::to_wstring(++counter) + L"-" + std::to_wstring(std::random_device()()));
        fs::remove_all(m_folder);
        ASSERT_TRUE(fs::create_directories(m_folder / L"Trip"));
        write(from(L"beach.jpg"), "beach bytes");
        write(from(L"harbour.png"), "harbour bytes");
        setTime(from(L"beach.jpg"), oldTime());
        setTime(from(L"harbour.png"), oldTime());
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path from(const std::wstring &name) const { return m_folder / L"Trip" / name; }
    fs::path to(const std::wstring &name) const { return m_folder / L"Renamed" / name; }
    std::wstring quoted(const fs::path &path) const { return L"\"" + path.wstring() + L"\""; }

    fs::path m_folder;
};

TEST_P(RunUndoTest, undoTellsTrulyWhatCameBack)
{
    const RunUndoCase &c = GetParam();
    const Ended ran = run(L"--from " + quoted(m_folder / L"Trip") + L" --to " + quoted(m_folder / L"Renamed")
                              + L" --prefix \"Trip \" --delete-originals --yes",
                          m_folder);
    ASSERT_EQ(ran.code, 0u) << ran.output;
    // No warning that it cannot be undone goes with the success.
    EXPECT_EQ(ran.output.find("cannot be undone"), std::string::npos) << ran.output;
    ASSERT_TRUE(fs::exists(to(L"Trip 01.jpg"))) << ran.output;
    ASSERT_TRUE(fs::exists(to(L"Trip 02.png"))) << ran.output;
    ASSERT_FALSE(fs::exists(from(L"beach.jpg")));
    std::vector<platform::win32::RecycledItem> items;
    ASSERT_TRUE(platform::win32::recycledFrom(from(L"beach.jpg").wstring(), items));
    EXPECT_FALSE(items.empty()) << "the original is not in the recycle bin";

    switch (c.between) {
    case Between::Nothing: break;
    case Between::AnswersLost: {
        // As a kill right after each move leaves it: begun, and not told where it went.
        wchar_t *local = nullptr;
        ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
        const fs::path journal = fs::path(local) / L"Quillet" / L"last-run";
        CoTaskMemFree(local);
        std::istringstream lines(read(journal));
        std::string kept, line;
        while (std::getline(lines, line))
            if (!line.starts_with("trash ") && line != "end")
                kept += line + '\n';
        write(journal, kept);
        break;
    }
    case Between::CopyChanged:
        // The same size and time, other bytes.
        write(to(L"Trip 01.jpg"), "BEACH BYTES");
        setTime(to(L"Trip 01.jpg"), oldTime());
        break;
    case Between::OriginalNameTaken: write(from(L"beach.jpg"), "a new beach"); break;
    }

    const Ended undone = run(L"--undo-last-run --yes", m_folder);
    EXPECT_EQ(undone.code, c.undoCode) << undone.output;
    EXPECT_NE(undone.output.find(c.undoSays), std::string::npos) << undone.output;

    const FILETIME old = oldTime();
    const std::uint64_t oldValue = (std::uint64_t(old.dwHighDateTime) << 32) | old.dwLowDateTime;
    // The other file comes back whole in every case.
    EXPECT_EQ(read(from(L"harbour.png")), "harbour bytes");
    EXPECT_EQ(timeOf(from(L"harbour.png")), oldValue);
    EXPECT_FALSE(fs::exists(to(L"Trip 02.png")));
    switch (c.between) {
    case Between::Nothing:
    case Between::AnswersLost:
        EXPECT_EQ(read(from(L"beach.jpg")), "beach bytes");
        EXPECT_EQ(timeOf(from(L"beach.jpg")), oldValue);
        EXPECT_FALSE(fs::exists(to(L"Trip 01.jpg")));
        break;
    case Between::CopyChanged:
        EXPECT_EQ(read(from(L"beach.jpg")), "beach bytes");
        EXPECT_EQ(read(to(L"Trip 01.jpg")), "BEACH BYTES");
        break;
    case Between::OriginalNameTaken:
        // Nothing replaced, and the copy stays while its original is still in the bin.
        EXPECT_EQ(read(from(L"beach.jpg")), "a new beach");
        EXPECT_EQ(read(to(L"Trip 01.jpg")), "beach bytes");
        break;
    }

    // Asked again, a complete undo has nothing left to do; an incomplete one still tells.
    const Ended again = run(L"--undo-last-run --yes", m_folder);
    if (c.undoCode == 0)
        EXPECT_NE(again.output.find("Nothing to undo"), std::string::npos) << again.output;
    else
        EXPECT_EQ(again.code, c.undoCode) << again.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunUndoTest,
    ::testing::Values(RunUndoCase{"everything", Between::Nothing, 0, "The last run is undone"},
                      RunUndoCase{"answersOfTheMovesLost", Between::AnswersLost, 0, "The last run is undone"},
                      RunUndoCase{"changedCopy", Between::CopyChanged, 1, "it changed since the run"},
                      RunUndoCase{"originalNameTaken", Between::OriginalNameTaken, 1, "another file stands there"}),
    [](const ::testing::TestParamInfo<RunUndoCase> &info) { return std::string(info.param.label); });

} // namespace
