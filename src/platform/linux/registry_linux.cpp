#include "platform/linux/registry_linux.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Layout below the store folder: one folder per root ("HKEY_CURRENT_USER"), then one
// folder per key component, each name percent-encoded so that any byte is safe in a file
// name. A key's values sit in the file ".values" of its folder; since "." is always
// encoded in key names, that file and its temporary siblings can never be taken for a key.
//
// The values file is one header line "QuilletRegistry 1 <sha-256 of the rest>" and then
// one line "name=data" per value, both percent-encoded. The checksum lets a truncated,
// garbled or foreign file read as holding no values instead of handing back a cut value.

namespace platform {

namespace {

constexpr RegResult RegInvalidParameter = 87;
constexpr RegResult RegBadPathname = 161;
constexpr RegResult RegKeyDeleted = 1018;
// The rights that change a key: setting values and creating sub-keys.
constexpr std::uint32_t KeyChangeRights = 0x0006;

constexpr mode_t PrivateFolderMode = 0700;
constexpr mode_t PrivateFileMode = 0600;
// Far beyond anything the program writes; a larger file is not ours.
constexpr qint64 MaxValuesFileSize = 16 * 1024 * 1024;

const QByteArray ValuesFileName = QByteArrayLiteral(".values");
const QByteArray HeaderStart = QByteArrayLiteral("QuilletRegistry 1 ");

using ValueMap = std::map<QByteArray, QByteArray>;

const char *rootFolderName(RegKey root)
{
    for (const RootKey &predefined : RootKeys) {
        if (predefined.key == root)
            return predefined.name;
    }
    return nullptr;
}

QByteArray encoded(const QByteArray &name)
{
    return name.toPercentEncoding(QByteArray(), QByteArrayLiteral("."));
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool isFolder(const QString &path)
{
    struct stat info {};
    return ::stat(nativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Inside the store nothing is followed: a link there can only be damage, and following
// it would read or write outside the store.
bool isOwnFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(nativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}


// A folder made here is private whatever the umask; one that exists is left as it is.
// ownFolder: inside the store, where a link in the folder's place is not taken for it.
bool makePrivateFolder(const QString &path, bool ownFolder = false)
{
    const QByteArray native = nativePath(path);
    if (::mkdir(native.constData(), PrivateFolderMode) == 0)
        return ::chmod(native.constData(), PrivateFolderMode) == 0;
    return errno == EEXIST && (ownFolder ? isOwnFolder(path) : isFolder(path));
}

bool makePrivateFolders(const QString &path)
{
    if (isFolder(path))
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makePrivateFolders(parent))
        return false;
    return makePrivateFolder(path);
}

// Anything that is unreadable, cut short, altered or not ours holds no values.
ValueMap readValues(const QString &keyFolder)
{
    const QString path = keyFolder + QLatin1Char('/') + QString::fromLatin1(ValuesFileName);
    // Opened without following a link and without waiting on a pipe; anything but a
    // regular file (a pipe or device would block or never end) reads as damage.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    if (file.size() > MaxValuesFileSize)
        return {};
    // Sized by the file, not by the limit: read(n) sets aside n bytes before reading, and
    // every settings read would cost a 16 MiB allocation. One byte more than the file held
    // a moment ago still cuts a file that grows meanwhile, which then fails its checksum.
    const QByteArray content = file.read(file.size() + 1);
    const qsizetype headerEnd = content.indexOf('\n');
    if (headerEnd < 0 || !content.startsWith(HeaderStart))
        return {};
    const QByteArray checksum = content.mid(HeaderStart.size(), headerEnd - HeaderStart.size());
    const QByteArray body = content.mid(headerEnd + 1);
    if (checksum != QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())
        return {};
    if (!body.isEmpty() && !body.endsWith('\n'))
        return {};

    ValueMap values;
    const QList<QByteArray> lines = body.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const qsizetype separator = lines[i].indexOf('=');
        if (separator < 0)
            return {};
        values[QByteArray::fromPercentEncoding(lines[i].left(separator))] =
            QByteArray::fromPercentEncoding(lines[i].mid(separator + 1));
    }
    return values;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Written beside the old file and renamed over it, so a kill at any moment leaves the old
// file or the new one. Done by hand rather than with QSaveFile because QSaveFile refuses to
// replace a file it cannot write to, and a store made unreadable must be repaired by the
// next write.
bool writeValues(const QString &keyFolder, const ValueMap &values, QString &why)
{
    QByteArray body;
    for (const auto &[name, data] : values)
        body += encoded(name) + '=' + encoded(data) + '\n';
    const QByteArray content =
        HeaderStart + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n' + body;

    const QString target = keyFolder + QLatin1Char('/') + QString::fromLatin1(ValuesFileName);
    const auto failed = [&](const QByteArray &path) {
        why = QFile::decodeName(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    // A folder in the values file's place can only be damage, but what it holds is not
    // ours to delete: it is moved aside under a name no key can have (key names never
    // begin with "."), and rename can then put the new file in its place. A link there is
    // replaced by the rename itself; its destination is never touched.
    if (isOwnFolder(target)) {
        QByteArray aside = nativePath(target) + ".damaged-XXXXXX";
        if (!::mkdtemp(aside.data()) || ::rename(nativePath(target).constData(), aside.constData()) != 0)
            return failed(nativePath(target));
    }

    QByteArray temporary = nativePath(target) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return failed(nativePath(keyFolder));
    const bool written = ::fchmod(fd, PrivateFileMode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    if (!written && errno == 0)
        errno = EIO;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        if (!written)
            errno = writeError;
        failed(nativePath(target));
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), nativePath(target).constData()) != 0) {
        failed(nativePath(target));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// A values file is made durable (written, flushed to the disk, renamed over the old one)
// by a thread of its own, so that the window never waits for the disk when it stores a
// setting: an flush takes tens of milliseconds on a busy disk, and much more on a slow one.
// Until its file is in place, every read in this process is answered from what was handed
// over, so a read always sees the last write; the program waits for what is still pending
// when it ends.
//
// Threads: write() and the reads run on any thread, the writing on the writer's; everything
// below m_mutex is guarded by it, and each wait has its predicate. The writer starts with the
// first write, through the start function that write brings; where it cannot start, that
// write and those queued before it are made on the caller's thread, and a later write tries
// to start it again.
class ValuesWriter {
public:
    static ValuesWriter &instance()
    {
        static ValuesWriter writer;
        return writer;
    }

    ~ValuesWriter()
    {
        waitUntilWritten();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread)
            m_thread->stopAndJoin();
    }

    void write(const QString &keyFolder, ValueMap values, const StartThread &startThread)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Pending &pending = m_pending[keyFolder];
        pending.values = std::move(values);
        ++pending.generation;
        if (!pending.queued) {
            pending.queued = true;
            m_queue.push_back(keyFolder);
        }
        if (!m_thread) {
            // Started under the lock: the writer's first look at the queue waits for it.
            m_thread.emplace(startThread);
            if (!m_thread->start([this](std::stop_token) { run(); }))
                m_thread.reset();
        }
        if (!m_thread) {
            while (!m_queue.empty())
                writeNext(lock);
            return;
        }
        lock.unlock();
        m_wake.notify_all();
    }

    std::optional<ValueMap> pendingValues(const QString &keyFolder)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(keyFolder);
        if (found == m_pending.end())
            return std::nullopt;
        return found->second.values;
    }

    void waitUntilWritten()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_pending.empty(); });
    }

