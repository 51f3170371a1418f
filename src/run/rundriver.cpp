#include "rundriver.h"

#include "appinfo.h"
#include "copyahead.h"
#include "fileoperations.h"
#include "fileselection.h"
#include "heldrunfolders.h"
#include "namegeneration.h"
#include "nametext.h"
#include "renameplan.h"
#include "reviewsummary.h"
#include "runjournal.h"
#include "runlock.h"
#include "statustexts.h"
#include "trimspaces.h"

#include "platform/filesystem.h"
#include "platform/restore.h"

#include <filesystem>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The folder as a path prefix. A typed folder without a trailing separator is still that
// folder. An empty text names no folder at all (adding the separator would make it the
// root folder), and neither does a relative one: a window shows no working folder to take
// it from, and whoever started the program chose that folder, not its user. The terminal
// makes its folders whole before the run.
std::optional<std::string> folderPrefix(const QString &folderText)
{
    std::string prefix = NameBytes(folderText);
    if (prefix.empty() || !std::filesystem::path(prefix).is_absolute())
        return std::nullopt;
    if (prefix.back() != '/')
        prefix += '/';
    return prefix;
}

// Why folderPrefix gives no prefix for a side's text ("From", "To").
QString noFolderCause(const QString &side, const QString &folderText)
{
    if (folderText.isEmpty())
        return QStringLiteral("there is no ") + side + QStringLiteral(" folder");
    return QStringLiteral("the ") + side + QStringLiteral(" folder ") + folderText
        + QStringLiteral(" is not a whole path (starting at / or ~)");
}

MessageBoxRequest refusal(const QString &text)
{
    MessageBoxRequest request;
    request.text = text;
    request.title = appinfo::name();
    request.buttons = MessageButtons::Ok;
    request.defaultButton = MessageButton::Ok;
    request.icon = MessageIcon::None;
    return request;
}

MessageBoxRequest clearSettingsQuestion()
{
    MessageBoxRequest request;
    request.text = QStringLiteral("Clear current settings?");
    request.title = QStringLiteral("Clear settings ?");
    request.buttons = MessageButtons::YesNo;
    request.defaultButton = MessageButton::No;
    request.icon = MessageIcon::None;
    return request;
}

// One run, from the options as they stood at the click.
class Run {
public:
    Run(RunHost &host, platform::FileSystem &fileSystem, RunJournal *journal, const RenameOptions &windowOptions,
        RunState &windowState)
        : m_host(host), m_fileSystem(fileSystem), m_journal(journal), m_windowState(windowState),
          m_options(windowOptions), m_state(windowState), m_folders(fileSystem)
    {
    }
    ~Run()
    {
        if (m_journal)
            m_journal->runEnds();
    }

    RunResult execute();

private:
    enum class Outcome { Done, Failed, Stopped };

    void runSteps();

    // Runs pending window events once; false when the window is closing and the run must
    // stop at once.
    bool pump()
    {
        m_host.processEvents();
        return !m_host.stopRequested();
    }

    // A listed file as it was read before its copy.
    struct ListedFile {
        std::uint32_t attributes = 0;
        platform::FileIdentity identity;
        bool asLink = false; // a symbolic link when listed
    };
    // Where the numbering loop left one file: the name it settled on and the copy made under it.
    struct Placement {
        std::string newName;
        bool copied = false;
        platform::CopyRecord record;
    };

    Outcome processFiles();
    Outcome processFile(const std::string &name);
    Outcome numberAndCopy(const std::string &name, const std::string &source, const ListedFile &file,
                          Placement &placed);
    bool clearTarget(const std::string &name, const std::string &newName, const ListedFile &file,
                     std::string &trashedAs, std::string &failure);
    void putBack(const std::string &trashedAs, const std::string &newName);
    bool deleteOriginal(const std::string &source, const ListedFile &file, const platform::CopyRecord &record);
    // The run's error ending, with the file or folder it is about and why.
    Outcome failed(const std::string &path, const QString &cause)
    {
        m_result.errorFile = NameText(path);
        m_result.errorCause = cause;
        return Outcome::Failed;
    }
    // A record of the journal could not be written: the run takes no further step.
    bool journalBroken() const { return m_journal && m_journal->failed(); }
    Outcome journalFailed(bool atStart = false)
    {
        atStart = atStart || (m_result.copied == 0 && m_result.originalsTrashed == 0);
        return failed(NameBytes(m_journal->filePath()),
                      QStringLiteral("the journal ") + m_journal->failure()
                          + (atStart ? QStringLiteral("; without it the run changes nothing")
                                     : QStringLiteral("; the run stops here, so that what it did can be taken back")));
    }
    QString noFilesCause() const;
    void errorEnding();
    void closing();

