#pragma once

#include "platform/filesystem.h"

// Passes every call on to another file system, so that a test double overrides only the
// calls it changes.
class ForwardingFileSystem : public platform::FileSystem {
public:
    explicit ForwardingFileSystem(platform::FileSystem &real) : m_real(real) {}

    bool listFiles(const std::string &folder, std::vector<std::string> &names,
                   std::vector<std::string> *links = nullptr) override
    {
        return m_real.listFiles(folder, names, links);
    }
    // The run lists through this one: a double that changes what a listing yields overrides
    // it as well as listFiles.
    bool visitFiles(const std::string &folder, const platform::TakeListedFile &take) override
    {
        return m_real.visitFiles(folder, take);
    }
    bool readAttributes(const std::string &path, std::uint32_t &attributes,
                        platform::FileIdentity *identity = nullptr) override
    {
        return m_real.readAttributes(path, attributes, identity);
    }
    bool anyFileMatches(const std::string &path) override { return m_real.anyFileMatches(path); }
    platform::EntryKind entryAt(const std::string &path) override { return m_real.entryAt(path); }
    bool opensForReading(const std::string &path, bool followLink, std::string *error) override
    {
        return m_real.opensForReading(path, followLink, error);
    }
    platform::EntryKind entryForNewName(const std::string &path) override { return m_real.entryForNewName(path); }
    platform::CopyOutcome copyFile(const std::string &from, const std::string &to, platform::CopyMode mode,
                                   const platform::KeepGoing &keepGoing,
                                   const platform::FileIdentity *listed = nullptr) override
    {
        return m_real.copyFile(from, to, mode, keepGoing, listed);
    }
    // Copies made ahead on other threads go through only where a test asks for them: a double
    // that changes copyFile would not see them otherwise.
    bool preparesCopies() const override { return forwardsPreparedCopies && m_real.preparesCopies(); }
    platform::PreparedOutcome prepareCopy(const std::string &from, const std::string &toFolder,
                                          const platform::KeepGoing &keepGoing) override
    {
        return m_real.prepareCopy(from, toFolder, keepGoing);
    }
    platform::CopyOutcome publishCopy(platform::PreparedCopy &prepared, const std::string &to) override
    {
        return m_real.publishCopy(prepared, to);
    }
    bool moveToTrash(const std::string &path, const platform::FileIdentity *expected = nullptr,
                     std::string *trashedAs = nullptr, std::string *failure = nullptr) override
    {
        return m_real.moveToTrash(path, expected, trashedAs, failure);
    }
    bool removeLeftoverTemporaries(const std::string &folder) override
    {
        return m_real.removeLeftoverTemporaries(folder);
    }
    void openRunFolders(const std::string &fromFolder, const std::string &toFolder) override
    {
        m_real.openRunFolders(fromFolder, toFolder);
    }
    void closeRunFolders() override { m_real.closeRunFolders(); }
    std::string nameNotHeld(const std::string &folder, const std::string &name) override
    {
        return m_real.nameNotHeld(folder, name);
    }
    void setPublishSteps(platform::PublishSteps steps) override { m_real.setPublishSteps(std::move(steps)); }

    bool forwardsPreparedCopies = false;

private:
    platform::FileSystem &m_real;
};
