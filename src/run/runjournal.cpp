#include "runjournal.h"

#include "platform/restore.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QHash>
#include <QList>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

const QByteArray Version1 = QByteArrayLiteral("quillet-journal 1");
constexpr std::string_view Version2 = "quillet-journal 2";
constexpr std::string_view VersionPrefix = "quillet-journal ";

std::string withSeparator(std::string folder)
{
#ifdef _WIN32
    // A folder the system names, resolved or typed, may end in its own separator.
    if (folder.ends_with('\\'))
        return folder;
#endif
    if (!folder.empty() && !folder.ends_with('/'))
        folder += '/';
    return folder;
}

// The journal outlives the working folder of the run that wrote it.
std::string absoluteFolder(const std::string &folder)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    return withSeparator(error ? folder : absolute.string());
}

template <typename Number> void putNumber(std::string &out, Number number)
{
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    out += ' ';
    out.append(digits, written.ptr);
}

// Its length, a colon and its bytes as they are.
void putText(std::string &out, std::string_view text)
{
    putNumber(out, text.size());
    out += ':';
    out.append(text);
}

void putIdentity(std::string &out, const platform::FileIdentity &identity)
{
    putNumber(out, quint64(identity.device));
    putNumber(out, quint64(identity.inode));
    putNumber(out, quint64(identity.size));
    putNumber(out, qint64(identity.modifiedNs));
}

// The name path has in folder; a path elsewhere is kept whole, and so names no entry of the
// folder for whoever reads it back.
std::string_view nameIn(const std::string &path, const std::string &folder)
{
    if (!folder.empty() && path.size() > folder.size() && path.starts_with(folder))
        return std::string_view(path).substr(folder.size());
    return path;
}

std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }

std::string decoded(const QByteArray &field) { return QByteArray::fromPercentEncoding(field).toStdString(); }

bool readIdentity(const QList<QByteArray> &fields, qsizetype at, platform::FileIdentity &identity)
{
    if (fields.size() < at + 4)
        return false;
    bool ok[4] = {};
    identity.device = fields[at].toULongLong(&ok[0]);
    identity.inode = fields[at + 1].toULongLong(&ok[1]);
    identity.size = fields[at + 2].toULongLong(&ok[2]);
    identity.modifiedNs = fields[at + 3].toLongLong(&ok[3]);
    return ok[0] && ok[1] && ok[2] && ok[3];
}

QString whyNotTrusted(platform::PrivateState state, const QString &path)
{
    switch (state) {
    case platform::PrivateState::Ok:
    case platform::PrivateState::Missing:
        return QString();
    case platform::PrivateState::Link:
        return path + QStringLiteral(" or its folder is a symbolic link");
    case platform::PrivateState::NotRegular:
        return path + QStringLiteral(" or its folder is not of its kind");
    case platform::PrivateState::NotOwned:
        return path + QStringLiteral(" or its folder belongs to another user");
    case platform::PrivateState::OpenToOthers:
        return path + QStringLiteral(" or its folder can be written by other users");
    case platform::PrivateState::Failed:
        return path + QStringLiteral(" cannot be read");
    }
    return QString();
}

} // namespace

RunJournal::RunJournal(QString folder) : m_folder(std::move(folder)) {}

RunJournal::~RunJournal() { close(); }

QString RunJournal::defaultFolder()
{
#ifdef Q_OS_WIN
    // The user's local application data, which stays on this machine.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillet");
#endif
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is to be ignored, as every XDG base folder's.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillet");
}

QString RunJournal::filePath() const { return m_folder + QStringLiteral("/last-run"); }

void RunJournal::fail(const std::string &cause)
{
    if (!m_failed)
        m_failure = filePath() + QStringLiteral(" cannot be written: ") + QString::fromLocal8Bit(cause);
    m_failed = true;
}

void RunJournal::flush()
{
    if (m_fd >= 0 && !m_pending.empty()) {
        errno = 0;
        if (platform::writeAll(m_fd, m_pending)) {
            m_written += m_pending.size();
            m_answerPending = false;
        } else {
            const int code = errno ? errno : ENOSPC;
            // Cut back to the last write that went in whole: what follows a record cut short
            // could not be read back as written. The run stops at this failure.
            platform::truncateFile(m_fd, m_written);
            m_lost = m_lost || m_answerPending;
            fail(std::strerror(code));
            platform::syncAndClose(m_fd);
            m_fd = -1;
        }
    }
    m_pending.clear();
}