    RunHost &m_host;
    platform::FileSystem &m_fileSystem;
    RunJournal *m_journal;
    RunState &m_windowState;
    RenameOptions m_options;
    RunState m_state;
    // Held by the plan and kept for the run; declared before the copies made ahead, which
    // go first.
    HeldRunFolders m_folders;

    std::vector<std::string> m_names;
    // The listed names that were symbolic links when listed: only those are followed.
    std::unordered_set<std::string> m_links;
    std::string m_fromPrefix;
    std::string m_toPrefix;
    QString m_fromText; // the prefixes as the status line shows them
    QString m_toText;
    std::optional<NameChooser> m_chooser;
    std::optional<NotYetCopiedGuard> m_notYetCopied;
    // Makes the copies ahead of their turn where the file system can.
    std::optional<CopyAhead> m_ahead;
    bool m_toFolderThere = true;
    platform::KeepGoing m_keepGoing;
    RunResult m_result;
    bool m_reviewed = false;
};

RunResult Run::execute()
{
    runSteps();
    m_result.sameFolder = m_state.SameFolder;
    return m_result;
}

void Run::runSteps()
{
    // Between the chunks of a copy: a host that stops between files lets the copy at hand
    // finish, and the run stops right after it.
    m_keepGoing = [this] { return pump() || m_host.stopsBetweenFiles(); };

    m_host.setStatus(QStringLiteral("Checking ..."));
    m_state.SameFolder = TrimSpaces(m_options.FromFolder) == TrimSpaces(m_options.ToFolder);

    QString listPattern = QStringLiteral("*.*");
    m_options.FilterOn = filterApplies(m_options.FilterOn, m_options.FilterText);
    if (m_options.FilterOn) {
        m_host.setStatus(QStringLiteral("Filtering on file type(s)"));
        const std::optional<QString> cleaned = cleanFilterText(m_options.FilterText, [this](const QString &text) {
            m_host.reported({RunEvent::Kind::FilterCleaned, text});
        });
        if (!cleaned) {
            m_result.errorCause = QStringLiteral("the file types to rename name no type");
            return errorEnding();
        }
        m_options.FilterText = *cleaned;
        m_result.cleanedFilterText = *cleaned;
        if (!pump()) {
            m_result.outcome = RunOutcome::Stopped;
            return;
        }
        const FilePatterns patterns = buildFilePattern(m_options.FilterText);
        m_state.FilePattern = patterns.filePattern;
        listPattern = patterns.listPattern;
    }

    if (const std::optional<std::string> from = folderPrefix(m_options.FromFolder))
        m_fromPrefix = *from;
    // A folder that cannot be read lists no files, as an empty one does.
    if (!m_fromPrefix.empty())
        listFolder(m_fileSystem, m_fromPrefix, listPattern, m_names, &m_links);

    if (m_names.empty() || m_names.size() > std::size_t(MaxFilesPerRun)) {
        const QString text = m_names.empty() ? QStringLiteral("There are no files in ")
                                             : QStringLiteral("There exceeds the limit of 9,999 files in ");
        m_result.listed = qint32(qMin(m_names.size(), std::size_t(MaxFilesPerRun) + 1));
        m_result.errorFile = m_options.FromFolder;
        if (m_names.empty())
            m_result.errorCause = noFilesCause();
        m_host.showMessage(refusal(text + m_options.FromFolder));
        if (m_host.stopRequested()) {
            m_result.outcome = RunOutcome::Stopped;
            return;
        }
        return errorEnding();
    }

    m_state.FileCount = qint32(m_names.size());
    m_result.listed = m_state.FileCount;
    m_options.ExtensionText = CleanExtensionText(m_options.ExtensionText);
    m_result.cleanedExtensionText = m_options.ExtensionText;
    m_host.reported({RunEvent::Kind::ExtensionCleaned, m_options.ExtensionText});
    if (m_options.ExtensionMode == ExtensionMode::Replace)
        m_options.ExtensionDescription = ExtensionDescriptionFor(ExtensionMode::Replace, m_options.ExtensionText);
    m_host.setStatus(QStringLiteral("Preflight Check ..."));

    MessageBoxRequest review = ReviewRequest(m_options, m_state);
    std::optional<RenamePlan> plan;
    if (m_host.showsPlan()) {
        if (const std::optional<std::string> toPrefix = folderPrefix(m_options.ToFolder); !toPrefix) {
            plan.emplace();
            plan->stops = true;
            plan->stopReason = noFolderCause(QStringLiteral("To"), m_options.ToFolder);
        } else {
            // Every file and every new name is looked up through the folders held open, and
            // the To folder's names are read once, for the plan and the run alike.
            plan = PlanRun(m_folders, m_options, m_state, m_fromPrefix, *toPrefix, m_names, m_links,
                           [this] { return pump(); });
        }
        review.detailedText = PlanText(*plan);
        if (m_host.stopRequested()) {
            m_result.outcome = RunOutcome::Stopped;
            return;
        }
    }
    m_host.reviewing(m_state.FileCount, plan ? &*plan : nullptr);
    const MessageButton answer = m_host.showMessage(review);
    if (m_host.stopRequested()) {
        m_result.outcome = RunOutcome::Stopped;
        return;
    }
    if (answer != MessageButton::Ok) {
        m_folders.release();
        m_host.setStatus(QString());
        m_result.outcome = RunOutcome::CancelledAtReview;
        return closing();
    }
    m_reviewed = true;

    m_host.setStatus(QStringLiteral("Beginning Process ..."));
    m_state.DigitClass = DigitClassFor(m_state.FileCount);

    const Outcome outcome = processFiles();
    // Let go by now wherever the run ended, also where it never came to hold them itself.
    m_folders.release();
    switch (outcome) {
    case Outcome::Done:
        break;
    case Outcome::Failed:
        return errorEnding();
    case Outcome::Stopped:
        m_windowState = m_state;
        m_result.outcome = RunOutcome::Stopped;
        return;
    }
    // An original the delete option wanted gone that is still there makes the run's end
    // no success: the copies are made, yet the user must look.
    if (m_result.originalsLeft > 0)
        return errorEnding();
    m_result.outcome = RunOutcome::Done;

    m_host.setStatus(statustext::completion(m_state.SameFolder));
    closing();
}