    QString failure()
    {
        waitUntilWritten();
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_failure;
    }

private:
    struct Pending {
        ValueMap values;
        quint64 generation = 0;
        bool queued = false;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            writeNext(lock);
        }
    }

    // The first queued folder's values, written with the lock let go meanwhile.
    void writeNext(std::unique_lock<std::mutex> &lock)
    {
        const QString keyFolder = m_queue.front();
        m_queue.pop_front();
        Pending &pending = m_pending[keyFolder];
        pending.queued = false;
        const ValueMap values = pending.values;
        const quint64 generation = pending.generation;
        lock.unlock();
        // A write that fails is lost, as a setting that cannot be stored is; the file
        // on disk stays whole either way. The first failure is kept for the program's
        // end to report.
        QString why;
        const bool stored = writeValues(keyFolder, values, why);
        lock.lock();
        if (!stored && m_failure.isEmpty())
            m_failure = why;
        const auto written = m_pending.find(keyFolder);
        if (written != m_pending.end() && written->second.generation == generation && !written->second.queued)
            m_pending.erase(written);
        if (m_pending.empty())
            m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<QString, Pending> m_pending;
    std::deque<QString> m_queue;
    bool m_stop = false;
    QString m_failure;
    std::optional<WorkerThreads> m_thread; // there once the writer has started
};