void RunJournal::close()
{
    if (m_runPending && m_fd >= 0) {
        // The run changed nothing: the last run's journal stays as it was.
        platform::syncAndClose(m_fd);
        platform::removeFreshPrivateFile(bytes(m_folder), m_fresh);
        m_fd = -1;
    }
    m_runPending = false;
    flush();
    if (m_fd >= 0)
        platform::syncAndClose(m_fd);
    m_fd = -1;
}

bool RunJournal::runBegins(const std::string &fromPrefix, const std::string &toPrefix)
{
    close();
    m_failed = false;
    m_lost = false;
    m_failure.clear();
    m_answerPending = false;
    m_written = 0;
    m_from = withSeparator(fromPrefix);
    m_to = withSeparator(toPrefix);
    m_trashFolders.clear();
    m_started = QDateTime::currentSecsSinceEpoch();
    m_startPending = false;
    std::string cause;
    m_fd = platform::createFreshPrivateFile(bytes(m_folder), "last-run", m_fresh, &cause);
    if (m_fd < 0) {
        fail(cause);
        return false;
    }
    // Its first line goes in now: a disk with no room left for it stops the run here.
    const std::string version = std::string(Version2) + '\n';
    errno = 0;
    if (!platform::writeAll(m_fd, version)) {
        fail(std::strerror(errno ? errno : ENOSPC));
        platform::syncAndClose(m_fd);
        m_fd = -1;
        platform::removeFreshPrivateFile(bytes(m_folder), m_fresh);
        return false;
    }
    m_written = version.size();
    m_runPending = true;
    return true;
}

namespace {

// The folder as the journal names it: where it resolves to, so that an undo can reach it
// again without following a link.
std::string resolvedFolder(const std::string &folder)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    return error || resolved.empty() ? absoluteFolder(folder) : withSeparator(resolved.string());
}

} // namespace

std::string &RunJournal::record(std::string_view kind)
{
    if (m_runPending) {
        // The run's first step puts its journal in the last one's place, once the journal names
        // the run's folders: a journal that cannot tell them never takes the last one's place.
        m_runPending = false;
        std::string header = "from";
        putText(header, resolvedFolder(m_from));
        header += "\nto";
        putText(header, resolvedFolder(m_to));
        header += '\n';
        platform::FolderIdentity from, to;
        if (platform::folderIdentity(m_from, from) && platform::folderIdentity(m_to, to)) {
            header += "folders";
            putNumber(header, from.device);
            putNumber(header, from.inode);
            putNumber(header, to.device);
            putNumber(header, to.inode);
            header += '\n';
        }
        m_startPending = true;
        std::string cause;
        errno = 0;
        if (!platform::writeAll(m_fd, header)) {
            cause = std::strerror(errno ? errno : ENOSPC);
        } else {
            m_written += header.size();
            if (!platform::putFreshPrivateFileInPlace(bytes(m_folder), m_fresh, "last-run", &cause) && cause.empty())
                cause = "it cannot take the last journal's place";
        }
        if (!cause.empty()) {
            fail(cause);
            platform::syncAndClose(m_fd);
            platform::removeFreshPrivateFile(bytes(m_folder), m_fresh);
            m_fd = -1;
        }
    }
    m_pending += kind;
    return m_pending;
}

void RunJournal::end(bool writeNow)
{
    m_pending += '\n';
    if (m_startPending) {
        // With the first step, in its write: a journal that ends within its header tells
        // nothing more than its folders.
        m_startPending = false;
        m_pending += "started";
        putNumber(m_pending, m_started);
        m_pending += '\n';
    }
    if (writeNow || m_fd < 0)
        flush();
}

void RunJournal::copyBegins(const std::string &source, const std::string &target)
{
    std::string &out = record("copy-begin");
    putText(out, nameIn(source, m_from));
    putText(out, nameIn(target, m_to));
    // Written, with every answer before it, before the copy can be published.
    end(true);
}