Run::Outcome Run::processFiles()
{
    const std::optional<std::string> to = folderPrefix(m_options.ToFolder);
    if (!to)
        return failed(std::string(), noFolderCause(QStringLiteral("To"), m_options.ToFolder));
    if (m_fromPrefix.empty())
        return failed(std::string(), noFolderCause(QStringLiteral("From"), m_options.FromFolder));
    m_toPrefix = *to;
    m_fromText = NameText(m_fromPrefix);
    m_toText = NameText(m_toPrefix);

    if (!NamePartIsSafe(m_options.FilePrefix))
        return failed(std::string(), QStringLiteral("the prefix holds a path separator"));
    if (m_options.ExtensionMode == ExtensionMode::Replace && !NamePartIsSafe(m_options.ExtensionText))
        return failed(std::string(), QStringLiteral("the extension holds a path separator"));
    // Before anything is touched: a name the disk cannot hold would stop the run half-way.
    if (const QString notHeld = NamesNotHeld(m_fileSystem, m_options, m_toPrefix, m_names); !notHeld.isEmpty())
        return failed(m_toPrefix, notHeld);

    // The journal's file is made before anything changes: a run whose steps could not be
    // recorded, and so not taken back, does not start.
    if (m_journal && !m_journal->runBegins(m_fromPrefix, m_toPrefix))
        return journalFailed(/*atStart=*/true);

    switch (ToFolderFor(m_toPrefix, m_options.MakesToFolder)) {
    case ToFolder::There:
        m_toFolderThere = true;
        break;
    case ToFolder::ToBeMade: {
        std::error_code error;
        std::filesystem::create_directory(m_toPrefix, error);
        if (error)
            return failed(m_toPrefix, QStringLiteral("the To folder ") + NameText(m_toPrefix)
                                          + QStringLiteral(" cannot be made: ")
                                          + QString::fromStdString(error.message()));
        m_result.madeToFolder = true;
        m_toFolderThere = true;
        break;
    }
    case ToFolder::Missing:
        m_toFolderThere = false;
        break;
    }

    m_chooser.emplace(m_fileSystem, m_options, m_toPrefix);
    m_notYetCopied.emplace(m_options, m_fromPrefix, m_toPrefix, m_names);

    // A copy killed between naming its data and publishing it leaves a hidden temporary;
    // this run is the first chance to take it away (to the trash, and only what is
    // certainly a copy's own).
    m_fileSystem.removeLeftoverTemporaries(m_toPrefix);

    // Where copies are written under a name first, the journal keeps the names, so that an
    // undo after a kill finds what the copy left.
    struct PublishJournal {
        platform::FileSystem &fileSystem;
        ~PublishJournal() { fileSystem.setPublishSteps({}); }
    } publishJournal{m_fileSystem};
    if (m_journal) {
        platform::PublishSteps steps;
        steps.temporary = [this](const std::string &to, const std::string &temporary) {
            m_journal->copyTemporary(to, temporary);
        };
        steps.reserved = [this](const std::string &to, const platform::FileIdentity &reserved) {
            m_journal->copyReserved(to, reserved);
        };
        m_fileSystem.setPublishSteps(std::move(steps));
    }

    m_folders.hold(m_fromPrefix, m_toPrefix);
    // Gone before the folders close: its workers copy into the held To folder.
    struct EndAhead {
        std::optional<CopyAhead> &ahead;
        HeldRunFolders &folders;
        ~EndAhead()
        {
            ahead.reset();
            folders.release();
        }
    } endAhead{m_ahead, m_folders};
    // A single file has nothing to be copied ahead of: its copy would only wait for a thread.
    if (m_toFolderThere && m_fileSystem.preparesCopies() && m_names.size() > 1)
        m_ahead.emplace(m_fileSystem, m_fromPrefix, m_toPrefix, m_names, m_links);

    for (m_state.FileIndex = 0; m_state.FileIndex < m_state.FileCount; ++m_state.FileIndex) {
        const Outcome outcome = processFile(m_names[std::size_t(m_state.FileIndex)]);
        if (outcome != Outcome::Done)
            return outcome;
    }
    return Outcome::Done;
}

