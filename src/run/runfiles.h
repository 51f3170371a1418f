#pragma once

// The run's work on its listed files, once the review is answered and the folders are
// ready: each file's new name, its copy, the file the copy takes the place of and the
// original sent to the trash, every step recorded in the journal before it is taken.

#include "copyahead.h"
#include "renameoptions.h"
#include "renameplan.h"
#include "runresult.h"

#include "platform/filesystem.h"

#include <QString>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class RunHost;
class RunJournal;

// How a stretch of the run ended.
enum class StepOutcome { Done, Failed, Stopped };

// The run's error ending, with the file or folder it is about and why.
StepOutcome runFailed(RunResult &result, const std::string &path, const QString &cause);

// A record of the journal could not be written: the run takes no further step. atStart
// where nothing has changed yet.
StepOutcome journalFailed(RunResult &result, const RunJournal &journal, bool atStart = false);

// The listed files of one run, taken one after another in listing order.
class RunFiles {
public:
    // What the run has settled before its first file. The folders are held (see
    // HeldRunFolders) for as long as this lives; toFolderThere is false where the To folder
    // is missing, which stops the run at its first file to copy.
    struct Run {
        RunHost &host;
        platform::FileSystem &fileSystem;
        RunJournal *journal;
        const RenameOptions &options;
        RunState &state;
        RunResult &result;
        const std::vector<std::string> &names;
        const std::unordered_set<std::string> &links; // listed names that were links
        const std::string &fromPrefix;
        const std::string &toPrefix;
        bool toFolderThere;
    };

    explicit RunFiles(const Run &run);

    // Every file from state.fileIndex 0 on; Done once the last is handled.
    StepOutcome processAll();

private:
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

    // Runs pending window events once; false when the window is closing and the run must
    // stop at once.
    bool pump();
    bool journalBroken() const;
    StepOutcome failed(const std::string &path, const QString &cause) { return runFailed(m_result, path, cause); }
    StepOutcome journalFailed() { return ::journalFailed(m_result, *m_journal); }

    StepOutcome processFile(const std::string &name);
    StepOutcome numberAndCopy(const std::string &name, const std::string &source, const ListedFile &file,
                              Placement &placed);
    bool clearTarget(const std::string &name, const std::string &newName, const ListedFile &file,
                     std::string &trashedAs, std::string &failure);
    void putBack(const std::string &trashedAs, const std::string &newName);
    bool deleteOriginal(const std::string &source, const ListedFile &file, const platform::CopyRecord &record);

    RunHost &m_host;
    platform::FileSystem &m_fileSystem;
    RunJournal *m_journal;
    const RenameOptions &m_options;
    RunState &m_state;
    RunResult &m_result;
    const std::vector<std::string> &m_names;
    const std::unordered_set<std::string> &m_links;
    const std::string &m_fromPrefix;
    const std::string &m_toPrefix;
    const bool m_toFolderThere;
    const QString m_fromText; // the prefixes as the status line shows them
    const QString m_toText;
    NameChooser m_chooser;
    NotYetCopiedGuard m_notYetCopied;
    // Between the chunks of a copy: a host that stops between files lets the copy at hand
    // finish, and the run stops right after it.
    platform::KeepGoing m_keepGoing;
    // Makes the copies ahead of their turn where the file system can; last, so that its
    // workers are gone before anything they use.
    std::optional<CopyAhead> m_ahead;
};
