#include "platform/filenames.h"
#include "platform/filesystem.h"

#include "../../support/copyanswer.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "Été 01.jpg", spelt out so the test does not depend on the source file's encoding.
const std::string AccentedName = "\xC3\x89t\xC3\xA9 01.jpg";
const std::wstring AccentedNameWide = L"\u00C9t\u00E9 01.jpg";

std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A fresh folder per test in the system's temporary folder; everything in it goes at
// the end, read-only entries included.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static unsigned counter = 0;
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        m_folder = fs::path(temp) / (L"quillet-test-" + std::to_wstring(GetCurrentProcessId()) + L"-"
                                     + std::to_wstring(++counter));
        fs::remove_all(m_folder);
        ASSERT_TRUE(fs::create_directory(m_folder));
        m_fileSystem = platform::makeNativeFileSystem();
    }

    void TearDown() override
    {
        std::error_code ignored;
        for (const auto &entry : fs::recursive_directory_iterator(m_folder, ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(m_folder, ignored);
    }

    fs::path path(const std::wstring &relative) const { return m_folder / relative; }
    std::string at(const std::string &relative) const { return utf8(m_folder) + "\\" + relative; }

    void write(const std::wstring &relative, const std::string &content, DWORD attributes = 0)
    {
        const fs::path file = path(relative);
        std::ofstream(file, std::ios::binary) << content;
        if (attributes != 0) {
            ASSERT_TRUE(SetFileAttributesW(file.c_str(), attributes));
        }
    }

    static std::string read(const fs::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every entry the folder holds, hidden ones included, so a leftover temporary shows.
    std::set<std::wstring> entries() const
    {
        std::set<std::wstring> names;
        for (const auto &entry : fs::directory_iterator(m_folder))
            names.insert(entry.path().filename().wstring());
        return names;
    }

    fs::path m_folder;
    std::unique_ptr<platform::FileSystem> m_fileSystem;
};

struct ExistsCase {
    const char *name;
    const char *query;
    bool exists;
};

class FindFirstFileTest : public FileSystemTest, public ::testing::WithParamInterface<ExistsCase> {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        write(L"photo.jpg", "p");
        write(L"readonly.txt", "r", FILE_ATTRIBUTE_READONLY);
        write(L"hidden.jpg", "h", FILE_ATTRIBUTE_HIDDEN);
        write(L"system.dat", "s", FILE_ATTRIBUTE_SYSTEM);
        write(AccentedNameWide, "e");
        fs::create_directory(path(L"album"));
        write(L"album\\a.jpg", "a");
        fs::create_directory(path(L"empty"));
        fs::create_directory(path(L"onlyhidden"));
        write(L"onlyhidden\\h.jpg", "h", FILE_ATTRIBUTE_HIDDEN);
        fs::create_directory(path(L"onlyhidden\\inner"));
    }
};

TEST_P(FindFirstFileTest, answersForOrdinaryFilesOnly)
{
    EXPECT_EQ(m_fileSystem->anyFileMatches(at(GetParam().query)), GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFirstFileTest,
    ::testing::Values(ExistsCase {"ordinary_file", "photo.jpg", true},
                      ExistsCase {"read_only_file", "readonly.txt", true},
                      ExistsCase {"other_case", "PHOTO.JPG", true},
                      ExistsCase {"accented_name", "\xC3\x89t\xC3\xA9 01.jpg", true},
                      ExistsCase {"hidden_file", "hidden.jpg", false},
                      ExistsCase {"system_file", "system.dat", false},
                      ExistsCase {"missing_file", "missing.jpg", false},
                      ExistsCase {"folder_without_separator", "album", false},
                      ExistsCase {"folder_with_separator", "album\\", true},
                      ExistsCase {"folder_with_forward_slash", "album/", true},
                      ExistsCase {"file_in_folder_forward_slash", "album/a.jpg", true},
                      ExistsCase {"empty_folder_with_separator", "empty\\", false},
                      ExistsCase {"folder_of_hidden_file_and_folder", "onlyhidden\\", false},
                      ExistsCase {"missing_folder_with_separator", "missing\\", false},
                      ExistsCase {"star_pattern", "*.jpg", true},
                      ExistsCase {"question_mark_pattern", "phot?.jpg", true},
                      ExistsCase {"pattern_of_hidden_file_only", "hid*", false},
                      ExistsCase {"pattern_of_system_file_only", "*.dat", false},
                      ExistsCase {"pattern_of_nothing", "*.png", false},
                      ExistsCase {"wildcard_in_folder_part", "alb*\\a.jpg", false}),
    [](const ::testing::TestParamInfo<ExistsCase> &info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, anyFileMatchesOfEmptyPathIsFalse)
{
    EXPECT_FALSE(m_fileSystem->anyFileMatches(""));
}

TEST_F(FileSystemTest, listFilesNamesOrdinaryFilesOnly)
{
    write(L"b.jpg", "b");
    write(L"readonly.txt", "r", FILE_ATTRIBUTE_READONLY);
    write(L"hidden.jpg", "h", FILE_ATTRIBUTE_HIDDEN);
    write(L"system.dat", "s", FILE_ATTRIBUTE_SYSTEM);
    write(AccentedNameWide, "e");
    fs::create_directory(path(L"album"));
    write(L"album\\inner.jpg", "i");

    for (const std::string &folder : {utf8(m_folder), utf8(m_folder) + "\\", utf8(m_folder) + "/"}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> names {"left over"};
        ASSERT_TRUE(m_fileSystem->listFiles(folder, names));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string> {"b.jpg", "readonly.txt", "\xC3\x89t\xC3\xA9 01.jpg"}));
    }
}

TEST_F(FileSystemTest, listFilesOfEmptyFolderSucceedsAndOfMissingFolderFails)
{
    std::vector<std::string> names;
    EXPECT_TRUE(m_fileSystem->listFiles(utf8(m_folder), names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(m_fileSystem->listFiles(at("missing"), names));
}

struct AttributeCase {
    const char *name;
    DWORD set;
    std::uint32_t read;
};

class ReadAttributesTest : public FileSystemTest, public ::testing::WithParamInterface<AttributeCase> {};

// Wine keeps the hidden and system flags in a file's user.DOSATTRIB extended attribute,
// which it writes after taking the write permission away for the read-only flag; Linux lets
// only root set a user attribute on a file nobody may write. True when this environment
// keeps hidden and read-only together on one file.
bool keepsHiddenOnReadOnlyFiles(const fs::path &folder)
{
    const fs::path probe = folder / L"probe.txt";
    std::ofstream(probe, std::ios::binary) << "p";
    const bool kept = SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)
        && (GetFileAttributesW(probe.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
    SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(probe.c_str());
    return kept;
}

// The run skips a file whose value is exactly 1, 2 or 4, so the values must be the
// system's own and combine as it combines them.
TEST_P(ReadAttributesTest, givesTheSystemsValue)
{
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((GetParam().set & FILE_ATTRIBUTE_READONLY) && (GetParam().set & kept) && !keepsHiddenOnReadOnlyFiles(m_folder))
        GTEST_SKIP() << "needs root: wine keeps the hidden and system flags of a read-only file in its "
                        "user.DOSATTRIB attribute, which only root may set on a file nobody may write";
    write(L"file.txt", "x", GetParam().set);
    std::uint32_t attributes = 0;
    ASSERT_TRUE(m_fileSystem->readAttributes(at("file.txt"), attributes));
    EXPECT_EQ(attributes, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadAttributesTest,
    ::testing::Values(AttributeCase {"archive", FILE_ATTRIBUTE_ARCHIVE, 32},
                      AttributeCase {"read_only_archive", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 33},
                      AttributeCase {"hidden_archive", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 34},
                      AttributeCase {"system_archive", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 36},
                      AttributeCase {"read_only_hidden_system_archive",
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                                         | FILE_ATTRIBUTE_ARCHIVE,
                                     39}),
    [](const ::testing::TestParamInfo<AttributeCase> &info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, readAttributesOfFolderAndMissingPath)
{
    fs::create_directory(path(L"album"));
    std::uint32_t attributes = 0;
    ASSERT_TRUE(m_fileSystem->readAttributes(at("album"), attributes));
    EXPECT_EQ(attributes & platform::AttributeDirectory, 16u);
    attributes = 77;
    EXPECT_FALSE(m_fileSystem->readAttributes(at("missing.txt"), attributes));
    EXPECT_EQ(attributes, 77u);
}

const platform::KeepGoing AlwaysGoOn = [] { return true; };

// Long enough for the system's copy to take it in several chunks: a copy is asked whether to
// go on only between them.
const std::string LongContent(16 * 1024 * 1024, 'l');

TEST_F(FileSystemTest, noClobberCopyCarriesContentAndTimeUnderTheExactName)
{
    write(L"source.jpg", "new content");
    FILETIME written {0xD8642000u, 0x01D9D35Du}; // 2023-08-20 12:00 UTC
    {
        HANDLE file = CreateFileW(path(L"source.jpg").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }

    std::string error;
    ASSERT_EQ(copyWith(*m_fileSystem, at("source.jpg"), at(AccentedName), platform::CopyMode::NoClobber, AlwaysGoOn,
                                     &error),
              CopyAnswer::Ok)
        << error;

    EXPECT_EQ(read(path(AccentedNameWide)), "new content");
    EXPECT_EQ(read(path(L"source.jpg")), "new content");
    EXPECT_EQ(entries(), (std::set<std::wstring> {L"source.jpg", AccentedNameWide}));
    WIN32_FILE_ATTRIBUTE_DATA copied {};
    ASSERT_TRUE(GetFileAttributesExW(path(AccentedNameWide).c_str(), GetFileExInfoStandard, &copied));
    EXPECT_EQ(copied.ftLastWriteTime.dwHighDateTime, 0x01D9D35Du);
    EXPECT_EQ(copied.ftLastWriteTime.dwLowDateTime, 0xD8642000u);
    EXPECT_EQ(copied.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

struct TakenCase {
    const char *name;
    DWORD targetAttributes;
    bool targetIsFolder;
};

class NoClobberTakenTest : public FileSystemTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(NoClobberTakenTest, leavesWhatStandsAtTheTarget)
{
    write(L"source.jpg", "new content");
    if (GetParam().targetIsFolder)
        fs::create_directory(path(L"target.jpg"));
    else
        write(L"target.jpg", "old content", GetParam().targetAttributes);

    EXPECT_EQ(copyWith(*m_fileSystem, at("source.jpg"), at("target.jpg"), platform::CopyMode::NoClobber, AlwaysGoOn,
                                     nullptr),
              CopyAnswer::TargetExists);

    if (!GetParam().targetIsFolder) {
        EXPECT_EQ(read(path(L"target.jpg")), "old content");
    }
    EXPECT_EQ(entries(), (std::set<std::wstring> {L"source.jpg", L"target.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Targets, NoClobberTakenTest,
                         ::testing::Values(TakenCase {"ordinary_file", 0, false},
                                           TakenCase {"hidden_file", FILE_ATTRIBUTE_HIDDEN, false},
                                           TakenCase {"folder", 0, true}),
                         [](const ::testing::TestParamInfo<TakenCase> &info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, replaceCopyReplacesExistingFileWhole)
{
    write(L"source.jpg", "new content");
    write(L"target.jpg", "old content that was longer");

    std::string error;
    ASSERT_EQ(copyWith(*m_fileSystem, at("source.jpg"), utf8(m_folder) + "/target.jpg", platform::CopyMode::Replace,
                                     AlwaysGoOn, &error),
              CopyAnswer::Ok)
        << error;

    EXPECT_EQ(read(path(L"target.jpg")), "new content");
    EXPECT_EQ(read(path(L"source.jpg")), "new content");
    EXPECT_EQ(entries(), (std::set<std::wstring> {L"source.jpg", L"target.jpg"}));
    EXPECT_EQ(GetFileAttributesW(path(L"target.jpg").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

enum class Failure { MissingSource, LockedSource, Stopped };

struct ReplaceFailureCase {
    const char *name;
    Failure failure;
    CopyAnswer result;
};

class ReplaceFailureTest : public FileSystemTest, public ::testing::WithParamInterface<ReplaceFailureCase> {};

// The file a replace was to overwrite is the user's last good copy: whatever goes wrong,
// it stays whole, and no half-written copy is left beside it.
TEST_P(ReplaceFailureTest, leavesTheOldTargetIntact)
{
    const ReplaceFailureCase &row = GetParam();
    std::set<std::wstring> expected {L"target.jpg"};
    if (row.failure != Failure::MissingSource) {
        write(L"source.jpg", row.failure == Failure::Stopped ? LongContent : "new content");
        expected.insert(L"source.jpg");
    }
    write(L"target.jpg", "old content");

    HANDLE lock = INVALID_HANDLE_VALUE;
    if (row.failure == Failure::LockedSource) {
        lock = CreateFileW(path(L"source.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    }
    int asked = 0;
    const platform::KeepGoing keepGoing = [&] {
        ++asked;
        return row.failure != Failure::Stopped;
    };

    std::string error;
    EXPECT_EQ(copyWith(*m_fileSystem, at("source.jpg"), at("target.jpg"), platform::CopyMode::Replace, keepGoing, &error),
              row.result);
    if (lock != INVALID_HANDLE_VALUE)
        CloseHandle(lock);

    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(path(L"target.jpg")), "old content");
    EXPECT_EQ(entries(), expected);
    if (row.failure == Failure::Stopped) {
        EXPECT_EQ(asked, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReplaceFailureTest,
    ::testing::Values(ReplaceFailureCase {"missing_source", Failure::MissingSource, CopyAnswer::Failed},
                      ReplaceFailureCase {"locked_source", Failure::LockedSource, CopyAnswer::Failed},
                      ReplaceFailureCase {"stopped", Failure::Stopped, CopyAnswer::Stopped}),
    [](const ::testing::TestParamInfo<ReplaceFailureCase> &info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, removeLeftoverTemporariesTakesOnlyMarkedCopiesCutShort)
{
    const auto mark = [&](const std::wstring &name, const std::string &value) {
        std::ofstream(path(name + L":quillet.temporary"), std::ios::binary) << value;
    };
    write(L".quillet-tmp-Ab3xY9", "leftover", FILE_ATTRIBUTE_HIDDEN);
    mark(L".quillet-tmp-Ab3xY9", "copy in progress");
    write(L".quillet-tmp-000000", "leftover of a read-only source", FILE_ATTRIBUTE_READONLY);
    mark(L".quillet-tmp-000000", "copy in progress");
    write(L".quillet-tmp-unmark", "user's, unmarked");
    write(L".quillet-tmp-wrong0", "user's, other mark");
    mark(L".quillet-tmp-wrong0", "x");
    write(L".quillet-tmp-short", "user's");
    write(L".quillet-tmp-toolong", "user's");
    mark(L".quillet-tmp-toolong", "copy in progress");
    write(L"Trip 01.jpg", "photo");
    fs::create_directory(path(L".quillet-tmp-Folder"));
    const std::set<std::wstring> before = entries();

    EXPECT_TRUE(m_fileSystem->removeLeftoverTemporaries(utf8(m_folder)));

    std::set<std::wstring> expected = before;
    // Where the file system keeps streams beside the file, they show as entries of their own.
    for (const wchar_t *gone : {L".quillet-tmp-Ab3xY9", L".quillet-tmp-Ab3xY9:quillet.temporary",
                                L".quillet-tmp-000000", L".quillet-tmp-000000:quillet.temporary"})
        expected.erase(gone);
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(read(path(L"Trip 01.jpg")), "photo");
    EXPECT_EQ(read(path(L".quillet-tmp-unmark")), "user's, unmarked");
    EXPECT_TRUE(m_fileSystem->removeLeftoverTemporaries(at("")));
    EXPECT_FALSE(m_fileSystem->removeLeftoverTemporaries(at("missing")));
}

TEST_F(FileSystemTest, listFilesLeavesOutTemporaries)
{
    write(L".quillet-tmp-Ab3xY9", "a copy's leftover, no longer hidden");
    write(L"b.jpg", "b");
    std::vector<std::string> names;
    ASSERT_TRUE(m_fileSystem->listFiles(utf8(m_folder), names));
    EXPECT_EQ(names, std::vector<std::string> {"b.jpg"});
}

TEST_F(FileSystemTest, readOnlyTargetIsNeverReplaced)
{
    write(L"new.jpg", "new");
    write(L"Trip 01.jpg", "kept, read-only", FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(copyWith(*m_fileSystem, at("new.jpg"), at("Trip 01.jpg"), platform::CopyMode::Replace, AlwaysGoOn, nullptr),
              CopyAnswer::Failed);

    EXPECT_EQ(read(path(L"Trip 01.jpg")), "kept, read-only");
    EXPECT_EQ(entries(), (std::set<std::wstring> {L"Trip 01.jpg", L"new.jpg"}));
}

TEST_F(FileSystemTest, copyHoldsToTheListedFileAndRecordsIt)
{
    write(L"a.jpg", "twelve bytes");
    write(L"other.jpg", "other");
    std::uint32_t attributes = 0;
    platform::FileIdentity listed;
    ASSERT_TRUE(m_fileSystem->readAttributes(at("a.jpg"), attributes, &listed));
    EXPECT_EQ(listed.size, 12u);

    platform::CopyRecord record;
    ASSERT_EQ(copyWith(*m_fileSystem, at("a.jpg"), at("Trip 01.jpg"), platform::CopyMode::NoClobber, AlwaysGoOn, nullptr,
                                     &record, &listed),
              CopyAnswer::Ok);
    EXPECT_EQ(record.source, listed);
    platform::FileIdentity published;
    ASSERT_TRUE(m_fileSystem->readAttributes(at("Trip 01.jpg"), attributes, &published));
    EXPECT_EQ(record.copy, published);

    // Another file put at the listed name is not copied.
    ASSERT_TRUE(MoveFileExW(path(L"other.jpg").c_str(), path(L"a.jpg").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(copyWith(*m_fileSystem, at("a.jpg"), at("Trip 02.jpg"), platform::CopyMode::NoClobber, AlwaysGoOn, nullptr,
                                     nullptr, &listed),
              CopyAnswer::Failed);
    EXPECT_EQ(entries(), (std::set<std::wstring> {L"Trip 01.jpg", L"a.jpg"}));
}

struct TrashCase {
    const char *name;
    const char *change;
    bool moved;
};

class MoveToTrashExpectedTest : public FileSystemTest, public ::testing::WithParamInterface<TrashCase> {};

// Only the file that was read goes: not a newcomer at its name, not one changed since.
TEST_P(MoveToTrashExpectedTest, trashesOnlyTheFileItWasGiven)
{
    write(L"photo.jpg", "original");
    std::uint32_t attributes = 0;
    platform::FileIdentity expected;
    ASSERT_TRUE(m_fileSystem->readAttributes(at("photo.jpg"), attributes, &expected));
    const std::string change = GetParam().change;
    if (change == "replace") {
        write(L"newcomer.jpg", "newcomer");
        ASSERT_TRUE(MoveFileExW(path(L"newcomer.jpg").c_str(), path(L"photo.jpg").c_str(), MOVEFILE_REPLACE_EXISTING));
    } else if (change == "append") {
        std::ofstream(path(L"photo.jpg"), std::ios::binary | std::ios::app) << " and more";
    } else if (change == "later time") {
        HANDLE file = CreateFileW(path(L"photo.jpg").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME written {0xD8642000u, 0x01D9D35Du};
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }

    EXPECT_EQ(m_fileSystem->moveToTrash(at("photo.jpg"), &expected), GetParam().moved);
    EXPECT_EQ(entries().count(L"photo.jpg"), GetParam().moved ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Changes, MoveToTrashExpectedTest,
                         ::testing::Values(TrashCase {"unchanged", "", true},
                                           TrashCase {"new_file_in_its_place", "replace", false},
                                           TrashCase {"appended_to", "append", false},
                                           TrashCase {"other_modification_time", "later time", false}),
                         [](const ::testing::TestParamInfo<TrashCase> &info) { return std::string(info.param.name); });

struct NameCase {
    const char *name;
    const char *text;
    bool safePart;
    bool oneName;
};

class FileNameRuleTest : public ::testing::TestWithParam<NameCase> {};

// A prefix or an extension must keep every new name inside the To folder.
TEST_P(FileNameRuleTest, refusesWhatLeavesTheFolder)
{
    EXPECT_EQ(platform::namePartIsSafe(GetParam().text), GetParam().safePart);
    EXPECT_EQ(platform::isOneFileName(GetParam().text), GetParam().oneName);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileNameRuleTest,
    ::testing::Values(NameCase {"prefix_with_its_space", "Trip ", true, false}, NameCase {"new_name", "Trip 01.jpg", true, true},
                      NameCase {"climbing_out_backslash", "..\\x", false, false},
                      NameCase {"climbing_out_slash", "../x", false, false},
                      NameCase {"drive_relative", "C:x", false, false}, NameCase {"stream", "a:b", false, false},
                      NameCase {"star", "a*", false, false}, NameCase {"question_mark", "a?", false, false},
                      NameCase {"quote", "a\"", false, false}, NameCase {"less_than", "a<", false, false},
                      NameCase {"greater_than", "a>", false, false}, NameCase {"bar", "a|", false, false},
                      NameCase {"control_character", "a\tb", false, false},
                      NameCase {"dot", ".", true, false}, NameCase {"dot_dot", "..", true, false},
                      NameCase {"empty", "", true, false},
                      NameCase {"trailing_dot", "01.", true, false}, NameCase {"trailing_space", "01 ", true, false},
                      NameCase {"device_name", "CON.jpg", true, false}, NameCase {"device_number", "com1", true, false},
                      NameCase {"device_like_but_longer", "CONSOLE.jpg", true, true}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, stoppedNoClobberCopyLeavesNothing)
{
    write(L"source.jpg", LongContent);

    EXPECT_EQ(copyWith(*m_fileSystem, at("source.jpg"), at("target.jpg"), platform::CopyMode::NoClobber,
                                     [] { return false; }, nullptr),
              CopyAnswer::Stopped);

    EXPECT_EQ(entries(), (std::set<std::wstring> {L"source.jpg"}));
    EXPECT_EQ(read(path(L"source.jpg")), LongContent);
}

// A stop asked for while a file too short to come in chunks is copied leaves the copy whole:
// the caller's own turn between files is where it stops.
TEST_F(FileSystemTest, shortCopyIsNeverAskedToStop)
{
    write(L"source.jpg", "content");
    int asked = 0;

    EXPECT_EQ(copyWith(*m_fileSystem, at("source.jpg"), at("target.jpg"), platform::CopyMode::NoClobber,
                       [&] { ++asked; return false; }, nullptr),
              CopyAnswer::Ok);

    EXPECT_EQ(asked, 0);
    EXPECT_EQ(read(path(L"target.jpg")), "content");
}

TEST_F(FileSystemTest, failureRaisedByKeepGoingReachesTheCallerWithNothingLeft)
{
    write(L"source.jpg", LongContent);

    EXPECT_THROW(copyWith(*m_fileSystem, at("source.jpg"), at("target.jpg"), platform::CopyMode::Replace,
                                        []() -> bool { throw std::runtime_error("cancelled"); }, nullptr),
                 std::runtime_error);

    EXPECT_EQ(entries(), (std::set<std::wstring> {L"source.jpg"}));
}

struct SameFileCase {
    const char *name;
    const char *target;
    platform::CopyMode mode;
};

class SameFileTest : public FileSystemTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFileTest, isRefusedAndTheFileKeepsItsContent)
{
    write(L"photo.jpg", "content");
    ASSERT_TRUE(CreateHardLinkW(path(L"link.jpg").c_str(), path(L"photo.jpg").c_str(), nullptr));

    EXPECT_EQ(copyWith(*m_fileSystem, at("photo.jpg"), at(GetParam().target), GetParam().mode, AlwaysGoOn, nullptr),
              CopyAnswer::SameFile);

    EXPECT_EQ(read(path(L"photo.jpg")), "content");
    EXPECT_EQ(entries(), (std::set<std::wstring> {L"link.jpg", L"photo.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SameFileTest,
    ::testing::Values(SameFileCase {"same_path_replace", "photo.jpg", platform::CopyMode::Replace},
                      SameFileCase {"other_case_replace", "PHOTO.JPG", platform::CopyMode::Replace},
                      SameFileCase {"same_path_no_clobber", "photo.jpg", platform::CopyMode::NoClobber},
                      SameFileCase {"hard_link_replace", "link.jpg", platform::CopyMode::Replace}),
    [](const ::testing::TestParamInfo<SameFileCase> &info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, moveToTrashTakesTheFileFromItsFolder)
{
    for (const std::wstring &name : {std::wstring(L"photo.jpg"), AccentedNameWide})
        write(name, "content");
    write(L"stays.jpg", "content");

    EXPECT_TRUE(m_fileSystem->moveToTrash(at("photo.jpg")));
    EXPECT_TRUE(m_fileSystem->moveToTrash(at(AccentedName)));

    EXPECT_EQ(entries(), (std::set<std::wstring> {L"stays.jpg"}));
}

TEST_F(FileSystemTest, moveToTrashOfMissingFileAnswersFalse)
{
    EXPECT_FALSE(m_fileSystem->moveToTrash(at("missing.jpg")));
}

// Where the recycle bin cannot take a file, the shell would otherwise destroy it for
// good without a word, and the run would believe it could be restored. Needs an
// environment arranged so that the recycle bin refuses files; elsewhere it is skipped.
TEST_F(FileSystemTest, moveToTrashWithoutRecycleBinKeepsTheFile)
{
    if (GetEnvironmentVariableW(L"QUILLET_TEST_RECYCLE_BIN_REFUSES", nullptr, 0) == 0)
        GTEST_SKIP() << "the recycle bin of this environment takes files";
    write(L"photo.jpg", "content");

    EXPECT_FALSE(m_fileSystem->moveToTrash(at("photo.jpg")));

    EXPECT_EQ(read(path(L"photo.jpg")), "content");
}

// The shell would expand the pattern and send every match away.
TEST_F(FileSystemTest, moveToTrashRefusesAPattern)
{
    write(L"a1.jpg", "1");
    write(L"a2.jpg", "2");

    EXPECT_FALSE(m_fileSystem->moveToTrash(at("a*.jpg")));
    EXPECT_FALSE(m_fileSystem->moveToTrash(at("a?.jpg")));

    EXPECT_EQ(entries(), (std::set<std::wstring> {L"a1.jpg", L"a2.jpg"}));
}

} // namespace