void RunJournal::copyMade(const std::string &source, const std::string &target, const platform::CopyRecord &record)
{
    std::string &out = this->record("copy");
    putText(out, nameIn(source, m_from));
    putText(out, nameIn(target, m_to));
    putIdentity(out, record.copy);
    putIdentity(out, record.source);
    putNumber(out, qint64(record.copyChangedNs));
    // Goes with the next beginning: until then its original is where it was, and a copy
    // begun and not answered is proved the run's by its content against that original. Lost
    // with a failed write it costs nothing: the run stops there, and the original stays.
    end(false);
}

void RunJournal::copyFailed(const std::string &source, const std::string &target)
{
    std::string &out = record("copy-failed");
    putText(out, nameIn(source, m_from));
    putText(out, nameIn(target, m_to));
    // Whatever stands at the target was never the run's.
    end(true);
}

void RunJournal::copyTemporary(const std::string &target, const std::string &temporary)
{
    std::string &out = record("copy-temporary");
    putText(out, nameIn(target, m_to));
    putText(out, nameIn(temporary, m_to));
    // On disk before the temporary is made: a kill right after leaves nothing untold.
    end(true);
}

void RunJournal::copyReserved(const std::string &target, const platform::FileIdentity &reserved)
{
    std::string &out = record("copy-reserved");
    putText(out, nameIn(target, m_to));
    putIdentity(out, reserved);
    end(true);
}

void RunJournal::trashBegins(const std::string &source, const platform::FileIdentity &original)
{
    std::string &out = record("trash-begin");
    putText(out, nameIn(source, m_from));
    putIdentity(out, original);
    putNumber(out, QDateTime::currentSecsSinceEpoch());
    end(true);
}

void RunJournal::trashAnswer(std::string_view kind, const std::string &name, bool moved, const std::string &trashedAs)
{
    const std::size_t slash = trashedAs.find_last_of('/');
    std::size_t folder = 0;
    if (moved && slash != std::string::npos) {
        const std::string_view folderPath = std::string_view(trashedAs).substr(0, slash);
        while (folder < m_trashFolders.size() && m_trashFolders[folder] != folderPath)
            ++folder;
        if (folder == m_trashFolders.size()) {
            m_trashFolders.emplace_back(folderPath);
            std::string &out = record("trash-folder");
            putNumber(out, folder);
            putText(out, folderPath);
            end(false);
        }
    }
    m_answerPending = m_answerPending || moved;
    std::string &out = record(moved ? kind : std::string(kind) + "-failed");
    putText(out, name);
    if (moved && slash != std::string::npos) {
        putNumber(out, folder);
        putText(out, std::string_view(trashedAs).substr(slash + 1));
    } else if (moved) {
        out += " -";
    }
    // At once: the trash name is known to no one else (another device's trash records none
    // the undo could find by the original).
    end(true);
}

void RunJournal::trashed(const std::string &source, bool moved, const std::string &trashedAs)
{
    trashAnswer("trash", std::string(nameIn(source, m_from)), moved, trashedAs);
}

void RunJournal::replaceBegins(const std::string &target, const platform::FileIdentity &existing)
{
    std::string &out = record("replace-begin");
    putText(out, nameIn(target, m_to));
    putIdentity(out, existing);
    putNumber(out, QDateTime::currentSecsSinceEpoch());
    end(true);
}

void RunJournal::replaced(const std::string &target, bool moved, const std::string &trashedAs)
{
    trashAnswer("replace", std::string(nameIn(target, m_to)), moved, trashedAs);
}

void RunJournal::runEnds()
{
    if (m_runPending || m_fd < 0) {
        close();
        return;
    }
    // The mark of the end is no step: a journal without it still tells every step the run
    // took, so a failure to write it fails no run.
    const bool failedBefore = m_failed;
    const QString failureBefore = m_failure;
    record("end");
    end(true);
    m_failed = failedBefore;
    m_failure = failureBefore;
    // Once the run is over the journal must also outlast a crash of the system.
    close();
}

