#include "platform/linux/freedesktoptrash.h"

#include "platform/linux/noreplace.h"
#include "platform/linux/ownfolder.h"
#include "platform/linux/posixfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace platform {

namespace {

// Far beyond any real clash of names; what is left past it stays where it is.
constexpr int kMaxNameNumber = 100000;
// The longest name a file system takes, less the record's ".trashinfo".
constexpr std::size_t kLongestName = NAME_MAX;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr std::size_t kLongestTrashName = kLongestName - kInfoSuffix.size();
// An extension longer than this is part of the name, not kept whole when it is shortened.
constexpr std::size_t kLongestKeptExtension = 16;

using posix::Descriptor;
using posix::identityOf;
using posix::othersMayWrite;

std::string failureText(const std::string &what, int error) { return what + ": " + std::strerror(error); }

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data.remove_prefix(std::size_t(put));
    }
    return true;
}

// Local time without a zone, as the trash format has it.
std::string dateText(std::time_t now)
{
    struct tm local;
    char text[32];
    if (!::localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return "1970-01-01T00:00:00";
    return text;
}

// The folder's own path as the kernel knows it, which stays right whatever the text
// given for it (relative, with "..", through links).
bool folderPath(int folder, std::string &path)
{
    char link[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = ::readlink(self.c_str(), link, sizeof link);
    if (length <= 0 || std::size_t(length) >= sizeof link || link[0] != '/')
        return false;
    path.assign(link, std::size_t(length));
    // A folder that was removed meanwhile has no path to go back to.
    constexpr std::string_view deleted = " (deleted)";
    return !(path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0);
}

bool isUsableFolder(int fd)
{
    struct stat status;
    // A folder removed while we hold it still opens, but takes nothing in.
    return fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_nlink > 0;
}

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
bool openTrashParts(int trash, FreedesktopTrash::Folder &folder, const std::string &shownPath)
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
    folder.opened = true;
    folder.failure.clear();
    return true;
}

// The cut of a name at most limit bytes long that splits no UTF-8 character.
std::size_t characterBoundary(const std::string &text, std::size_t limit)
{
    std::size_t cut = std::min(limit, text.size());
    for (int back = 0; back < 3 && cut > 0 && cut < text.size()
         && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
         ++back)
        --cut;
    return cut;
}

struct StepBack {
    int folder;
    std::string name;
    bool armed = true;
    ~StepBack()
    {
        if (armed)
            ::unlinkat(folder, name.c_str(), 0);
    }
};

bool syncFolder(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

} // namespace

// A record written ahead of its entry's move, in the info/ folder of the home trash.
struct FreedesktopTrash::AheadRecord {
    std::string name;     // of the entry
    std::string prefix;   // the record's path up to the name: its folder's, escaped
    int info = -1;        // the trash's own descriptor of the info/ folder for records ahead
    unsigned opening = 0; // of the home trash
    int number = 0;       // the attempt whose trash name it took
    std::string infoName;
    bool written = false; // stands in info/, and is still this record's to take back

    void drop()
    {
        if (written)
            ::unlinkat(info, infoName.c_str(), 0);
        written = false;
    }
};

// The thread that writes records ahead, one at a time. start() and finish() run on the
// trash's caller's thread, work() on the writer's; m_job, m_record and m_busy are guarded by
// m_mutex, and each wait has its predicate. Where no thread can start, start() writes the
// record itself, on the caller's thread.
class FreedesktopTrash::Writer {
public:
    explicit Writer(StartThread startThread) : m_thread(std::move(startThread))
    {
        m_threaded = m_thread.start([this](std::stop_token) { work(); });
    }
    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.stopAndJoin();
    }

    void start(std::unique_ptr<AheadRecord> job, std::string record)
    {
        if (!m_threaded) {
            write(*job, record);
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            m_record = std::move(record);
            m_busy = true;
        }
        m_changed.notify_all();
    }

    // The record last started, once written (or not); nullptr when none is waiting.
    std::unique_ptr<AheadRecord> finish()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        return std::move(m_job);
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_busy || m_quit; });
            if (!m_busy)
                return;
            AheadRecord &job = *m_job;
            const std::string &record = m_record;
            lock.unlock();
            write(job, record);
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }
    // As put writes a record: taken exclusively under the first free trash name.
    static void write(AheadRecord &job, const std::string &record)
    {
        for (int number = 1; number <= kMaxNameNumber; ++number) {
            const std::string infoName = trashEntryName(job.name, number) + std::string(kInfoSuffix);
            const int info =
                ::openat(job.info, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (info < 0) {
                if (errno == EEXIST)
                    continue;
                return;
            }
            const bool written = writeAll(info, record);
            if (::close(info) != 0 || !written) {
                ::unlinkat(job.info, infoName.c_str(), 0);
                return;
            }
            job.number = number;
            job.infoName = infoName;
            job.written = true;
            return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<AheadRecord> m_job;
    std::string m_record;
    bool m_busy = false;
    bool m_quit = false;
    bool m_threaded = false;
    WorkerThreads m_thread; // last: it starts once the rest is there
};

void FreedesktopTrash::Folder::close()
{
    if (info >= 0)
        ::close(info);
    if (files >= 0)
        ::close(files);
    info = files = -1;
    opened = false;
}

std::string escapedTrashPath(const std::string &path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        }
    }
    return escaped;
}

