#pragma once

#include "platform/filesystem.h"

#include <functional>
#include <string>

// Forwards to a real file system, failing or interfering where a test asks. Permission
// bits do not stop root (the tests run as root in CI), so failures that a user would meet
// through permissions are made here instead.
class FaultyFileSystem : public platform::FileSystem {
public:
    explicit FaultyFileSystem(platform::FileSystem &real) : m_real(real) {}

    bool listFiles(const std::string &folder, std::vector<std::string> &names) override
    {
        ++listings;
        return m_real.listFiles(folder, names);
    }
    bool readAttributes(const std::string &path, std::uint32_t &attributes) override
    {
        ++attributeReads;
        if (failAttributesOf && failAttributesOf(path))
            return false;
        return m_real.readAttributes(path, attributes);
    }
    bool findFirstFile(const std::string &path) override
    {
        ++existenceTests;
        return m_real.findFirstFile(path);
    }
    platform::CopyResult copyFile(const std::string &from, const std::string &to, platform::CopyMode mode,
                                  const platform::KeepGoing &keepGoing, std::string *error) override
    {
        ++copies;
        if (beforeCopy)
            beforeCopy(from, to);
        if (failCopyOf && failCopyOf(from, to))
            return platform::CopyResult::Failed;
        return m_real.copyFile(from, to, mode, keepGoing, error);
    }
    bool moveToTrash(const std::string &path) override
    {
        ++trashMoves;
        return m_real.moveToTrash(path);
    }

    std::function<bool(const std::string &path)> failAttributesOf;
    std::function<bool(const std::string &from, const std::string &to)> failCopyOf;
    std::function<void(const std::string &from, const std::string &to)> beforeCopy;

    int listings = 0;
    int attributeReads = 0;
    int existenceTests = 0;
    int copies = 0;
    int trashMoves = 0;

private:
    platform::FileSystem &m_real;
};