namespace {

// A journal of the first version: a line per step, absolute paths percent-encoded.
void readVersion1(const std::string &text, JournalContents &contents)
{
    QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    // Each line goes in with its line break in one write: a last one without it was cut short.
    lines.removeLast();

    // Steps begun and not yet answered, by path.
    QHash<QByteArray, std::size_t> openCopies, openTrashes, openReplaces;
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QList<QByteArray> fields = lines[number].split(' ');
        const QByteArray &kind = fields.first();
        if (kind == "run" && fields.size() == 3) {
            contents.from = decoded(fields[1]);
            contents.to = decoded(fields[2]);
        } else if (kind == "copy-begin" && fields.size() == 3) {
            JournalCopy copy;
            copy.source = decoded(fields[1]);
            copy.target = decoded(fields[2]);
            copy.line = std::size_t(number);
            openCopies.insert(fields[2], contents.copies.size());
            contents.copies.push_back(copy);
        } else if ((kind == "copy" && (fields.size() == 11 || fields.size() == 12))
                   || (kind == "copy-failed" && fields.size() == 3)) {
            const auto open = openCopies.constFind(fields[2]);
            if (open == openCopies.cend())
                continue;
            JournalCopy &copy = contents.copies[*open];
            openCopies.erase(open);
            if (kind == "copy-failed") {
                copy.failed = true;
            } else {
                copy.made = readIdentity(fields, 3, copy.copy) && readIdentity(fields, 7, copy.original);
                if (fields.size() == 12)
                    copy.copyChangedNs = fields[11].toLongLong();
            }
        } else if ((kind == "trash-begin" || kind == "replace-begin") && fields.size() == 7) {
            JournalTrash trash;
            trash.source = decoded(fields[1]);
            trash.replaced = kind == "replace-begin";
            if (!readIdentity(fields, 2, trash.original))
                continue;
            trash.beganAt = fields[6].toLongLong();
            trash.line = std::size_t(number);
            (trash.replaced ? openReplaces : openTrashes).insert(fields[1], contents.trashes.size());
            contents.trashes.push_back(trash);
        } else if (((kind == "trash" || kind == "replace") && fields.size() == 3)
                   || ((kind == "trash-failed" || kind == "replace-failed") && fields.size() == 2)) {
            QHash<QByteArray, std::size_t> &opened = kind.startsWith("replace") ? openReplaces : openTrashes;
            const auto open = opened.constFind(fields[1]);
            if (open == opened.cend())
                continue;
            JournalTrash &trash = contents.trashes[*open];
            opened.erase(open);
            trash.done = true;
            trash.failed = kind.endsWith("-failed");
            if (!trash.failed && fields[2] != "-")
                trash.trashedAs = decoded(fields[2]);
        } else if (kind == "undone") {
            contents.undone = true;
        }
    }
}

// The records of a journal of the second version, one after another.
class Records {
public:
    explicit Records(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_at >= m_text.size(); }
    std::size_t at() const { return m_at; }
    // Ran into the end of the file: the rest was cut short.
    bool cut() const { return m_cut; }

