#include "rundriver.h"

#include "appinfo.h"
#include "fileselection.h"
#include "heldrunfolders.h"
#include "namegeneration.h"
#include "nametext.h"
#include "numberingorder.h"
#include "renameplan.h"
#include "reviewsummary.h"
#include "runfiles.h"
#include "runjournal.h"
#include "runlock.h"
#include "statustexts.h"
#include "trimspaces.h"

#include "platform/filesystem.h"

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
    std::string prefix = nameBytes(folderText);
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
    using Outcome = StepOutcome;

    void runSteps();

    // Runs pending window events once; false when the window is closing and the run must
    // stop at once.
    bool pump()
    {
        m_host.processEvents();
        return !m_host.stopRequested();
    }

    // Checks what the run needs before its first file, makes ready and hands the files on.
    Outcome processFiles();
    Outcome failed(const std::string &path, const QString &cause) { return runFailed(m_result, path, cause); }
    QString noFilesCause() const;
    void errorEnding();
    void closing();

    RunHost &m_host;
    platform::FileSystem &m_fileSystem;
    RunJournal *m_journal;
    RunState &m_windowState;
    RenameOptions m_options;
    RunState m_state;
    // Held by the plan and kept for the run.
    HeldRunFolders m_folders;

    std::vector<std::string> m_names;
    // The listed names that were symbolic links when listed: only those are followed.
    std::unordered_set<std::string> m_links;
    OrderKeys m_orderKeys; // what each file's place in the order went by
    std::string m_fromPrefix;
    std::string m_toPrefix;
    RunResult m_result;
    bool m_reviewed = false;
};

RunResult Run::execute()
{
    runSteps();
    m_result.sameFolder = m_state.sameFolder;
    return m_result;
}

void Run::runSteps()
{
    m_host.setStatus(QStringLiteral("Checking ..."));
    m_state.sameFolder = trimSpaces(m_options.fromFolder) == trimSpaces(m_options.toFolder);

    QString listPattern = QStringLiteral("*.*");
    m_options.filterOn = filterApplies(m_options.filterOn, m_options.filterText);
    if (m_options.filterOn) {
        m_host.setStatus(QStringLiteral("Filtering on file type(s)"));
        const std::optional<QString> cleaned = cleanFilterText(m_options.filterText, [this](const QString &text) {
            m_host.reported({RunEvent::Kind::FilterCleaned, text});
        });
        if (!cleaned) {
            m_result.errorCause = QStringLiteral("the file types to rename name no type");
            return errorEnding();
        }
        m_options.filterText = *cleaned;
        m_result.cleanedFilterText = *cleaned;
        if (!pump()) {
            m_result.outcome = RunOutcome::Stopped;
            return;
        }
        const FilePatterns patterns = buildFilePattern(m_options.filterText);
        m_state.filePattern = patterns.filePattern;
        listPattern = patterns.listPattern;
    }

    if (const std::optional<std::string> from = folderPrefix(m_options.fromFolder))
        m_fromPrefix = *from;
    // A folder that cannot be read lists no files, as an empty one does.
    if (!m_fromPrefix.empty())
        listFolder(m_fileSystem, m_fromPrefix, listPattern, m_names, &m_links);

    if (m_names.empty() || m_names.size() > std::size_t(MaxFilesPerRun)) {
        const QString text = m_names.empty() ? QStringLiteral("There are no files in ")
                                             : QStringLiteral("There exceeds the limit of 9,999 files in ");
        m_result.listed = qint32(qMin(m_names.size(), std::size_t(MaxFilesPerRun) + 1));
        m_result.errorFile = m_options.fromFolder;
        if (m_names.empty())
            m_result.errorCause = noFilesCause();
        m_host.showMessage(refusal(text + m_options.fromFolder));
        if (m_host.stopRequested()) {
            m_result.outcome = RunOutcome::Stopped;
            return;
        }
        return errorEnding();
    }

    // Numbered in the order chosen; the plan, the copies made ahead and the run all follow it.
    if (!orderListing(m_fromPrefix, m_options, m_names, &m_orderKeys, [this] { return pump(); })) {
        m_result.outcome = RunOutcome::Stopped;
        return;
    }
    m_state.fileCount = qint32(m_names.size());
    m_result.listed = m_state.fileCount;
    m_options.extensionText = cleanExtensionText(m_options.extensionText);
    m_result.cleanedExtensionText = m_options.extensionText;
    m_host.reported({RunEvent::Kind::ExtensionCleaned, m_options.extensionText});
    if (m_options.extensionMode == ExtensionMode::Replace)
        m_options.extensionDescription = extensionDescriptionFor(ExtensionMode::Replace, m_options.extensionText);
    m_host.setStatus(QStringLiteral("Preflight Check ..."));

    MessageBoxRequest review = reviewRequest(m_options, m_state);
    std::optional<RenamePlan> plan;
    if (m_host.showsPlan()) {
        if (const std::optional<std::string> toPrefix = folderPrefix(m_options.toFolder); !toPrefix) {
            plan.emplace();
            plan->stops = true;
            plan->stopReason = noFolderCause(QStringLiteral("To"), m_options.toFolder);
        } else {
            // Every file and every new name is looked up through the folders held open, and
            // the To folder's names are read once, for the plan and the run alike.
            plan = planRun(m_folders, m_options, m_state, m_fromPrefix, *toPrefix, m_names, m_links,
                           [this] { return pump(); });
        }
        describeOrder(*plan, m_options, m_orderKeys);
        review.detailedText = planText(*plan);
        if (m_host.stopRequested()) {
            m_result.outcome = RunOutcome::Stopped;
            return;
        }
    }
    m_host.reviewing(m_state.fileCount, plan ? &*plan : nullptr);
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
    m_state.digitClass = digitClassFor(m_state.fileCount);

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

    m_host.setStatus(statustext::completion(m_state.sameFolder));
    closing();
}