Run::Outcome Run::processFile(const std::string &name)
{
    const QString listedName = NameText(name);
    const std::string source = m_fromPrefix + name;

    ListedFile file;
    if (!m_fileSystem.readAttributes(source, file.attributes, &file.identity))
        return failed(source, listedName + QStringLiteral(": it cannot be read"));
    file.asLink = m_links.contains(name);

    Placement placed;
    if (const Outcome outcome = numberAndCopy(name, source, file, placed); outcome != Outcome::Done)
        return outcome;
    if (placed.copied) {
        m_notYetCopied->copied(name);
        ++m_result.copied;
    } else {
        ++m_result.skipped;
    }
    m_host.fileDone(m_state.FileIndex + 1, m_state.FileCount, listedName, NameText(placed.newName), placed.copied);

    if (!pump())
        return Outcome::Stopped;

    if (m_options.DeleteAfterSuccess) {
        if (m_host.showsStatus())
            m_host.setStatus(QStringLiteral("Deleting ") + m_fromText + listedName);
        if (placed.copied && !deleteOriginal(source, file, placed.record))
            return journalBroken() ? journalFailed() : Outcome::Failed;
        if (journalBroken())
            return journalFailed();
        if (!pump())
            return Outcome::Stopped;
    }
    return Outcome::Done;
}

