#include "runjournal.h"

#include "platform/restore.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QHash>
#include <QList>

#include <filesystem>
#include <system_error>

namespace {

const QByteArray Header = QByteArrayLiteral("quillet-journal 1");

// The journal outlives the working folder of the run that wrote it.
QByteArray encoded(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string text = error ? path : absolute.string();
    return QByteArray::fromStdString(text).toPercentEncoding("/");
}

std::string decoded(const QByteArray &field) { return QByteArray::fromPercentEncoding(field).toStdString(); }

std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }

QByteArray identityFields(const platform::FileIdentity &identity)
{
    return QByteArray::number(quint64(identity.device)) + ' ' + QByteArray::number(quint64(identity.inode)) + ' '
         + QByteArray::number(quint64(identity.size)) + ' ' + QByteArray::number(qint64(identity.modifiedNs));
}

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
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is to be ignored, as every XDG base folder's.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillet");
}

QString RunJournal::filePath() const { return m_folder + QStringLiteral("/last-run"); }

void RunJournal::close()
{
    if (m_fd >= 0)
        platform::syncAndClose(m_fd);
    m_fd = -1;
}

void RunJournal::runBegins(const std::string &fromPrefix, const std::string &toPrefix)
{
    close();
    m_runPending = true;
    m_failed = false;
    m_from = fromPrefix;
    m_to = toPrefix;
}

bool RunJournal::append(const QByteArray &line)
{
    if (m_runPending) {
        m_runPending = false;
        m_fd = platform::createPrivateFile(bytes(m_folder), "last-run");
        if (m_fd < 0) {
            m_failed = true;
            return false;
        }
        if (!append(Header + "\nrun " + encoded(m_from) + ' ' + encoded(m_to)))
            return false;
    }
    if (m_fd < 0)
        return false;
    // Every line goes to the file in one write, at once.
    if (!platform::writeAll(m_fd, (line + '\n').toStdString())) {
        m_failed = true;
        return false;
    }
    return true;
}

void RunJournal::copyBegins(const std::string &source, const std::string &target)
{
    append("copy-begin " + encoded(source) + ' ' + encoded(target));
}

void RunJournal::copyMade(const std::string &source, const std::string &target, const platform::CopyRecord &record)
{
    append("copy " + encoded(source) + ' ' + encoded(target) + ' ' + identityFields(record.copy) + ' '
           + identityFields(record.source) + ' ' + QByteArray::number(qint64(record.copyChangedNs)));
}

void RunJournal::copyFailed(const std::string &source, const std::string &target)
{
    append("copy-failed " + encoded(source) + ' ' + encoded(target));
}

void RunJournal::trashBegins(const std::string &source, const platform::FileIdentity &original)
{
    append("trash-begin " + encoded(source) + ' ' + identityFields(original) + ' '
           + QByteArray::number(QDateTime::currentSecsSinceEpoch()));
}

void RunJournal::trashed(const std::string &source, bool moved, const std::string &trashedAs)
{
    if (!moved)
        append("trash-failed " + encoded(source));
    else
        append("trash " + encoded(source) + ' ' + (trashedAs.empty() ? QByteArray("-") : encoded(trashedAs)));
}

void RunJournal::replaceBegins(const std::string &target, const platform::FileIdentity &existing)
{
    append("replace-begin " + encoded(target) + ' ' + identityFields(existing) + ' '
           + QByteArray::number(QDateTime::currentSecsSinceEpoch()));
}

void RunJournal::replaced(const std::string &target, bool moved, const std::string &trashedAs)
{
    if (!moved)
        append("replace-failed " + encoded(target));
    else
        append("replace " + encoded(target) + ' ' + (trashedAs.empty() ? QByteArray("-") : encoded(trashedAs)));
}

void RunJournal::runEnds()
{
    m_runPending = false;
    if (m_fd < 0)
        return;
    append("end");
    // Once the run is over the journal must also outlast a crash of the system.
    close();
}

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
    QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    if (lines.isEmpty() || lines.first() != Header)
        return contents;
    contents.found = true;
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
    return contents;
}

bool MarkJournalUndone(const QString &path)
{
    const int fd = platform::openPrivateFileForAppend(bytes(path));
    if (fd < 0)
        return false;
    const bool written = platform::writeAll(fd, "undone\n");
    return platform::syncAndClose(fd) && written;
}
