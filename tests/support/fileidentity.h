#pragma once

#include "platform/filesystem.h"

#include <QByteArray>

#include <cstdint>

#include <sys/stat.h>

// The identity the platform layer gives a file, read here without it: the entry itself, a
// link not followed. All zero when nothing is there.
inline platform::FileIdentity identityOf(const QByteArray &path)
{
    struct stat status {};
    ::lstat(path.constData(), &status);
    platform::FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = std::uint64_t(status.st_size);
    identity.modifiedNs = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return identity;
}
