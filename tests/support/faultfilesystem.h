#pragma once

#include "support/forwardingfilesystem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

// A real file system with faults put in where a test asks, counting every call. What a
// user meets through lost permissions or a full disk is made here, because permission bits
// do not stop root (the tests run as root in CI) and a small file system cannot be mounted
// everywhere.
class FaultFileSystem : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;

    bool listFiles(const std::string &folder, std::vector<std::string> &names,
                   std::vector<std::string> *links = nullptr) override
    {
        ++listings;
        if (listingFails) {
            names.clear();
            return false;
        }
        return ForwardingFileSystem::listFiles(folder, names, links);
    }
    bool visitFiles(const std::string &folder, const platform::TakeListedFile &take) override
    {
        ++listings;
        if (listingFails)
            return false;
        return ForwardingFileSystem::visitFiles(folder, [&](const std::string &name, bool isLink) {
            ++filesListed;
            return take(name, isLink);
        });
    }
    bool readAttributes(const std::string &path, std::uint32_t &attributes,
                        platform::FileIdentity *identity = nullptr) override
    {
        ++attributeReads;
        if (failAttributesOf && failAttributesOf(path))
            return false;
        return ForwardingFileSystem::readAttributes(path, attributes, identity);
    }
    bool anyFileMatches(const std::string &path) override
    {
        ++existenceTests;
        return ForwardingFileSystem::anyFileMatches(path);
    }
    platform::EntryKind entryAt(const std::string &path) override
    {
        ++existenceTests;
        return ForwardingFileSystem::entryAt(path);
    }
    bool opensForReading(const std::string &path, bool followLink, std::string *error) override
    {
        if (failReadOf && failReadOf(path)) {
            if (error)
                *error = fail("cannot open " + path, EACCES).error.reason;
            return false;
        }
        return ForwardingFileSystem::opensForReading(path, followLink, error);
    }
    platform::EntryKind entryForNewName(const std::string &path) override
    {
        ++existenceTests;
        return ForwardingFileSystem::entryForNewName(path);
    }
    platform::CopyOutcome copyFile(const std::string &from, const std::string &to, platform::CopyMode mode,
                                   const platform::KeepGoing &keepGoing,
                                   const platform::FileIdentity *listed = nullptr) override
    {
        if (beforeCopy)
            beforeCopy(from, to);
        ++copies;
        if (failReadOf && failReadOf(from))
            return fail("cannot open " + from, EACCES);
        if (failCopyOf && failCopyOf(from, to))
            return fail(from, EACCES);
        if (failAfterCopies && copies > *failAfterCopies)
            return fail(to, EROFS);
        if (!spaceLeft)
            return ForwardingFileSystem::copyFile(from, to, mode, keepGoing, listed);
        struct stat status;
        if (::stat(from.c_str(), &status) != 0)
            return fail(from, errno);
        if (status.st_size > *spaceLeft)
            return fail(to, ENOSPC);
        platform::CopyOutcome result = ForwardingFileSystem::copyFile(from, to, mode, keepGoing, listed);
        if (result)
            *spaceLeft -= status.st_size;
        return result;
    }
    // Copies made ahead run on other threads: onPrepareChunk must be safe there.
    platform::PreparedOutcome prepareCopy(const std::string &from, const std::string &toFolder,
                                          const platform::KeepGoing &keepGoing) override
    {
        if (failPrepareOf) {
            if (const int code = failPrepareOf(from); code != 0)
                return code < 0 ? platform::unexpected(platform::CopyError{
                                      platform::CopyFailure::Failed, from + ": changed while it was copied", 0})
                                : fail(from, code);
        }
        const platform::KeepGoing watched = [&] {
            if (onPrepareChunk)
                onPrepareChunk(from);
            return keepGoing();
        };
        platform::PreparedOutcome prepared = ForwardingFileSystem::prepareCopy(from, toFolder, watched);
        if (prepared)
            ++preparedCopies;
        return prepared;
    }
    platform::CopyOutcome publishCopy(platform::PreparedCopy &prepared, const std::string &to) override
    {
        if (beforePublish)
            beforePublish(to);
        ++publishes;
        if (failPublishOf && failPublishOf(to))
            return fail(to, EIO);
        return ForwardingFileSystem::publishCopy(prepared, to);
    }
    bool moveToTrash(const std::string &path, const platform::FileIdentity *expected = nullptr,
                     std::string *trashedAs = nullptr, std::string *failure = nullptr) override
    {
        ++trashMoves;
        if (beforeTrash)
            beforeTrash(path);
        if (failTrashOf && failTrashOf(path))
            return false;
        return ForwardingFileSystem::moveToTrash(path, expected, trashedAs, failure);
    }
    bool removeLeftoverTemporaries(const std::string &folder) override
    {
        ++cleanUps;
        return ForwardingFileSystem::removeLeftoverTemporaries(folder);
    }

    // Every listing fails, as of a folder that cannot be read.
    bool listingFails = false;
    std::function<bool(const std::string &path)> failAttributesOf;
    // These files cannot be opened to be read, as another user's private files: their copy
    // fails, and so does the look whether they open.
    std::function<bool(const std::string &path)> failReadOf;
    // A copy it answers true for fails, as one from a source that cannot be read.
    std::function<bool(const std::string &from, const std::string &to)> failCopyOf;
    // Copies after this many fail as on a read-only file system.
    std::optional<int> failAfterCopies;
    // Bytes the To folder still takes; a copy that needs more fails with "no space".
    std::optional<long long> spaceLeft;
    // Called before each copy, while `copies` still counts only the ones before it.
    std::function<void(const std::string &from, const std::string &to)> beforeCopy;
    // Called before each move to the trash, as another program acting in between.
    std::function<void(const std::string &path)> beforeTrash;
    std::function<bool(const std::string &path)> failTrashOf; // the trash refuses these

    // The system's error a copy made ahead of from fails with (negative: one with no system
    // error, as of a file that changed), 0 for none; on a worker's thread.
    std::function<int(const std::string &from)> failPrepareOf;
    // Called on a worker's thread between the chunks of a copy made ahead.
    std::function<void(const std::string &from)> onPrepareChunk;
    // Called before a copy made ahead is given its name, as another program acting then.
    std::function<void(const std::string &to)> beforePublish;
    std::function<bool(const std::string &to)> failPublishOf; // publishing these fails

    std::atomic<int> preparedCopies{0};
    int publishes = 0;
    int listings = 0;
    int filesListed = 0; // files a listing handed over, up to where its reader stopped it
    std::atomic<int> attributeReads{0}; // a plan reads them on several threads
    int existenceTests = 0;
    int copies = 0;
    int trashMoves = 0;
    int cleanUps = 0;

private:
    static platform::Unexpected<platform::CopyError> fail(const std::string &path, int code)
    {
        return platform::unexpected(platform::CopyError{platform::CopyFailure::Failed,
                                                        path + ": " + std::strerror(code), code});
    }
};
