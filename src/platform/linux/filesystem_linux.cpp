#include "platform/linux/filesystem_linux.h"

#include "platform/linux/copyengine.h"
#include "platform/linux/listing.h"
#include "platform/linux/runfolders.h"
#include "platform/linux/trashrouting.h"

namespace platform {

namespace {

// The file system as the run sees it, put together from one part per job: the run's held
// folders and the To folder's names (RunFolders), listing and attributes (Listing), the
// copies (CopyEngine, the only part the copying-ahead workers run) and the way to the trash
// (TrashRouting). Each part says which of its calls may run on which thread; openRunFolders
// and closeRunFolders run while no other call is under way.
class LinuxFileSystem final : public FileSystem {
public:
    explicit LinuxFileSystem(TemporaryKind temporaries)
        : m_listing(m_folders), m_copies(temporaries, m_folders), m_trash(m_folders)
    {
    }
    ~LinuxFileSystem() override { closeRunFolders(); }

    void openRunFolders(const std::string &fromFolder, const std::string &toFolder) override
    {
        closeRunFolders();
        m_folders.open(fromFolder, toFolder);
        m_copies.forgetRefusals();
    }
    void closeRunFolders() override
    {
        m_trash.closeRunFolders();
        m_folders.close();
    }

    bool listFiles(const std::string &folder, std::vector<std::string> &names,
                   std::vector<std::string> *links) override
    {
        return m_listing.listFiles(folder, names, links);
    }
    bool visitFiles(const std::string &folder, const TakeListedFile &take) override
    {
        return m_listing.visitFiles(folder, take);
    }
    bool readAttributes(const std::string &path, std::uint32_t &attributes, FileIdentity *identity) override
    {
        return m_listing.readAttributes(path, attributes, identity);
    }
    bool anyFileMatches(const std::string &path) override { return m_listing.anyFileMatches(path); }
    EntryKind entryAt(const std::string &path) override { return m_listing.entryAt(path); }
    EntryKind entryForNewName(const std::string &path) override { return m_listing.entryForNewName(path); }
    bool opensForReading(const std::string &path, bool followLink, std::string *error) override
    {
        return m_listing.opensForReading(path, followLink, error);
    }
    std::string nameNotHeld(const std::string &folder, const std::string &name) override
    {
        return m_listing.nameNotHeld(folder, name);
    }

    CopyOutcome copyFile(const std::string &from, const std::string &to, CopyMode mode, const KeepGoing &keepGoing,
                         const FileIdentity *listed) override
    {
        return m_copies.copyFile(from, to, mode, keepGoing, listed);
    }
    void setPublishSteps(PublishSteps steps) override { m_copies.setPublishSteps(std::move(steps)); }
    bool preparesCopies() const override { return m_copies.preparesCopies(); }
    PreparedOutcome prepareCopy(const std::string &from, const std::string &toFolder,
                                const KeepGoing &keepGoing) override
    {
        return m_copies.prepareCopy(from, toFolder, keepGoing);
    }
    CopyOutcome publishCopy(PreparedCopy &prepared, const std::string &to) override
    {
        return m_copies.publishCopy(prepared, to);
    }

    bool moveToTrash(const std::string &path, const FileIdentity *expected, std::string *trashedAs,
                     std::string *failure) override
    {
        return m_trash.moveToTrash(path, expected, trashedAs, failure);
    }
    bool removeLeftoverTemporaries(const std::string &folder) override
    {
        return m_trash.removeLeftoverTemporaries(folder);
    }

private:
    RunFolders m_folders; // first: the other parts resolve paths through it
    Listing m_listing;
    CopyEngine m_copies;
    TrashRouting m_trash;
};

} // namespace

std::unique_ptr<FileSystem> makeLinuxFileSystem(TemporaryKind temporaries)
{
    return std::make_unique<LinuxFileSystem>(temporaries);
}

std::unique_ptr<FileSystem> makeNativeFileSystem() { return makeLinuxFileSystem(TemporaryKind::Unnamed); }

} // namespace platform