Run::Outcome Run::numberAndCopy(const std::string &name, const std::string &source, const ListedFile &file,
                                Placement &placed)
{
    const QString listedName = NameText(name);
    NameChooser::Hooks hooks;
    // The same start for every number the file is tried under.
    QString changing;
    if (m_host.showsStatus()) {
        changing = QStringLiteral("Changing ") + listedName + QStringLiteral(" to ") + m_toText;
        hooks.numbered = [&] { m_host.setStatus(m_state.NewBaseName); };
        hooks.testing = [&] { m_host.setStatus(changing + m_state.NewBaseName + m_state.NewExtension); };
    }
    // A To folder full of taken names is walked without a copy in between; the window
    // still needs its turns meanwhile.
    hooks.wasTaken = [&] { return pump(); };
    // Taken once, and kept for the next free number when another program takes the name.
    std::unique_ptr<platform::PreparedCopy> prepared;
    bool tookPrepared = false;

    for (;;) {
        // The plan made this same decision for this file before the review.
        PlannedFile decision;
        if (!DecideFile(*m_chooser, *m_notYetCopied, m_state, m_options, name, file.attributes, file.asLink,
                        m_toFolderThere, decision, hooks))
            return Outcome::Stopped;
        placed.newName = decision.newName;
        switch (decision.action) {
        case PlannedFile::Action::Skip:
            return Outcome::Done;
        case PlannedFile::Action::Stop:
            return failed(source, listedName + QStringLiteral(": ") + decision.reason);
        case PlannedFile::Action::Copy:
            break;
        }
        const std::string target = m_toPrefix + placed.newName;

        // A file the copy is to take the place of goes to the trash first; one that cannot
        // go stays, and so the copy cannot be made.
        std::string clearedAs;
        std::string clearFailure;
        // A journal that failed stops the run before its next step; the file the copy was to
        // take the place of goes back first.
        const auto journalStops = [&] {
            if (!clearedAs.empty())
                putBack(clearedAs, placed.newName);
            return journalFailed();
        };
        const bool cleared = m_options.PreventOverwrite || clearTarget(name, placed.newName, file, clearedAs, clearFailure);
        if (journalBroken())
            return journalStops();
        if (!cleared)
            return failed(target, listedName + QStringLiteral(": the file at ") + NameText(target)
                                      + QStringLiteral(" could not go to the trash")
                                      + (clearFailure.empty() ? QString() : QStringLiteral(": ") + NameText(clearFailure)));

        if (m_journal)
            m_journal->copyBegins(source, target);
        if (journalBroken())
            return journalStops();
        // The copy made ahead counts only while the entry at the source's name is still the
        // one it was made from, untouched since (written in place and given its old time
        // back, it is not); otherwise the file is copied now, as it stands.
        bool stopped = false;
        if (m_ahead && !tookPrepared) {
            tookPrepared = true;
            prepared = m_ahead->take(std::size_t(m_state.FileIndex), m_keepGoing, stopped);
            if (prepared && !platform::untouchedSince(prepared->listed, file.identity))
                prepared.reset();
        }
        // Never onto a file: with overwriting allowed the file that stood there is in the
        // trash by now, and one that appeared since stays.
        std::string error;
        const platform::CopyResult result = stopped ? platform::CopyResult::Stopped
            : prepared ? m_fileSystem.publishCopy(*prepared, target, &error, &placed.record)
                       : CopyAFile(m_fileSystem, source, target, platform::CopyMode::NoClobber, m_keepGoing, &error,
                                   &placed.record, &file.identity);
        if (m_journal) {
            if (result == platform::CopyResult::Ok)
                m_journal->copyMade(source, target, placed.record);
            else
                m_journal->copyFailed(source, target);
        }
        if (result == platform::CopyResult::Ok) {
            placed.copied = true;
            if (prepared)
                m_ahead->drop(std::move(prepared));
            return Outcome::Done;
        }
        if (journalBroken())
            return journalStops();
        if (!clearedAs.empty())
            putBack(clearedAs, placed.newName);
        const QString why = listedName + QStringLiteral(": ") + NameText(error);
        switch (result) {
        case platform::CopyResult::Ok:
            break;
        case platform::CopyResult::TargetExists:
            // Appeared since the existence test: that number is taken too.
            if (m_options.PreventOverwrite)
                continue;
            return failed(source, why);
        case platform::CopyResult::Stopped:
            return Outcome::Stopped;
        case platform::CopyResult::SameFile:
        case platform::CopyResult::Failed:
            return failed(source, why);
        }
        return failed(source, why);
    }
}