ValueMap currentValues(const QString &keyFolder)
{
    if (std::optional<ValueMap> pending = ValuesWriter::instance().pendingValues(keyFolder))
        return *pending;
    return readValues(keyFolder);
}

class LinuxRegistry final : public Registry {
public:
    LinuxRegistry(const std::string &storeFolder, StartThread startThread)
        : m_storeFolder(storeFolder.empty() ? QString() : QDir::cleanPath(QString::fromStdString(storeFolder))),
          m_startThread(std::move(startThread))
    {
    }

    // What this registry stored is on the disk once it is gone, as after the program's end.
    ~LinuxRegistry() override { ValuesWriter::instance().waitUntilWritten(); }

    RegResult RegCreateKeyA(RegKey root, const std::string &subKey, RegKey &key) override
    {
        const std::optional<QString> base = baseFolder(root);
        if (!base)
            return m_storeFolder.isEmpty() ? RegAccessDenied : RegInvalidHandle;
        const std::optional<QStringList> components = keyComponents(subKey);
        if (!components)
            return RegBadPathname;
        if (!makePrivateFolders(*base))
            return RegAccessDenied;
        QString folder = *base;
        for (const QString &component : *components) {
            folder += QLatin1Char('/') + component;
            // A file where a key's folder belongs can only be damage to our own store; a
            // link there is left as it is and the key cannot be made.
            const QFileInfo entry(folder);
            if (entry.isFile() && !entry.isSymLink())
                QFile::remove(folder);
            if (!makePrivateFolder(folder, true))
                return RegAccessDenied;
        }
        key = openHandle(folder);
        return RegSuccess;
    }

    RegResult RegOpenKeyExA(RegKey root, const std::string &subKey, std::uint32_t, std::uint32_t access,
                            RegKey &key) override
    {
        const std::optional<QString> folder = keyFolder(root, subKey);
        if (!folder)
            return RegFileNotFound;
        if (!isOwnFolder(*folder)) {
            // The roots always exist, even before anything is stored below them.
            if (!isRoot(root) || !subKey.empty())
                return RegFileNotFound;
        } else {
            const int mode = (access & KeyChangeRights) ? W_OK | X_OK : R_OK | X_OK;
            if (::access(nativePath(*folder).constData(), mode) != 0)
                return RegAccessDenied;
        }
        key = openHandle(*folder);
        return RegSuccess;
    }

    RegResult RegSetValueExA(RegKey key, const std::string &valueName, std::uint32_t, std::uint32_t type,
                             const char *data, std::uint32_t length) override
    {
        const auto open = m_open.find(key);
        if (open == m_open.end())
            return RegInvalidHandle;
        if (type != RegStringType || (data == nullptr && length != 0))
            return RegInvalidParameter;
        const QString &folder = open->second;
        if (!isOwnFolder(folder) && !(isRootFolder(folder) && makePrivateFolders(folder)))
            return RegKeyDeleted;
        ValueMap values = currentValues(folder);
        values[QByteArray::fromStdString(valueName)] = QByteArray(data, static_cast<qsizetype>(length));
        ValuesWriter::instance().write(folder, std::move(values), m_startThread);
        return RegSuccess;
    }

