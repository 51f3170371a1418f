#include "platform/linux/ownfolder.h"

#include <algorithm>
#include <mutex>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace platform::posix {

bool isPrivateGroup(gid_t group, const Account &user, const std::vector<std::string> &members,
                    const std::vector<Account> &others)
{
    if (group != user.group)
        return false;
    if (std::any_of(members.begin(), members.end(), [&](const std::string &member) { return member != user.name; }))
        return false;
    return std::none_of(others.begin(), others.end(),
                        [&](const Account &other) { return other.uid != user.uid && other.group == group; });
}

bool isPrivateGroupOf(uid_t uid, gid_t group)
{
    // The databases' enumeration (getpwent) keeps state of its own: one reader at a time.
    static std::mutex reading;
    const std::lock_guard lock(reading);

    std::vector<char> buffer(1 << 16);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    const Account user{found->pw_name, found->pw_uid, found->pw_gid};
    if (group != user.group)
        return false;

    struct group groupEntry;
    struct group *groupFound = nullptr;
    if (::getgrgid_r(group, &groupEntry, buffer.data(), buffer.size(), &groupFound) != 0 || !groupFound)
        return false;
    std::vector<std::string> members;
    for (char **member = groupFound->gr_mem; member && *member; ++member)
        members.emplace_back(*member);

    std::vector<Account> others;
    ::setpwent();
    while (const struct passwd *other = ::getpwent()) {
        if (other->pw_gid == group)
            others.push_back({other->pw_name, other->pw_uid, other->pw_gid});
    }
    ::endpwent();
    return isPrivateGroup(group, user, members, others);
}

bool othersMayWrite(const struct stat &status)
{
    if ((status.st_mode & S_IWOTH) != 0)
        return true;
    return (status.st_mode & S_IWGRP) != 0 && !isPrivateGroupOf(::geteuid(), status.st_gid);
}

} // namespace platform::posix