bool Run::clearTarget(const std::string &name, const std::string &newName, const ListedFile &file,
                      std::string &trashedAs, std::string &failure)
{
    const std::string target = m_toPrefix + newName;
    // The entry itself: a link there goes, never what it leads to.
    platform::EntryStatus there;
    if (!platform::statusIn(m_toPrefix, newName, there))
        // Nothing there, or a folder or the like, which the copy then refuses.
        return true;
    if (there.regular) {
        // The source itself under another name of it, or the file a listed link leads to:
        // it is never sent away for its own copy.
        platform::EntryStatus source;
        const bool sourceKnown = platform::statusIn(m_fromPrefix, name, source, /*followLink=*/true);
        if ((there.identity.device == file.identity.device && there.identity.inode == file.identity.inode)
            || (sourceKnown && there.identity.device == source.identity.device
                && there.identity.inode == source.identity.inode))
            return false;
        // A read-only file is never replaced.
        std::uint32_t attributes = 0;
        if (!m_fileSystem.readAttributes(target, attributes) || (attributes & platform::AttributeReadOnly) != 0)
            return false;
    }
    if (m_journal)
        m_journal->replaceBegins(target, there.identity);
    if (journalBroken())
        return false;
    const bool moved = SendToTrash(m_fileSystem, target, &there.identity, &trashedAs, &failure);
    if (m_journal)
        m_journal->replaced(target, moved, trashedAs);
    if (!moved)
        trashedAs.clear();
    return moved;
}

void Run::putBack(const std::string &trashedAs, const std::string &newName)
{
    // The copy did not come to be: the file it was to replace goes back to its place, when
    // the trash told where it went and nothing has taken the place since. Otherwise it
    // stays in the trash, where the journal has it.
    const std::size_t slash = trashedAs.find_last_of('/');
    const std::string files = slash == std::string::npos ? std::string() : trashedAs.substr(0, slash);
    const std::string entry = trashedAs.substr(slash + 1);
    const std::size_t up = files.find_last_of('/');
    if (files.empty() || up == std::string::npos || files.substr(up + 1) != "files")
        return;
    if (platform::moveNoReplace(files, entry, m_toPrefix, newName, nullptr) == platform::MoveBackResult::Moved)
        platform::removeEntry(files.substr(0, up) + "/info", entry + ".trashinfo");
}

bool Run::deleteOriginal(const std::string &source, const ListedFile &file, const platform::CopyRecord &record)
{
    // Only the file that was copied goes: a plain file as the copy read it, a link as it
    // stood before its copy (the link goes, never what it points to).
    const bool throughLink = file.asLink && (file.attributes & platform::AttributeLink) != 0;
    const platform::FileIdentity &original = throughLink ? file.identity : record.source;
    if (m_journal)
        m_journal->trashBegins(source, original);
    if (journalBroken())
        return false;
    bool moved = false;
    std::string trashedAs;
    std::string failure;
    const bool stillTheFile = KillAFile(m_fileSystem, source, &original, &moved, &trashedAs, &failure);
    if (m_journal)
        m_journal->trashed(source, moved, trashedAs);
    std::uint32_t attributes = 0;
    if (moved) {
        ++m_result.originalsTrashed;
    } else if (!stillTheFile) {
        ++m_result.originalsLeft;
        m_result.originalsLeftReason =
            QString::fromStdString(source) + QStringLiteral(": another file stands at its name");
    } else if (!failure.empty() || m_fileSystem.readAttributes(source, attributes)) {
        // Still there: it stays, and the end of the run says why. One that is gone
        // meanwhile left nothing behind to report.
        ++m_result.originalsLeft;
        m_result.originalsLeftReason = failure.empty()
            ? QString::fromStdString(source) + QStringLiteral(": it changed while it was moved")
            : QString::fromStdString(failure);
    }
    if (!stillTheFile)
        failed(source, NameText(source) + QStringLiteral(": another file stands at its name; it stays"));
    // The next original is likely the next to go: the trash readies for it while its copy is
    // made.
    if (moved && m_state.FileIndex + 1 < m_state.FileCount)
        m_fileSystem.mayTrashNext(m_fromPrefix + m_names[std::size_t(m_state.FileIndex) + 1]);
    return stillTheFile;
}

