#pragma once

// Whether anyone but the user can write into a folder (or file) the program keeps as the
// user's own: its trash and its state folder.

#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform::posix {

// An account as the rule reads it.
struct Account {
    std::string name;
    uid_t uid;
    gid_t group; // its primary group
};

// The rule: an entry that others (the world) may write to is open to others; one that its
// group may write to is open to others unless that group is the user's private group, which
// is how a system with user private groups and a login umask of 0002 makes every folder of
// the user's (group-writable, the group holding only the user). The group is private to the
// user when it is the user's primary group, no account but the user's names it as a member,
// and no other account has it as its primary group. Anything the rule cannot read makes the
// group count as shared.
// user: the account of the user (its name and primary group); members: the group's
// member list; others: every other account known.
bool isPrivateGroup(gid_t group, const Account &user, const std::vector<std::string> &members,
                    const std::vector<Account> &others);

// The same rule with the system's own accounts (the password and group databases).
bool isPrivateGroupOf(uid_t user, gid_t group);

// True when, besides its owner, someone may write to the entry of this status by the rule
// above. The owner is checked apart.
bool othersMayWrite(const struct stat &status);

} // namespace platform::posix