    bool word(std::string_view &word)
    {
        const std::size_t end = m_text.find_first_of(" \n", m_at);
        if (end == std::string_view::npos)
            return cutShort();
        word = m_text.substr(m_at, end - m_at);
        m_at = end;
        return true;
    }
    template <typename Number> bool number(Number &number)
    {
        std::string_view digits;
        if (!blank() || !word(digits))
            return false;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        return !digits.empty() && parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
    }
    bool text(std::string &text)
    {
        if (!blank())
            return false;
        const std::size_t colon = m_text.find(':', m_at);
        if (colon == std::string_view::npos)
            return cutShort();
        std::size_t length = 0;
        const auto parsed = std::from_chars(m_text.data() + m_at, m_text.data() + colon, length);
        if (colon == m_at || parsed.ec != std::errc() || parsed.ptr != m_text.data() + colon)
            return false;
        if (length > m_text.size() - colon - 1)
            return cutShort();
        text.assign(m_text.substr(colon + 1, length));
        m_at = colon + 1 + length;
        return true;
    }
    bool identity(platform::FileIdentity &identity)
    {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0;
        if (!number(device) || !number(inode) || !number(size) || !number(modified))
            return false;
        identity.device = device;
        identity.inode = inode;
        identity.size = size;
        identity.modifiedNs = modified;
        return true;
    }
    // " -": not known.
    bool unknown()
    {
        if (m_text.substr(m_at, 2) != " -")
            return false;
        m_at += 2;
        return true;
    }
    bool lineEnd()
    {
        if (atEnd())
            return cutShort();
        if (m_text[m_at] != '\n')
            return false;
        ++m_at;
        return true;
    }
    // Past the record that began at start, whatever it held.
    void skipFrom(std::size_t start)
    {
        const std::size_t end = m_text.find('\n', start);
        m_at = end == std::string_view::npos ? m_text.size() : end + 1;
    }

private:
    bool blank()
    {
        if (atEnd())
            return cutShort();
        if (m_text[m_at] != ' ')
            return false;
        ++m_at;
        return true;
    }
    bool cutShort()
    {
        m_cut = true;
        return false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_cut = false;
};

void readVersion2(const std::string &text, const QString &path, JournalContents &contents)
{
    Records records(text);
    records.skipFrom(0); // the version
    std::string_view word;
    std::string from, to;
    const bool header = records.word(word) && word == "from" && records.text(from) && records.lineEnd()
                     && records.word(word) && word == "to" && records.text(to) && records.lineEnd();
    if (!header || !std::filesystem::path(from).is_absolute() || !std::filesystem::path(to).is_absolute()) {
        contents.refusal = records.cut() ? path + QStringLiteral(" is cut short before it names the run's folders")
                                         : path + QStringLiteral(" does not name the run's folders as a journal does");
        return;
    }
    contents.from = from;
    contents.to = to;
    from = withSeparator(from);
    to = withSeparator(to);

    // Steps begun and not yet answered, by name.
    QHash<QByteArray, std::size_t> openCopies, openTrashes, openReplaces;
    std::map<std::uint64_t, std::string> trashFolders;
    std::string name, other;
    platform::FileIdentity first, second;
    std::int64_t number = 0;
    std::uint64_t folder = 0;
    std::size_t line = 2;

    const auto answer = [](QHash<QByteArray, std::size_t> &opened, const std::string &name) -> std::ptrdiff_t {
        const auto open = opened.constFind(QByteArray::fromStdString(name));
        if (open == opened.cend())
            return -1;
        const std::size_t index = *open;
        opened.erase(open);
        return std::ptrdiff_t(index);
    };
    const auto record = [&]() -> bool {
        if (!records.word(word))
            return false;
        const std::string_view kind = word;
        if (kind == "copy-begin" || kind == "copy-failed") {
            if (!records.text(name) || !records.text(other) || !records.lineEnd())
                return false;
            if (kind == "copy-begin") {
                JournalCopy copy;
                copy.source = from + name;
                copy.target = to + other;
                copy.line = line;
                openCopies.insert(QByteArray::fromStdString(other), contents.copies.size());
                contents.copies.push_back(copy);
            } else if (const std::ptrdiff_t open = answer(openCopies, other); open >= 0) {
                contents.copies[std::size_t(open)].failed = true;
            }
            return true;
        }
        if (kind == "copy") {
            if (!records.text(name) || !records.text(other) || !records.identity(first) || !records.identity(second)
                || !records.number(number) || !records.lineEnd())
                return false;
            if (const std::ptrdiff_t open = answer(openCopies, other); open >= 0) {
                JournalCopy &copy = contents.copies[std::size_t(open)];
                copy.made = true;
                copy.copy = first;
                copy.original = second;
                copy.copyChangedNs = number;
            }
            return true;
        }
        if (kind == "copy-temporary" || kind == "copy-reserved") {
            const bool temporary = kind == "copy-temporary";
            if (!records.text(name) || (temporary ? !records.text(other) : !records.identity(first))
                || !records.lineEnd())
                return false;
            // Of the copy to that name begun and not yet answered; its answer still follows.
            const auto open = openCopies.constFind(QByteArray::fromStdString(name));
            if (open == openCopies.cend() || (temporary && !platform::isPlainName(other)))
                return true;
            JournalCopy &copy = contents.copies[*open];
            if (temporary)
                copy.temporaries.push_back(to + other);
            else
                copy.reserved = true;
            return true;
        }
        if (kind == "trash-begin" || kind == "replace-begin") {
            if (!records.text(name) || !records.identity(first) || !records.number(number) || !records.lineEnd())
                return false;
            JournalTrash trash;
            trash.replaced = kind == "replace-begin";
            trash.source = (trash.replaced ? to : from) + name;
            trash.original = first;
            trash.beganAt = number;
            trash.line = line;
            QHash<QByteArray, std::size_t> &opened = trash.replaced ? openReplaces : openTrashes;
            opened.insert(QByteArray::fromStdString(name), contents.trashes.size());
            contents.trashes.push_back(trash);
            return true;
        }
        if (kind == "trash" || kind == "replace" || kind == "trash-failed" || kind == "replace-failed") {
            const bool failed = kind.ends_with("-failed");
            if (!records.text(name))
                return false;
            bool known = false;
            if (!failed && !records.unknown()) {
                if (!records.number(folder) || !records.text(other))
                    return false;
                known = true;
            }
            if (!records.lineEnd())
                return false;
            std::string trashedAs;
            if (known) {
                const auto declared = trashFolders.find(folder);
                if (declared == trashFolders.end())
                    return false;
                trashedAs = declared->second + '/' + other;
            }
            if (const std::ptrdiff_t open = answer(kind.starts_with("replace") ? openReplaces : openTrashes, name);
                open >= 0) {
                JournalTrash &trash = contents.trashes[std::size_t(open)];
                trash.done = true;
                trash.failed = failed;
                trash.trashedAs = trashedAs;
            }
            return true;
        }
        if (kind == "trash-folder") {
            if (!records.number(folder) || !records.text(other) || !records.lineEnd())
                return false;
            trashFolders.emplace(folder, other);
            return true;
        }
        if (kind == "folders") {
            platform::FolderIdentity fromFolder, toFolder;
            if (!records.number(fromFolder.device) || !records.number(fromFolder.inode)
                || !records.number(toFolder.device) || !records.number(toFolder.inode) || !records.lineEnd())
                return false;
            contents.foldersKnown = true;
            contents.fromFolder = fromFolder;
            contents.toFolder = toFolder;
            return true;
        }
        if (kind == "started") {
            if (!records.number(number) || !records.lineEnd())
                return false;
            contents.startKnown = true;
            contents.started = number;
            return true;
        }
        if (kind == "end" || kind == "undone") {
            if (!records.lineEnd())
                return false;
            if (kind == "undone")
                contents.undone = true;
            return true;
        }
        return false;
    };

    while (!records.atEnd()) {
        const std::size_t start = records.at();
        if (!record()) {
            // A record cut short is the journal's end; one not of its kind is passed over.
            if (records.cut())
                break;
            records.skipFrom(start);
        }
        ++line;
    }
}

} // namespace

