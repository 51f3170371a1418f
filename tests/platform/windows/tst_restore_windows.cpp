#include "platform/filesystem.h"
#include "platform/restore.h"
#include "platform/windows/recyclebin_windows.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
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

// Sets the modification time to a fixed moment in 2020, so that a file put back with the
// time of its move is told apart.
void setOldTime(const fs::path &path)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SYSTEMTIME when {2020, 1, 3, 2, 3, 4, 5, 678};
    FILETIME time;
    SystemTimeToFileTime(&when, &time);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

std::int64_t modifiedNs(const fs::path &path)
{
    platform::EntryStatus status;
    EXPECT_TRUE(platform::statusIn(utf8(path.parent_path()), utf8(path.filename()), status));
    return status.identity.modifiedNs;
}

// Grants Everyone the right to write to path, beside what its list grants already.
bool openToEveryone(const fs::path &path)
{
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                              nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESSW access {};
    access.grfAccessPermissions = FILE_GENERIC_WRITE;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    wchar_t everyone[] = L"EVERYONE";
    access.Trustee.ptstrName = everyone;
    PACL updated = nullptr;
    bool done = SetEntriesInAclW(1, &access, old, &updated) == ERROR_SUCCESS
             && SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, updated, nullptr)
                    == ERROR_SUCCESS;
    LocalFree(updated);
    LocalFree(descriptor);
    return done;
}

// A fresh folder per test in the system's temporary folder.
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static unsigned counter = 0;
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        m_folder = fs::path(temp) / (L"quillet-restore-" + std::to_wstring(GetCurrentProcessId()) + L"-"
                                     + std::to_wstring(++counter));
        fs::remove_all(m_folder);
        ASSERT_TRUE(fs::create_directory(m_folder));
        m_fileSystem = platform::makeNativeFileSystem();
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // The private state folder below the test's folder, as the journal's is below the user's
    // local application data.
    std::string state() const { return utf8(m_folder / L"state" / L"Quillet"); }

    fs::path m_folder;
    std::unique_ptr<platform::FileSystem> m_fileSystem;
};

TEST_F(RestoreTest, privateFileIsMadeInPlaceReadBackAndAppendedTo)
{
    ASSERT_EQ(platform::makePrivateFolder(state()), platform::PrivateState::Ok);
    std::string fresh, error;
    const int fd = platform::createFreshPrivateFile(state(), "last-run", fresh, &error);
    ASSERT_GE(fd, 0) << error;
    const std::string path = state() + "\\last-run";
    std::string content;
    // Until it is put in place, the last one stands (here: none).
    EXPECT_EQ(platform::readPrivateFile(path, content), platform::PrivateState::Missing);
    ASSERT_TRUE(platform::writeAll(fd, "first\n"));
    ASSERT_TRUE(platform::putFreshPrivateFileInPlace(state(), fresh, "last-run", &error)) << error;
    ASSERT_TRUE(platform::syncAndClose(fd));
    ASSERT_EQ(platform::readPrivateFile(path, content), platform::PrivateState::Ok);
    EXPECT_EQ(content, "first\n");

    const int append = platform::openPrivateFileForAppend(path);
    ASSERT_GE(append, 0);
    ASSERT_TRUE(platform::writeAll(append, "undone\n"));
    ASSERT_TRUE(platform::syncAndClose(append));
    ASSERT_EQ(platform::readPrivateFile(path, content), platform::PrivateState::Ok);
    EXPECT_EQ(content, "first\nundone\n");

    // A second journal replaces the first whole, once put in place.
    const int again = platform::createFreshPrivateFile(state(), "last-run", fresh, &error);
    ASSERT_GE(again, 0) << error;
    ASSERT_TRUE(platform::writeAll(again, "second and longer\n"));
    ASSERT_TRUE(platform::truncateFile(again, 7));
    ASSERT_TRUE(platform::putFreshPrivateFileInPlace(state(), fresh, "last-run", &error)) << error;
    ASSERT_TRUE(platform::syncAndClose(again));
    ASSERT_EQ(platform::readPrivateFile(path, content), platform::PrivateState::Ok);
    EXPECT_EQ(content, "second ");
}