std::string trashEntryName(const std::string &name, int attempt)
{
    const std::string numbered = attempt <= 1 ? name : name + "." + std::to_string(attempt);
    if (numbered.size() <= kLongestTrashName)
        return numbered;
    // Too long for its record: the start of the name, a number that keeps it apart from
    // every other shortened name, and the extension a viewer goes by.
    std::string extension;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestKeptExtension)
        extension = name.substr(dot);
    const std::string mark = "~" + std::to_string(std::max(attempt, 1));
    const std::size_t room = kLongestTrashName - mark.size() - extension.size();
    return name.substr(0, characterBoundary(name, room)) + mark + extension;
}

FreedesktopTrash::FreedesktopTrash(std::string dataHome, StartThread startThread)
    : m_dataHome(std::move(dataHome)), m_startThread(std::move(startThread))
{
}

// Formed once a second: a run puts thousands of entries into the trash within a few.
const std::string &FreedesktopTrash::deletionDate()
{
    const std::time_t now = std::time(nullptr);
    if (now != m_dateSecond || m_dateText.empty()) {
        m_dateText = dateText(now);
        m_dateSecond = now;
    }
    return m_dateText;
}

std::string FreedesktopTrash::recordOf(const Origin &origin, const std::string &name)
{
    return "[Trash Info]\nPath=" + origin.m_escapedPrefix + escapedTrashPath(name) + "\nDeletionDate="
        + deletionDate() + "\n";
}

void FreedesktopTrash::prepareFrom(Origin &origin, const std::string &name)
{
    dropAhead();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return;
    std::string why;
    if (!readOrigin(origin, why) || origin.m_path.empty() || !openHomeTrash()
        || origin.m_status.st_dev != m_home.device
        || (origin.m_status.st_dev == m_home.device && origin.m_status.st_ino == m_home.filesInode))
        return;
    auto job = std::make_unique<AheadRecord>();
    job->name = name;
    job->prefix = origin.m_escapedPrefix;
    job->opening = m_homeOpenings;
    // A descriptor of its own, which a later opening of the home trash cannot close while a
    // record is being written: none is, whenever the trash is opened.
    if (m_aheadInfo < 0 || m_aheadOpening != m_homeOpenings) {
        if (m_aheadInfo >= 0)
            ::close(m_aheadInfo);
        m_aheadInfo = ::fcntl(m_home.info, F_DUPFD_CLOEXEC, 0);
        m_aheadOpening = m_homeOpenings;
    }
    if (m_aheadInfo < 0)
        return;
    job->info = m_aheadInfo;
    if (!m_writer)
        m_writer = std::make_unique<Writer>(m_startThread);
    m_writer->start(std::move(job), recordOf(origin, name));
}

std::unique_ptr<FreedesktopTrash::AheadRecord> FreedesktopTrash::takeAhead()
{
    return m_writer ? m_writer->finish() : nullptr;
}

void FreedesktopTrash::dropAhead()
{
    if (const std::unique_ptr<AheadRecord> ahead = takeAhead())
        ahead->drop();
}

FreedesktopTrash::~FreedesktopTrash()
{
    dropAhead();
    if (m_aheadInfo >= 0)
        ::close(m_aheadInfo);
    m_home.close();
    for (auto &[id, folder] : m_mounts)
        folder.close();
}

// Opened once and kept: a trash emptied by removing its folders is found gone by the next
// move into it, and opened (and made) again from its path then.
bool FreedesktopTrash::openHomeTrash(bool again)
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
    ++m_homeOpenings;
    return true;
}

