// Writes the run's journal: a record of each step before it is taken, and of how it went.

#include "runjournal.h"

#include "journalformat.h"

#include "platform/restore.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

using journalformat::bytes;
using journalformat::withSeparator;

namespace {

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
    const std::string version = std::string(journalformat::Version2) + '\n';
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