TEST_F(RestoreTest, freshFileNeverPutInPlaceLeavesNothing)
{
    std::string fresh;
    const int fd = platform::createFreshPrivateFile(state(), "last-run", fresh);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::syncAndClose(fd));
    platform::removeFreshPrivateFile(state(), fresh);
    std::vector<std::string> names;
    ASSERT_TRUE(platform::listNames(state(), names));
    EXPECT_TRUE(names.empty());
}

// What stands where private state is looked for, and how it is judged.
enum class Setup { Missing, FolderOpenToOthers, FileOpenToOthers, FolderAtFile, FileAtFolder, LinkAtFile };

struct PrivateCase {
    const char *label;
    Setup setup;
    platform::PrivateState expected;
};

class PrivateStateTest : public RestoreTest, public ::testing::WithParamInterface<PrivateCase> {};

TEST_P(PrivateStateTest, isJudgedBeforeAnythingIsRead)
{
    const PrivateCase &c = GetParam();
    const fs::path folder = m_folder / L"state" / L"Quillet";
    const fs::path file = folder / L"last-run";
    if (c.setup == Setup::FileAtFolder) {
        fs::create_directories(folder.parent_path());
        write(folder, "not a folder");
    } else if (c.setup != Setup::Missing) {
        ASSERT_EQ(platform::makePrivateFolder(state()), platform::PrivateState::Ok);
    }
    switch (c.setup) {
    case Setup::Missing:
    case Setup::FileAtFolder: break;
    case Setup::FolderOpenToOthers:
        write(file, "journal\n");
        ASSERT_TRUE(openToEveryone(folder));
        break;
    case Setup::FileOpenToOthers:
        write(file, "journal\n");
        ASSERT_TRUE(openToEveryone(file));
        break;
    case Setup::FolderAtFile: fs::create_directory(file); break;
    case Setup::LinkAtFile:
        write(m_folder / L"elsewhere", "journal\n");
        if (!CreateSymbolicLinkW(file.c_str(), (m_folder / L"elsewhere").c_str(), 0)
            || GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no symbolic link can be made here";
        break;
    }
    std::string content;
    EXPECT_EQ(platform::readPrivateFile(utf8(file), content), c.expected);
    EXPECT_TRUE(content.empty());
    if (c.expected != platform::PrivateState::Missing) {
        // Nor is a journal written or a lock taken there.
        std::string fresh, error;
        int fd = -1;
        if (c.setup == Setup::FolderOpenToOthers || c.setup == Setup::FileAtFolder) {
            EXPECT_LT(platform::createFreshPrivateFile(state(), "last-run", fresh, &error), 0);
            EXPECT_FALSE(error.empty());
        }
        EXPECT_EQ(platform::lockPrivateFile(state(), "last-run", fd, &error), platform::LockResult::Unavailable);
        EXPECT_LT(platform::openPrivateFileForAppend(utf8(file)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateStateTest,
    ::testing::Values(PrivateCase{"missing", Setup::Missing, platform::PrivateState::Missing},
                      PrivateCase{"folderOpenToOthers", Setup::FolderOpenToOthers, platform::PrivateState::OpenToOthers},
                      PrivateCase{"fileOpenToOthers", Setup::FileOpenToOthers, platform::PrivateState::OpenToOthers},
                      PrivateCase{"folderAtFile", Setup::FolderAtFile, platform::PrivateState::NotRegular},
                      PrivateCase{"fileAtFolder", Setup::FileAtFolder, platform::PrivateState::NotRegular},
                      PrivateCase{"linkAtFile", Setup::LinkAtFile, platform::PrivateState::Link}),
    [](const ::testing::TestParamInfo<PrivateCase> &info) { return std::string(info.param.label); });

TEST_F(RestoreTest, privateFolderGrantsNoOneElseAnything)
{
    ASSERT_EQ(platform::makePrivateFolder(state()), platform::PrivateState::Ok);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(fs::path(m_folder / L"state" / L"Quillet").c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                                    nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    wchar_t *ownerText = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(owner, &ownerText));
    const std::string user = platform::userNumber();
    EXPECT_EQ(std::wstring(ownerText), std::wstring(user.begin(), user.end()));
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void **>(&ace)));
        wchar_t *granted = nullptr;
        ConvertSidToStringSidW(&ace->SidStart, &granted);
        // The system and the administrators may take any file anyway.
        EXPECT_TRUE(EqualSid(&ace->SidStart, owner) || IsWellKnownSid(&ace->SidStart, WinLocalSystemSid)
                    || IsWellKnownSid(&ace->SidStart, WinBuiltinAdministratorsSid))
            << "entry " << i << " of type " << int(ace->Header.AceType) << " grants " << fs::path(granted).string();
        LocalFree(granted);
    }
    LocalFree(ownerText);
    LocalFree(descriptor);
}

TEST_F(RestoreTest, lockIsHeldByOneAtATime)
{
    int first = -1, second = -1;
    std::string why;
    ASSERT_EQ(platform::lockPrivateFile(state(), "lock", first, &why), platform::LockResult::Held) << why;
    EXPECT_EQ(platform::lockPrivateFile(state(), "lock", second, &why), platform::LockResult::Busy);
    platform::unlockPrivateFile(first);
    ASSERT_EQ(platform::lockPrivateFile(state(), "lock", second, &why), platform::LockResult::Held) << why;
    platform::unlockPrivateFile(second);
}

TEST_F(RestoreTest, recycledFileComesBackWithItsContentAndTime)
{
    const fs::path original = m_folder / L"Trip 01.jpg";
    write(original, "photo bytes");
    setOldTime(original);
    const std::int64_t time = modifiedNs(original);
    platform::EntryStatus before;
    ASSERT_TRUE(platform::statusIn(utf8(m_folder), "Trip 01.jpg", before));

    std::string trashedAs, failure;
    ASSERT_TRUE(m_fileSystem->moveToTrash(utf8(original), &before.identity, &trashedAs, &failure)) << failure;
    ASSERT_FALSE(fs::exists(original));
    ASSERT_TRUE(platform::isRecycledItem(trashedAs)) << trashedAs;
    EXPECT_TRUE(platform::recycledItemHolds(trashedAs, utf8(original), before.identity));
    // The item is the one from that path only.
    EXPECT_FALSE(platform::recycledItemHolds(trashedAs, utf8(m_folder / L"other.jpg"), before.identity));

    std::string error;
    ASSERT_EQ(platform::restoreRecycledItem(trashedAs, utf8(m_folder), "Trip 01.jpg", &error),
              platform::MoveBackResult::Moved)
        << error;
    EXPECT_EQ(read(original), "photo bytes");
    EXPECT_EQ(modifiedNs(original), time);
    EXPECT_FALSE(platform::recycledItemHolds(trashedAs, utf8(original), before.identity));
    // Asked again, it is no longer in the bin.
    EXPECT_EQ(platform::restoreRecycledItem(trashedAs, utf8(m_folder), "Trip 01.jpg", &error),
              platform::MoveBackResult::Gone);
}

TEST_F(RestoreTest, recycledFileNeverReplacesWhatStandsAtItsPath)
{
    const fs::path original = m_folder / L"notes.txt";
    write(original, "the original");
    std::string trashedAs;
    ASSERT_TRUE(m_fileSystem->moveToTrash(utf8(original), nullptr, &trashedAs, nullptr));
    ASSERT_TRUE(platform::isRecycledItem(trashedAs)) << trashedAs;
    write(original, "written since");

    std::string error;
    EXPECT_EQ(platform::restoreRecycledItem(trashedAs, utf8(m_folder), "notes.txt", &error),
              platform::MoveBackResult::Taken);
    EXPECT_EQ(read(original), "written since");

    // Once the place is free, the original comes back after all.
    fs::remove(original);
    ASSERT_EQ(platform::restoreRecycledItem(trashedAs, utf8(m_folder), "notes.txt", &error),
              platform::MoveBackResult::Moved)
        << error;
    EXPECT_EQ(read(original), "the original");
}

TEST_F(RestoreTest, twoFilesOfOnePathAreTwoItems)
{
    const fs::path original = m_folder / L"same.txt";
    write(original, "older");
    std::string first, second;
    ASSERT_TRUE(m_fileSystem->moveToTrash(utf8(original), nullptr, &first, nullptr));
    write(original, "newer");
    ASSERT_TRUE(m_fileSystem->moveToTrash(utf8(original), nullptr, &second, nullptr));
    ASSERT_TRUE(platform::isRecycledItem(first));
    ASSERT_TRUE(platform::isRecycledItem(second));
    EXPECT_NE(first, second);
    std::string error;
    ASSERT_EQ(platform::restoreRecycledItem(first, utf8(m_folder), "same.txt", &error),
              platform::MoveBackResult::Moved)
        << error;
    EXPECT_EQ(read(original), "older");
}

TEST_F(RestoreTest, eachFileOfAFolderIsAnItemOfItsOwn)
{
    // Names alike in their ends, as a run's originals often are.
    const fs::path beach = m_folder / L"beach.jpg";
    const fs::path harbour = m_folder / L"harbour.jpg";
    write(beach, "beach");
    write(harbour, "harbour");
    std::string beachItem, harbourItem, error;
    platform::EntryStatus beachStatus;
    ASSERT_TRUE(platform::statusIn(utf8(m_folder), "beach.jpg", beachStatus));
    ASSERT_TRUE(m_fileSystem->moveToTrash(utf8(beach), nullptr, &beachItem, nullptr));
    ASSERT_TRUE(m_fileSystem->moveToTrash(utf8(harbour), nullptr, &harbourItem, nullptr));
    ASSERT_TRUE(platform::isRecycledItem(beachItem)) << beachItem;
    ASSERT_TRUE(platform::isRecycledItem(harbourItem)) << harbourItem;
    EXPECT_FALSE(platform::recycledItemHolds(beachItem, utf8(harbour), beachStatus.identity));

    ASSERT_EQ(platform::restoreRecycledItem(harbourItem, utf8(m_folder), "harbour.jpg", &error),
              platform::MoveBackResult::Moved)
        << error;
    EXPECT_EQ(read(harbour), "harbour");
    EXPECT_FALSE(fs::exists(beach));
    EXPECT_TRUE(platform::recycledItemHolds(beachItem, utf8(beach), beachStatus.identity));
    ASSERT_EQ(platform::restoreRecycledItem(beachItem, utf8(m_folder), "beach.jpg", &error),
              platform::MoveBackResult::Moved)
        << error;
    EXPECT_EQ(read(beach), "beach");
}

// What happens to a copy between the run and its undo, and whether the undo may remove it.
enum class Change { None, Rewritten, Appended, SecondLink, Gone };

struct CopyCase {
    const char *label;
    Change change;
    platform::RemoveResult expected;
};

class RemoveCopyTest : public RestoreTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(RemoveCopyTest, removesOnlyTheCopyAsTheRunMadeIt)
{
    const CopyCase &c = GetParam();
    const fs::path source = m_folder / L"source.jpg";
    write(source, "abcdef");
    setOldTime(source);
    const fs::path copy = m_folder / L"Trip 01.jpg";
    std::string error;
    const platform::CopyOutcome made = m_fileSystem->copyFile(utf8(source), utf8(copy), platform::CopyMode::NoClobber, {});
    ASSERT_TRUE(made) << made.error().reason;
    const platform::CopyRecord record = *made;
    ASSERT_NE(record.copyChangedNs, 0);
    platform::EntryStatus expected;
    expected.identity = record.copy;
    expected.changedNs = record.copyChangedNs;
    expected.links = 1;
    expected.regular = true;

    switch (c.change) {
    case Change::None: break;
    case Change::Rewritten:
        // The same size and, set back, the same time: only its change time tells.
        Sleep(20);
        write(copy, "ABCDEF");
        setOldTime(copy);
        break;
    case Change::Appended: {
        std::ofstream out(copy, std::ios::binary | std::ios::app);
        out << "more";
        break;
    }
    case Change::SecondLink:
        ASSERT_TRUE(CreateHardLinkW((m_folder / L"link.jpg").c_str(), copy.c_str(), nullptr));
        break;
    case Change::Gone: fs::remove(copy); break;
    }
    const std::string before = c.change == Change::Gone ? std::string() : read(copy);
    EXPECT_EQ(platform::removeIfUnchanged(utf8(m_folder), "Trip 01.jpg", expected, &error), c.expected) << error;
    if (c.expected == platform::RemoveResult::Removed)
        EXPECT_FALSE(fs::exists(copy));
    else if (c.change != Change::Gone)
        EXPECT_EQ(read(copy), before);
    EXPECT_EQ(read(source), "abcdef");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveCopyTest,
    ::testing::Values(CopyCase{"unchanged", Change::None, platform::RemoveResult::Removed},
                      CopyCase{"rewrittenWithItsOldTime", Change::Rewritten, platform::RemoveResult::Changed},
                      CopyCase{"appended", Change::Appended, platform::RemoveResult::Changed},
                      CopyCase{"givenASecondName", Change::SecondLink, platform::RemoveResult::Changed},
                      CopyCase{"gone", Change::Gone, platform::RemoveResult::Gone}),
    [](const ::testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.label); });