Run::Outcome Run::processFiles()
{
    const std::optional<std::string> to = folderPrefix(m_options.toFolder);
    if (!to)
        return failed(std::string(), noFolderCause(QStringLiteral("To"), m_options.toFolder));
    if (m_fromPrefix.empty())
        return failed(std::string(), noFolderCause(QStringLiteral("From"), m_options.fromFolder));
    m_toPrefix = *to;

    if (!namePartIsSafe(m_options.filePrefix))
        return failed(std::string(), QStringLiteral("the prefix holds a path separator"));
    if (m_options.extensionMode == ExtensionMode::Replace && !namePartIsSafe(m_options.extensionText))
        return failed(std::string(), QStringLiteral("the extension holds a path separator"));
    // Before anything is touched: a name the disk cannot hold would stop the run half-way.
    if (const QString notHeld = namesNotHeld(m_fileSystem, m_options, m_toPrefix, m_names); !notHeld.isEmpty())
        return failed(m_toPrefix, notHeld);

    // The journal's file is made before anything changes: a run whose steps could not be
    // recorded, and so not taken back, does not start.
    if (m_journal && !m_journal->runBegins(m_fromPrefix, m_toPrefix))
        return journalFailed(m_result, *m_journal, /*atStart=*/true);

    bool toFolderThere = true;
    switch (toFolderFor(m_toPrefix, m_options.makesToFolder)) {
    case ToFolder::There:
        break;
    case ToFolder::ToBeMade: {
        std::error_code error;
        std::filesystem::create_directory(m_toPrefix, error);
        if (error)
            return failed(m_toPrefix, QStringLiteral("the To folder ") + nameText(m_toPrefix)
                                          + QStringLiteral(" cannot be made: ")
                                          + QString::fromStdString(error.message()));
        m_result.madeToFolder = true;
        break;
    }
    case ToFolder::Missing:
        toFolderThere = false;
        break;
    }

    // Held before anything in them is looked at, so that the To folder's names are read
    // only where the plan did not read them already. Let go once the files are done with:
    // the copies made ahead for them are written into the held To folder.
    m_folders.hold(m_fromPrefix, m_toPrefix);
    struct Release {
        HeldRunFolders &folders;
        ~Release() { folders.release(); }
    } release{m_folders};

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

    RunFiles files({m_host, m_fileSystem, m_journal, m_options, m_state, m_result, m_names, m_links, m_fromPrefix,
                    m_toPrefix, toFolderThere});
    return files.processAll();
}

// Why a folder lists no file: the folder is missing or no folder, it cannot be read, or
// the filter matches none of its files. Empty for a folder that holds no file at all.
QString Run::noFilesCause() const
{
    const QString folder = m_options.fromFolder;
    if (m_fromPrefix.empty())
        return noFolderCause(QStringLiteral("From"), folder);
    // Looked at without its separator, which would make a file no file at all.
    const std::string path = m_fromPrefix.size() > 1 ? m_fromPrefix.substr(0, m_fromPrefix.size() - 1) : m_fromPrefix;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return QStringLiteral("the From folder ") + folder + QStringLiteral(" does not exist");
    if (!error && status.type() != std::filesystem::file_type::directory)
        return nameText(path) + QStringLiteral(" is not a folder");
    std::vector<std::string> all;
    if (!m_fileSystem.listFiles(m_fromPrefix, all))
        return QStringLiteral("the From folder ") + folder + QStringLiteral(" cannot be read");
    if (m_options.filterOn && !all.empty())
        return QStringLiteral("no file in ") + folder + QStringLiteral(" matches ") + m_options.filterText;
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
    m_windowState.sequenceNumber = 0;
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
