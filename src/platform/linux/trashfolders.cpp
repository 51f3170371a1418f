#include "platform/linux/trashfolders.h"

#include "platform/linux/noreplace.h"
#include "platform/linux/ownfolder.h"
#include "platform/linux/posixfile.h"
#include "platform/linux/trashbasics.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace platform {

namespace {

using posix::Descriptor;
using posix::othersMayWrite;

bool mountIdOf(int fd, std::uint64_t &id)
{
    struct statx status;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0
        || !(status.stx_mask & STATX_MNT_ID))
        return false;
    id = status.stx_mnt_id;
    return true;
}

// Undoes the octal escapes the kernel writes into mount points ("\040" for a blank).
std::string unescapedMountField(const std::string &field)
{
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            const auto octal = [](char c) { return c >= '0' && c <= '7'; };
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), octal)) {
                plain += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        plain += field[i];
    }
    return plain;
}

struct MountLine {
    std::string point;
    std::string type;
};

bool findMount(std::uint64_t id, MountLine &mount)
{
    std::ifstream lines("/proc/self/mountinfo");
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::uint64_t lineId = 0;
        std::string parent, numbers, root, point;
        if (!(fields >> lineId >> parent >> numbers >> root >> point) || lineId != id)
            continue;
        const auto dash = line.find(" - ");
        if (dash == std::string::npos)
            return false;
        std::istringstream rest(line.substr(dash + 3));
        if (!(rest >> mount.type))
            return false;
        mount.point = unescapedMountField(point);
        return true;
    }
    return false;
}

// File systems whose content is gone at the next start or that belong to the system, and
// the places where the system itself mounts: the desktop shows no trash of theirs, so an
// entry put there could be neither found nor restored.
bool isSystemMount(const MountLine &mount)
{
    static constexpr std::array<std::string_view, 32> types{
        "tmpfs",    "ramfs",     "overlay",    "devtmpfs", "proc",     "sysfs",      "cgroup",   "cgroup2",
        "devpts",   "mqueue",    "hugetlbfs",  "debugfs",  "tracefs",  "securityfs", "pstore",   "bpf",
        "configfs", "fusectl",   "autofs",     "rootfs",   "squashfs", "efivarfs",   "binfmt_misc", "nsfs",
        "rpc_pipefs", "nfsd",    "selinuxfs",  "ecryptfs", "aufs",     "iso9660",    "udf",      "erofs"};
    static constexpr std::array<std::string_view, 22> points{
        "/",        "/boot",    "/boot/efi",  "/efi",     "/etc", "/home", "/opt",     "/root", "/srv", "/tmp", "/usr",
        "/var",     "/var/tmp", "/var/log",   "/var/cache", "/var/lib", "/run", "/dev", "/dev/shm", "/proc", "/sys",
        "/mnt"};
    return std::find(types.begin(), types.end(), mount.type) != types.end()
        || std::find(points.begin(), points.end(), mount.point) != points.end()
        || (mount.point.starts_with("/run/") && !mount.point.starts_with("/run/media/"))
        || mount.point.starts_with("/sys/") || mount.point.starts_with("/proc/") || mount.point.starts_with("/dev/");
}

// Opens (making it private first when missing) the folder name inside parent, never
// through a link, and only one of this user's that no one else may write into (its own
// private group may: othersMayWrite).
int openOwnFolder(int parent, const char *name, std::string &why, const std::string &shownPath)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        why = failureText("cannot make " + shownPath, errno);
        return -1;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP || errno == ENOTDIR ? shownPath + " is not a folder"
                                                 : failureText("cannot open " + shownPath, errno);
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || othersMayWrite(status)) {
        ::close(fd);
        why = shownPath + " belongs to another user or is open to others";
        return -1;
    }
    return fd;
}

// info/ and files/ of the trash folder held open as trash; false with why set.
bool openTrashParts(int trash, TrashFolders::Folder &folder, const std::string &shownPath)
{
    folder.info = openOwnFolder(trash, "info", folder.failure, shownPath + "/info");
    if (folder.info < 0)
        return false;
    folder.files = openOwnFolder(trash, "files", folder.failure, shownPath + "/files");
    if (folder.files < 0)
        return false;
    if (::faccessat(folder.info, ".", W_OK | X_OK, AT_EACCESS) != 0
        || ::faccessat(folder.files, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        folder.failure = failureText("cannot write into " + shownPath, errno);
        return false;
    }
    struct stat status;
    if (::fstat(folder.files, &status) != 0 || !folderPath(folder.files, folder.filesPath)) {
        folder.failure = shownPath + " has no path";
        return false;
    }
    folder.device = status.st_dev;
    folder.filesInode = status.st_ino;
    folder.renameKeepsTimes = posix::renameKeepsTimes(folder.files);
    folder.opened = true;
    folder.failure.clear();
    return true;
}

} // namespace