TEST_F(RestoreTest, removedCopyGoesToTheRecycleBin)
{
    const fs::path copy = m_folder / L"Trip 02.jpg";
    write(copy, "copy");
    platform::EntryStatus status;
    ASSERT_TRUE(platform::statusIn(utf8(m_folder), "Trip 02.jpg", status));
    ASSERT_NE(status.changedNs, 0);
    std::vector<platform::win32::RecycledItem> before, after;
    ASSERT_TRUE(platform::win32::recycledFrom(copy.wstring(), before));
    std::string error;
    ASSERT_EQ(platform::removeIfUnchanged(utf8(m_folder), "Trip 02.jpg", status, &error),
              platform::RemoveResult::Removed)
        << error;
    EXPECT_FALSE(fs::exists(copy));
    ASSERT_TRUE(platform::win32::recycledFrom(copy.wstring(), after));
    EXPECT_EQ(after.size(), before.size() + 1);
}

// Where the disk has no recycle bin (a network drive), a copy that is unchanged goes for good,
// as it does on Linux: it is no file's only instance. Needs an environment arranged so; elsewhere
// it is skipped.
TEST_F(RestoreTest, unchangedCopyGoesWithoutRecycleBin)
{
    if (GetEnvironmentVariableW(L"QUILLET_TEST_RECYCLE_BIN_REFUSES", nullptr, 0) == 0)
        GTEST_SKIP() << "the recycle bin of this environment takes files";
    const fs::path copy = m_folder / L"Trip 03.jpg";
    write(copy, "copy");
    platform::EntryStatus status;
    ASSERT_TRUE(platform::statusIn(utf8(m_folder), "Trip 03.jpg", status));
    std::string error;
    EXPECT_EQ(platform::removeIfUnchanged(utf8(m_folder), "Trip 03.jpg", status, &error),
              platform::RemoveResult::Removed)
        << error;
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(RestoreTest, folderIsReachedOnlyAsItWas)
{
    const fs::path folder = m_folder / L"From";
    fs::create_directory(folder);
    platform::FolderIdentity identity;
    ASSERT_TRUE(platform::folderIdentity(utf8(folder), identity));
    EXPECT_EQ(platform::folderReachedAsItWas(utf8(folder) + "/", &identity), "");
    EXPECT_EQ(platform::folderReachedAsItWas(utf8(folder), nullptr), "");
    EXPECT_EQ(platform::folderReachedAsItWas("From/", nullptr), "is no full path");

    fs::rename(folder, m_folder / L"From before");
    EXPECT_EQ(platform::folderReachedAsItWas(utf8(folder), &identity), "is gone");
    fs::create_directory(folder);
    EXPECT_EQ(platform::folderReachedAsItWas(utf8(folder), &identity), "is another folder than the run's");

    write(m_folder / L"file", "");
    EXPECT_EQ(platform::folderReachedAsItWas(utf8(m_folder / L"file"), nullptr), "is no folder");
}

TEST_F(RestoreTest, plainNamesStayInsideTheirFolder)
{
    for (const char *name : {"a.jpg", "Trip 01.jpg", ".hidden"})
        EXPECT_TRUE(platform::isPlainName(name)) << name;
    for (const char *name : {"", ".", "..", "a/b", "a\\b", "a.jpg:stream", "C:"})
        EXPECT_FALSE(platform::isPlainName(name)) << name;
}

} // namespace
