#include "runjournal.h"

#include "platform/restore.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QList>

#include <filesystem>
#include <system_error>

namespace {

constexpr QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions PrivateFolder = PrivateFile | QFileDevice::ExeOwner;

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

} // namespace

RunJournal::RunJournal(QString folder) : m_folder(std::move(folder)) {}

QString RunJournal::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is to be ignored, as every XDG base folder's.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillet");
}

QString RunJournal::filePath() const { return m_folder + QStringLiteral("/last-run"); }

void RunJournal::runBegins(const std::string &fromPrefix, const std::string &toPrefix)
{
    m_file.close();
    m_runPending = true;
    m_failed = false;
    m_from = fromPrefix;
    m_to = toPrefix;
}

bool RunJournal::append(const QByteArray &line)
{
    if (m_runPending) {
        m_runPending = false;
        if (!QDir().mkpath(m_folder) || !QFile::setPermissions(m_folder, PrivateFolder)) {
            m_failed = true;
            return false;
        }
        m_file.setFileName(filePath());
        // Unbuffered: every line goes to the file in one write, at once.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, PrivateFile)
            || !m_file.setPermissions(PrivateFile)) {
            m_failed = true;
            return false;
        }
        if (!append(Header + "\nrun " + encoded(m_from) + ' ' + encoded(m_to)))
            return false;
    }
    if (!m_file.isOpen())
        return false;
    const QByteArray text = line + '\n';
    if (m_file.write(text) != text.size()) {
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
           + identityFields(record.source));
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

void RunJournal::runEnds()
{
    m_runPending = false;
    if (!m_file.isOpen())
        return;
    append("end");
    m_file.close();
    // Once the run is over the journal must also outlast a crash of the system.
    platform::syncFile(QFile::encodeName(filePath()).toStdString());
}

JournalContents ReadJournal(const QString &path)
{
    JournalContents contents;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != Header)
        return contents;
    contents.found = true;

    // Steps begun and not yet answered, by path.
    QHash<QByteArray, std::size_t> openCopies, openTrashes;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        const QByteArray &kind = fields.first();
        if (kind == "run" && fields.size() == 3) {
            contents.from = decoded(fields[1]);
            contents.to = decoded(fields[2]);
        } else if (kind == "copy-begin" && fields.size() == 3) {
            JournalCopy copy;
            copy.source = decoded(fields[1]);
            copy.target = decoded(fields[2]);
            openCopies.insert(fields[2], contents.copies.size());
            contents.copies.push_back(copy);
        } else if ((kind == "copy" && fields.size() == 11) || (kind == "copy-failed" && fields.size() == 3)) {
            const auto open = openCopies.constFind(fields[2]);
            if (open == openCopies.cend())
                continue;
            JournalCopy &copy = contents.copies[*open];
            openCopies.erase(open);
            if (kind == "copy-failed")
                copy.failed = true;
            else
                copy.made = readIdentity(fields, 3, copy.copy) && readIdentity(fields, 7, copy.original);
        } else if (kind == "trash-begin" && fields.size() == 7) {
            JournalTrash trash;
            trash.source = decoded(fields[1]);
            if (!readIdentity(fields, 2, trash.original))
                continue;
            trash.beganAt = fields[6].toLongLong();
            openTrashes.insert(fields[1], contents.trashes.size());
            contents.trashes.push_back(trash);
        } else if ((kind == "trash" && fields.size() == 3) || (kind == "trash-failed" && fields.size() == 2)) {
            const auto open = openTrashes.constFind(fields[1]);
            if (open == openTrashes.cend())
                continue;
            JournalTrash &trash = contents.trashes[*open];
            openTrashes.erase(open);
            trash.done = true;
            trash.failed = kind == "trash-failed";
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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const bool written = file.write("undone\n") == 7;
    file.close();
    return written && platform::syncFile(QFile::encodeName(path).toStdString());
}
