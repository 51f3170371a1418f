// Reads a run's journal back, as either version of it was written, and marks it undone.

#include "runjournal.h"

#include "journalformat.h"

#include "platform/restore.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <charconv>
#include <filesystem>
#include <map>

using journalformat::bytes;
using journalformat::withSeparator;

namespace {

const QByteArray Version1 = QByteArrayLiteral("quillet-journal 1");
constexpr std::string_view VersionPrefix = "quillet-journal ";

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

JournalContents readJournal(const QString &path)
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
    } else if (first == journalformat::Version2) {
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

bool markJournalUndone(const QString &path)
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