// The trash of the mount the origin lies on, held by the mount's id. Its failure says why
// none can be used there. A mount that keeps no trash is known as such for as long as this
// trash is used.
const FreedesktopTrash::Folder &FreedesktopTrash::mountTrash(Origin &origin, dev_t device, bool again)
{
    static Folder none;
    if (!origin.m_mountKnown)
        origin.m_mountKnown = mountIdOf(origin.m_fd, origin.m_mountId);
    if (!origin.m_mountKnown) {
        none.failure = "its mount is not known";
        return none;
    }
    const std::uint64_t id = origin.m_mountId;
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

FreedesktopTrash::Result FreedesktopTrash::trash(const std::string &path, const FileIdentity *expected,
                                                 std::string *trashedAs, std::string *reason)
{
    const auto slash = path.rfind('/');
    const std::string folderText = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        if (reason)
            *reason = path + " names no file";
        return Result::Failed;
    }
    const Descriptor folder(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Result::NotExpected;
        if (reason)
            *reason = failureText("cannot open " + folderText, errno);
        return Result::Failed;
    }
    return trashIn(folder.get(), name, expected, trashedAs, reason);
}

FreedesktopTrash::Result FreedesktopTrash::trashIn(int folder, const std::string &name, const FileIdentity *expected,
                                                   std::string *trashedAs, std::string *reason)
{
    Origin origin(folder);
    return trashFrom(origin, name, expected, trashedAs, reason);
}

bool FreedesktopTrash::readOrigin(Origin &origin, std::string &why)
{
    if (origin.m_read)
        return true;
    if (::fstat(origin.m_fd, &origin.m_status) != 0) {
        why = failureText("cannot read the folder", errno);
        return false;
    }
    if (!folderPath(origin.m_fd, origin.m_path))
        origin.m_path.clear();
    // Every record of the folder's entries starts with the same path.
    origin.m_escapedPrefix = escapedTrashPath(origin.m_path == "/" ? "" : origin.m_path) + "/";
    origin.m_read = true;
    return true;
}

