#pragma once

#include "platform/filesystem.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

// The native file system with faults put in where a test asks: what a user meets through a
// full disk or lost write permission, made here because permission bits do not stop root
// (the tests run as root in CI) and a small file system cannot be mounted everywhere.
class FaultFileSystem : public platform::FileSystem {
public:
    explicit FaultFileSystem(platform::FileSystem &real) : m_real(real) {}

    bool listFiles(const std::string &folder, std::vector<std::string> &names) override
    {
        if (listingFails) {
            names.clear();
            return false;
        }
        return m_real.listFiles(folder, names);
    }
    bool readAttributes(const std::string &path, std::uint32_t &attributes) override
    {
        return m_real.readAttributes(path, attributes);
    }
    bool findFirstFile(const std::string &path) override { return m_real.findFirstFile(path); }

    platform::CopyResult copyFile(const std::string &from, const std::string &to, platform::CopyMode mode,
                                  const platform::KeepGoing &keepGoing, std::string *error) override
    {
        if (beforeCopy)
            beforeCopy(m_copies, from, to);
        ++m_copies;
        if (failAfterCopies && m_copies > *failAfterCopies)
            return fail(error, to, EROFS);
        if (spaceLeft) {
            struct stat status;
            if (::stat(from.c_str(), &status) != 0)
                return fail(error, from, errno);
            if (status.st_size > *spaceLeft)
                return fail(error, to, ENOSPC);
            const platform::CopyResult result = m_real.copyFile(from, to, mode, keepGoing, error);
            if (result == platform::CopyResult::Ok)
                *spaceLeft -= status.st_size;
            return result;
        }
        return m_real.copyFile(from, to, mode, keepGoing, error);
    }

    bool moveToTrash(const std::string &path) override { return m_real.moveToTrash(path); }

    // Bytes the To folder still takes; a copy that needs more fails with "no space".
    std::optional<long long> spaceLeft;
    // Copies after this many fail as on a read-only file system.
    std::optional<int> failAfterCopies;
    bool listingFails = false;
    // Called with the number of copies made so far, before each copy.
    std::function<void(int copiesSoFar, const std::string &from, const std::string &to)> beforeCopy;

private:
    static platform::CopyResult fail(std::string *error, const std::string &path, int code)
    {
        if (error)
            *error = path + ": " + std::strerror(code);
        return platform::CopyResult::Failed;
    }

    platform::FileSystem &m_real;
    int m_copies = 0;
};