void TrashFolders::Folder::close()
{
    if (info >= 0)
        ::close(info);
    if (files >= 0)
        ::close(files);
    info = files = -1;
    opened = false;
}

TrashFolders::~TrashFolders()
{
    m_home.close();
    for (auto &[id, folder] : m_mounts)
        folder.close();
}

// Opened once and kept: a trash emptied by removing its folders is found gone by the next
// move into it, and opened (and made) again from its path then.
bool TrashFolders::openHome(bool again)
{
    if (!again && m_home.info >= 0 && m_home.files >= 0)
        return true;
    m_home.close();
    // Known even when the trash cannot be used: files there have no other trash.
    struct stat dataStatus;
    m_home.device = ::stat(m_dataHome.c_str(), &dataStatus) == 0 ? dataStatus.st_dev : 0;
    if (m_dataHome.empty() || m_dataHome.front() != '/') {
        m_home.failure = "the home trash has no place: the data folder \"" + m_dataHome + "\" is not a full path";
        return false;
    }
    const std::string trash = m_dataHome + "/Trash";
    // The data folder itself may be missing in a fresh home.
    for (std::size_t slash = 1; slash != std::string::npos; slash = m_dataHome.find('/', slash + 1))
        ::mkdir(m_dataHome.substr(0, slash).c_str(), 0700);
    ::mkdir(m_dataHome.c_str(), 0700);
    if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) {
        m_home.failure = failureText("cannot make the trash " + trash, errno);
        return false;
    }
    const Descriptor folder(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        m_home.failure = errno == ENOTDIR ? "the trash " + trash + " is not a folder"
                                          : failureText("cannot open the trash " + trash, errno);
        return false;
    }
    struct stat status;
    if (::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid() || othersMayWrite(status)) {
        m_home.failure = "the trash " + trash + " belongs to another user or is open to others";
        return false;
    }
    if (!openTrashParts(folder.get(), m_home, "the trash " + trash)) {
        m_home.close();
        return false;
    }
    return true;
}

const TrashFolders::Folder &TrashFolders::ofMount(int folder, std::uint64_t &mountId, bool &mountKnown, dev_t device,
                                                 bool again)
{
    static Folder none;
    if (!mountKnown)
        mountKnown = mountIdOf(folder, mountId);
    if (!mountKnown) {
        none.failure = "its mount is not known";
        return none;
    }
    const std::uint64_t id = mountId;
    Folder &trash = m_mounts[id];
    if (!again && trash.info >= 0 && trash.files >= 0 && trash.device == device)
        return trash;
    if (!again && trash.opened && trash.info < 0 && !trash.failure.empty())
        return trash;
    trash.close();

    MountLine mount;
    if (!findMount(id, mount)) {
        trash.failure = "its mount is not known";
        return trash;
    }
    if (isSystemMount(mount)) {
        trash.failure = mount.point + " (" + mount.type + ") keeps no trash of its own";
        trash.opened = true;
        return trash;
    }
    // The mount's top folder, as long as it is still the one the entry lies on (nothing
    // mounted over it meanwhile).
    const Descriptor top(::open(mount.point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::uint64_t topId = 0;
    struct stat topStatus;
    if (top.get() < 0 || !mountIdOf(top.get(), topId) || topId != id || ::fstat(top.get(), &topStatus) != 0
        || topStatus.st_dev != device) {
        trash.failure = "the top of its mount " + mount.point + " cannot be reached";
        return trash;
    }
    const std::string uid = std::to_string(::geteuid());
    const std::string topText = mount.point == "/" ? "" : mount.point;

    // The administrator's shared trash, when it is there: a sticky folder, never a link.
    const Descriptor shared(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat sharedStatus;
    if (shared.get() >= 0 && ::fstat(shared.get(), &sharedStatus) == 0 && (sharedStatus.st_mode & S_ISVTX)) {
        std::string why;
        const Descriptor own(openOwnFolder(shared.get(), uid.c_str(), why, topText + "/.Trash/" + uid));
        if (own.get() >= 0 && openTrashParts(own.get(), trash, "the trash " + topText + "/.Trash/" + uid))
            return trash;
        trash.close();
    }
    // Else the user's own.
    const std::string ownName = ".Trash-" + uid;
    std::string why;
    const Descriptor own(openOwnFolder(top.get(), ownName.c_str(), why, "the trash " + topText + "/" + ownName));
    if (own.get() < 0) {
        trash.failure = why;
        return trash;
    }
    if (!openTrashParts(own.get(), trash, "the trash " + topText + "/" + ownName))
        trash.close();
    return trash;
}

} // namespace platform