// Why a folder lists no file: the folder is missing or no folder, it cannot be read, or
// the filter matches none of its files. Empty for a folder that holds no file at all.
QString Run::noFilesCause() const
{
    const QString folder = m_options.FromFolder;
    if (m_fromPrefix.empty())
        return noFolderCause(QStringLiteral("From"), folder);
    // Looked at without its separator, which would make a file no file at all.
    const std::string path = m_fromPrefix.size() > 1 ? m_fromPrefix.substr(0, m_fromPrefix.size() - 1) : m_fromPrefix;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return QStringLiteral("the From folder ") + folder + QStringLiteral(" does not exist");
    if (!error && status.type() != std::filesystem::file_type::directory)
        return NameText(path) + QStringLiteral(" is not a folder");
    std::vector<std::string> all;
    if (!m_fileSystem.listFiles(m_fromPrefix, all))
        return QStringLiteral("the From folder ") + folder + QStringLiteral(" cannot be read");
    if (m_options.FilterOn && !all.empty())
        return QStringLiteral("no file in ") + folder + QStringLiteral(" matches ") + m_options.FilterText;
    return QString();
}

void Run::errorEnding()
{
    m_result.outcome = m_reviewed ? RunOutcome::Failed : RunOutcome::Refused;
    m_host.setStatus(statustext::errorEnding());
    m_windowState = m_state;
}

void Run::closing()
{
    m_windowState = m_state;
    m_host.reported({RunEvent::Kind::ClosingReached, QString()});
    // The run's outcome stands as it was: the files are done (or untouched) whatever the
    // answer, and closing the window here only skips the answer's effects.
    const MessageButton answer = m_host.showMessage(clearSettingsQuestion());
    if (m_host.stopRequested())
        return;

    const bool clear = answer == MessageButton::Yes;
    m_result.closingAnswer = clear ? ClosingAnswer::ClearSettings : ClosingAnswer::KeepSettings;
    m_host.reported({clear ? RunEvent::Kind::SettingsCleared : RunEvent::Kind::SettingsKept, QString()});
    m_windowState.SequenceNumber = 0;
}

} // namespace

RunDriver::RunDriver(RunHost &host, platform::FileSystem &fileSystem, RunJournal *journal)
    : m_host(host), m_fileSystem(fileSystem), m_journal(journal)
{
}

RunResult RunDriver::run(const RenameOptions &options, RunState &state)
{
    if (m_running)
        return RunResult{};
    m_running = true;
    struct Release {
        bool &running;
        ~Release() { running = false; }
    } release{m_running};

    // One run at a time per user: two would write one journal, and an undo would take back
    // parts of both. Without a journal there is nothing they could mix up; a system that
    // keeps none runs without.
    RunJournal *journal = platform::keepsJournal() ? m_journal : nullptr;
    std::optional<RunLock> lock;
    if (journal) {
        lock.emplace(journal->folder());
        if (lock->state() != RunLock::State::Held) {
            m_host.showMessage(refusal(lock->refusalText()));
            RunResult refused;
            refused.outcome = RunOutcome::Refused;
            return refused;
        }
    }
    return Run(m_host, m_fileSystem, journal, options, state).execute();
}