JournalContents ReadJournal(const QString &path)
{
    JournalContents contents;
    std::string text;
    const platform::PrivateState state = platform::readPrivateFile(bytes(path), text);
    if (state != platform::PrivateState::Ok) {
        contents.refusal = whyNotTrusted(state, path);
        contents.found = !contents.refusal.isEmpty();
        return contents;
    }
    const std::size_t firstEnd = text.find('\n');
    const std::string_view first = std::string_view(text).substr(0, firstEnd);
    if (first == std::string_view(Version1.constData(), std::size_t(Version1.size()))) {
        contents.found = true;
        readVersion1(text, contents);
    } else if (first == Version2) {
        contents.found = true;
        readVersion2(text, path, contents);
    } else if (first.starts_with(VersionPrefix) && firstEnd != std::string::npos) {
        contents.found = true;
        contents.refusal =
            path + QStringLiteral(" was written by another version of Quillet, which this one cannot read");
    }
    // Every write ends with a line break: a last record without it is what a write that
    // failed half-way (a full disk) leaves.
    contents.cutShort = contents.found && contents.refusal.isEmpty() && !text.ends_with('\n');
    return contents;
}

bool MarkJournalUndone(const QString &path)
{
    const int fd = platform::openPrivateFileForAppend(bytes(path));
    if (fd < 0)
        return false;
    // A record a kill cut short in the middle of its write told the undo nothing: it goes,
    // so that the mark stands on a line of its own and is read as one.
    bool cut = true;
    QFile text(path);
    if (text.open(QIODevice::ReadOnly)) {
        const QByteArray all = text.readAll();
        text.close();
        cut = !all.isEmpty() && !all.endsWith('\n');
        if (cut) {
            QFile append;
            cut = !(append.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::DontCloseHandle)
                    && append.resize(all.lastIndexOf('\n') + 1));
        }
    }
    const bool written = !cut && platform::writeAll(fd, "undone\n");
    return platform::syncAndClose(fd) && written;
}