FreedesktopTrash::Result FreedesktopTrash::trashFrom(Origin &origin, const std::string &name,
                                                     const FileIdentity *expected, std::string *trashedAs,
                                                     std::string *reason)
{
    const auto fail = [&](std::string why) {
        if (reason)
            *reason = std::move(why);
        return Result::Failed;
    };
    // A record written ahead counts only for this very entry; any other goes.
    std::unique_ptr<AheadRecord> ahead = takeAhead();
    struct DropAhead {
        std::unique_ptr<AheadRecord> &record;
        ~DropAhead()
        {
            if (record)
                record->drop();
        }
    } dropAhead{ahead};
    if (ahead && ahead->name != name) {
        ahead->drop();
        ahead.reset();
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail(name + " names no file");
    const int folder = origin.m_fd;

    // The entry itself, never what a link points to: a link goes to the trash as a link.
    // What the caller expects is looked at once, right before the move (see put); an
    // answer that the entry would have given first is found by the same look on the way
    // out.
    Entry entry{name};
    if (expected) {
        entry.found = *expected;
        entry.device = dev_t(expected->device);
        entry.identityKnown = true;
    } else {
        const Result looked = lookAt(folder, entry);
        if (looked != Result::Trashed)
            return looked == Result::Failed ? fail(entry.refusal) : looked;
    }
    const auto settle = [&](Result result, std::string why) {
        if (!entry.looked && result == Result::Failed) {
            const Result looked = lookAt(folder, entry);
            if (looked != Result::Trashed)
                return looked == Result::Failed ? fail(entry.refusal) : looked;
        }
        return result == Result::Failed ? fail(std::move(why)) : result;
    };

    std::string why;
    if (!readOrigin(origin, why))
        return settle(Result::Failed, why + " of " + name);
    if (origin.m_path.empty())
        return settle(Result::Failed, "the folder of " + name + " has no path");
    if (ahead && ahead->prefix != origin.m_escapedPrefix) {
        // The same name in another folder: its trash name is free for this entry.
        ahead->drop();
        ahead.reset();
    }
    const auto original = [&] { return (origin.m_path == "/" ? "" : origin.m_path) + "/" + name; };
    const struct stat &folderStatus = origin.m_status;

    // A trash found gone (its folders removed, as some empty it) is opened again once.
    const auto putInto = [&](const Folder &trash, Way way, std::string &text, const auto &reopen) {
        Result result = put(trash, folder, folderStatus, origin, entry, way, ahead.get(), trashedAs, text);
        if (result == Result::Failed && m_lastError == ENOENT && !entry.refused) {
            const Folder *again = reopen();
            if (again && again->failure.empty())
                result = put(*again, folder, folderStatus, origin, entry, way, ahead.get(), trashedAs, text);
        }
        return result;
    };
    // The entry's own answer, when the look before the move gave one, comes as it is.
    const auto failWith = [&](std::string text) {
        return entry.refused ? fail(entry.refusal) : settle(Result::Failed, original() + ": " + text);
    };
    const auto reopenHome = [&]() -> const Folder * { return openHomeTrash(true) ? &m_home : nullptr; };

    const bool home = openHomeTrash();
    if (m_home.device == entry.device) {
        // The home trash's own file system: no other trash is the user's there.
        if (!home)
            return failWith(m_home.failure);
        const Result result = putInto(m_home, Way::Rename, why, reopenHome);
        if (result != Result::Failed)
            return result;
        // A bind mount of the home trash's file system refuses the rename; a copy gets there.
        if (m_lastError != EXDEV)
            return failWith(why);
    } else {
        const Folder &own = mountTrash(origin, entry.device);
        if (own.failure.empty()) {
            const Result result = putInto(own, Way::Rename, why,
                                          [&]() -> const Folder * { return &mountTrash(origin, entry.device, true); });
            if (result != Result::Failed)
                return result;
            if (m_lastError != EXDEV)
                return failWith(why);
        } else {
            why = own.failure;
        }
    }
    if (!home)
        return failWith(m_home.failure + (why.empty() ? "" : "; " + why));
    std::string copyWhy;
    const Result copied = putInto(m_home, Way::Copy, copyWhy, reopenHome);
    return copied == Result::Failed ? failWith(copyWhy) : copied;
}

// What stands at the entry's name: Trashed when it is a file or link the trash takes (and,
// on a later look, still the one first found), NotExpected when it is gone or another,
// Failed with the entry's refusal set when it cannot go.
FreedesktopTrash::Result FreedesktopTrash::lookAt(int folder, Entry &entry)
{
    entry.looked = true;
    if (::fstatat(folder, entry.name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Result::NotExpected;
        entry.refusal = failureText("cannot read " + entry.name, errno);
        return Result::Failed;
    }
    if (!entry.identityKnown) {
        entry.found = identityOf(entry.status);
        entry.device = entry.status.st_dev;
        entry.identityKnown = true;
    }
    // Written in place and given its old time back, it is no longer the file the caller means.
    if (!untouchedSince(entry.found, identityOf(entry.status)))
        return Result::NotExpected;
    if (!S_ISREG(entry.status.st_mode) && !S_ISLNK(entry.status.st_mode)) {
        entry.refusal = entry.name + (S_ISDIR(entry.status.st_mode) ? " is a folder" : " is not a regular file");
        return Result::Failed;
    }
    return Result::Trashed;
}

// Puts the entry into one trash: the record first, taken exclusively (which reserves the
// trash name, for us and for any other program trashing at the same moment), then the
// entry under the same name in files/.
FreedesktopTrash::Result FreedesktopTrash::put(const Folder &trash, int folder, const struct stat &folderStatus,
                                               const Origin &origin, Entry &entry, Way way, AheadRecord *ready,
                                               std::string *trashedAs, std::string &why)
{
    m_lastError = 0;
    const auto failed = [&](std::string text, int error) {
        m_lastError = error;
        why = error ? failureText(text, error) : text;
        return Result::Failed;
    };
    if (folderStatus.st_dev == trash.device && folderStatus.st_ino == trash.filesInode)
        return failed("it is in the trash already", 0);

    const std::string &name = entry.name;
    // The record written ahead for this entry, when it names the entry's own path and went
    // into this very trash.
    // A record written ahead counts only while it still stands: a trash emptied meanwhile
    // (its info/ removed, or its records) took it, and the entry must not go in without one.
    struct stat readyStatus;
    bool readyHere = ready && ready->written && way == Way::Rename && &trash == &m_home
        && ready->opening == m_homeOpenings && ready->name == name && ready->prefix == origin.m_escapedPrefix;
    if (readyHere && (::fstatat(trash.info, ready->infoName.c_str(), &readyStatus, AT_SYMLINK_NOFOLLOW) != 0
                      || !S_ISREG(readyStatus.st_mode))) {
        // Gone: nothing of it is left to take back, and its name may be this move's own now.
        ready->written = false;
        readyHere = false;
    }
    std::string record; // made when a record is written here
    for (int number = readyHere ? ready->number : 1; number <= kMaxNameNumber; ++number) {
        const std::string trashName = trashEntryName(name, number);
        const std::string infoName = trashName + std::string(kInfoSuffix);
        if (readyHere && number == ready->number) {
            // Now this move's own, to take back as any record of it.
            ready->written = false;
        } else {
            const int info = ::openat(trash.info, infoName.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (info < 0) {
                if (errno == EEXIST)
                    continue;
                return failed("cannot write a record into the trash", errno);
            }
            StepBack dropNew{trash.info, infoName};
            if (record.empty())
                record = recordOf(origin, name);
            const bool written = writeAll(info, record) && (way == Way::Rename || ::fsync(info) == 0);
            const int writeError = errno;
            if (::close(info) != 0 || !written)
                return failed("cannot write a record into the trash", written ? errno : writeError);
            dropNew.armed = false;
        }
        StepBack dropRecord{trash.info, infoName};

        // Looked at again right before the move, so that a file swapped in while the record
        // was written stays where it is. For an entry whose identity the caller gave, this is
        // the one look: what it finds stands as the first look's answer.
        const bool firstLook = !entry.looked;
        const Result looked = lookAt(folder, entry);
        if (looked != Result::Trashed) {
            if (looked == Result::NotExpected || !firstLook)
                return Result::NotExpected;
            entry.refused = true;
            return failed(entry.refusal, 0);
        }
        struct stat now;

        if (way == Way::Rename) {
            // Never onto a name in files/: a file there without its record is still someone's.
            // With its times: the undo knows the file in the trash by them.
            if (posix::renameKeepingTimes(folder, name.c_str(), trash.files, trashName.c_str(), RENAME_NOREPLACE)
                == 0) {
                dropRecord.armed = false;
                if (trashedAs)
                    *trashedAs = trash.filesPath + "/" + trashName;
                return Result::Trashed;
            }
            int failure = errno;
            if (failure == EEXIST)
                continue;
            // A file system without the no-replace rename (FAT and exFAT through FUSE): the
            // move that never replaces by whatever way it takes.
            if (posix::refusesTheCall(failure)) {
                posix::NoReplaceWays ways;
                ways.renameRefused = true;
                switch (posix::moveNoReplace(folder, name.c_str(), trash.files, trashName.c_str(), ways, failure)) {
                case posix::NoReplace::Named:
                    dropRecord.armed = false;
                    if (trashedAs)
                        *trashedAs = trash.filesPath + "/" + trashName;
                    return Result::Trashed;
                case posix::NoReplace::Taken:
                    continue;
                case posix::NoReplace::Failed:
                    break;
                }
            }
            if (failure == ENOENT) {
                // Either the entry went meanwhile, or the trash's files/ did.
                if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(now) != entry.found)
                    return Result::NotExpected;
            }
            return failed("cannot move it into the trash " + trash.filesPath, failure);
        }

        switch (copyInto(trash, folder, name, entry.status, trashName, why)) {
        case CopyOutcome::Taken:
            continue;
        case CopyOutcome::Changed:
            return Result::NotExpected;
        case CopyOutcome::Failed:
            // A files/ removed meanwhile is the one failure that opening the trash again mends.
            m_lastError = isUsableFolder(trash.files) ? 0 : ENOENT;
            return Result::Failed;
        case CopyOutcome::Copied:
            break;
        }
        // The copy and its record are on the disk; only now does the original go, and only
        // while it is still the file that was copied.
        StepBack dropCopy{trash.files, trashName};
        syncFolder(trash.info);
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(now) != entry.found)
            return Result::NotExpected;
        if (::unlinkat(folder, name.c_str(), 0) != 0) {
            if (errno == ENOENT)
                return Result::NotExpected;
            return failed("cannot remove it after its copy into the trash", errno);
        }
        dropCopy.armed = false;
        dropRecord.armed = false;
        if (trashedAs)
            *trashedAs = trash.filesPath + "/" + trashName;
        return Result::Trashed;
    }
    return failed("no free name in the trash " + trash.filesPath, 0);
}

// A whole copy of the entry in files/ under trashName, flushed to the disk: a file is
// written unnamed and named when complete, a link is made anew.
FreedesktopTrash::CopyOutcome FreedesktopTrash::copyInto(const Folder &trash, int folder, const std::string &name,
                                                         const struct stat &status, const std::string &trashName,
                                                         std::string &why)
{
    const std::string shown = trash.filesPath + "/" + trashName;
    if (S_ISLNK(status.st_mode)) {
        std::string target(std::size_t(status.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0 && errno != ENOENT && errno != EINVAL) {
            why = failureText("cannot read the link", errno);
            return CopyOutcome::Failed;
        }
        if (length < 0 || std::size_t(length) != std::size_t(status.st_size))
            return CopyOutcome::Changed;
        target.resize(std::size_t(length));
        if (::symlinkat(target.c_str(), trash.files, trashName.c_str()) != 0) {
            if (errno == EEXIST)
                return CopyOutcome::Taken;
            why = failureText("cannot copy it into the trash " + trash.filesPath, errno);
            return CopyOutcome::Failed;
        }
        // With the link's own time, which tells the copy for the original's.
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        ::utimensat(trash.files, trashName.c_str(), times, AT_SYMLINK_NOFOLLOW);
        syncFolder(trash.files);
        return CopyOutcome::Copied;
    }

    const Descriptor source(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (source.get() < 0 || ::fstat(source.get(), &opened) != 0 || identityOf(opened) != identityOf(status)) {
        if (source.get() < 0 && errno != ENOENT && errno != ELOOP) {
            why = failureText("cannot read it", errno);
            return CopyOutcome::Failed;
        }
        return CopyOutcome::Changed;
    }

    // Unnamed until complete, so that nothing half-written ever shows in the trash.
    Descriptor copy(::openat(trash.files, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    std::string temporary;
    if (copy.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            why = failureText("cannot copy it into the trash " + trash.filesPath, errno);
            return CopyOutcome::Failed;
        }
        for (int attempt = 0; attempt < 100 && copy.get() < 0; ++attempt) {
            temporary = ".quillet-partial-" + std::to_string(::getpid()) + "-" + std::to_string(::random());
            copy.reset(::openat(trash.files, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600));
            if (copy.get() < 0 && errno != EEXIST) {
                why = failureText("cannot copy it into the trash " + trash.filesPath, errno);
                return CopyOutcome::Failed;
            }
        }
        if (copy.get() < 0) {
            why = "no free temporary name in the trash " + trash.filesPath;
            return CopyOutcome::Failed;
        }
    }
    StepBack dropTemporary{trash.files, temporary, !temporary.empty()};
    int error = 0;
    std::string step;
    if (!posix::copyWhole(source.get(), copy.get(), opened, error, step)) {
        why = failureText(step.empty() ? "cannot copy it into the trash " + trash.filesPath
                                       : "the trash " + trash.filesPath + " cannot keep " + step,
                          error);
        return CopyOutcome::Failed;
    }
    struct stat after;
    if (::fstat(source.get(), &after) != 0 || identityOf(after) != identityOf(status)) {
        why = "it changed while it was copied";
        return CopyOutcome::Changed;
    }

    if (temporary.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
        if (::linkat(copy.get(), "", trash.files, trashName.c_str(), AT_EMPTY_PATH) != 0
            && (errno == EEXIST
                || ::linkat(AT_FDCWD, self.c_str(), trash.files, trashName.c_str(), AT_SYMLINK_FOLLOW) != 0)) {
            if (errno == EEXIST)
                return CopyOutcome::Taken;
            why = failureText("cannot name the copy " + shown, errno);
            return CopyOutcome::Failed;
        }
    } else {
        posix::NoReplaceWays ways;
        int failure = 0;
        switch (posix::moveNoReplace(trash.files, temporary.c_str(), trash.files, trashName.c_str(), ways, failure)) {
        case posix::NoReplace::Named:
            dropTemporary.armed = false;
            break;
        case posix::NoReplace::Taken:
            return CopyOutcome::Taken;
        case posix::NoReplace::Failed:
            why = failureText("cannot name the copy " + shown, failure);
            return CopyOutcome::Failed;
        }
    }
    if (copy.close() != 0) {
        why = failureText("cannot write " + shown, errno);
        ::unlinkat(trash.files, trashName.c_str(), 0);
        return CopyOutcome::Failed;
    }
    if (!syncFolder(trash.files)) {
        why = failureText("cannot flush the trash " + trash.filesPath, errno);
        ::unlinkat(trash.files, trashName.c_str(), 0);
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

} // namespace platform