    RegResult RegQueryValueExA(RegKey key, const std::string &valueName, std::uint32_t, std::uint32_t &type,
                               char *buffer, std::uint32_t &size) override
    {
        const auto open = m_open.find(key);
        if (open == m_open.end())
            return RegInvalidHandle;
        const ValueMap values = currentValues(open->second);
        const auto value = values.find(QByteArray::fromStdString(valueName));
        if (value == values.end())
            return RegFileNotFound;
        const auto needed = static_cast<std::uint32_t>(value->second.size() + 1);
        type = RegStringType;
        if (buffer == nullptr) {
            size = needed;
            return RegSuccess;
        }
        if (size < needed) {
            size = needed;
            return RegMoreData;
        }
        std::copy(value->second.cbegin(), value->second.cend(), buffer);
        buffer[needed - 1] = '\0';
        size = needed;
        return RegSuccess;
    }

    RegResult RegCloseKey(RegKey key) override
    {
        if (isRoot(key))
            return RegSuccess;
        return m_open.erase(key) == 1 ? RegSuccess : RegInvalidHandle;
    }

private:
    static bool isRoot(RegKey key) { return rootFolderName(key) != nullptr; }

    bool isRootFolder(const QString &folder) const
    {
        for (const RootKey &root : RootKeys) {
            const std::optional<QString> base = baseFolder(root.key);
            if (base && folder == *base)
                return true;
        }
        return false;
    }

    // An opened key may stand in for a root, as with the platform's own registry.
    std::optional<QString> baseFolder(RegKey root) const
    {
        // Without a folder there is no store; never fall back to the file system's root.
        if (m_storeFolder.isEmpty())
            return std::nullopt;
        if (const char *name = rootFolderName(root))
            return m_storeFolder + QLatin1Char('/') + QLatin1String(name);
        const auto open = m_open.find(root);
        if (open == m_open.end())
            return std::nullopt;
        return open->second;
    }

    static std::optional<QStringList> keyComponents(const std::string &subKey)
    {
        QStringList components;
        if (subKey.empty())
            return components;
        for (const QByteArray &name : QByteArray::fromStdString(subKey).split('\\')) {
            if (name.isEmpty())
                return std::nullopt;
            components << QString::fromLatin1(encoded(name));
        }
        return components;
    }

    std::optional<QString> keyFolder(RegKey root, const std::string &subKey) const
    {
        const std::optional<QString> base = baseFolder(root);
        const std::optional<QStringList> components = keyComponents(subKey);
        if (!base || !components)
            return std::nullopt;
        QString folder = *base;
        for (const QString &component : *components)
            folder += QLatin1Char('/') + component;
        return folder;
    }

    RegKey openHandle(const QString &folder)
    {
        const RegKey key = m_nextHandle++;
        m_open[key] = folder;
        return key;
    }

    QString m_storeFolder;
    StartThread m_startThread;
    std::map<RegKey, QString> m_open;
    // Well below the roots' values, so an opened key is never mistaken for a root.
    RegKey m_nextHandle = 1;
};

} // namespace

std::unique_ptr<Registry> makeUserRegistry(const std::string &storeFolder)
{
    return std::make_unique<LinuxRegistry>(storeFolder, StartThread{});
}

std::unique_ptr<Registry> makeLinuxRegistry(const std::string &storeFolder, StartThread startThread)
{
    return std::make_unique<LinuxRegistry>(storeFolder, std::move(startThread));
}

void waitForRegistryWrites() { ValuesWriter::instance().waitUntilWritten(); }

std::string registryWriteFailure() { return ValuesWriter::instance().failure().toStdString(); }

} // namespace platform
