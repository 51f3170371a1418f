#pragma once

#include "platform/filesystem.h"
#include "platform/restore.h"

#include <QString>
#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

// The record of what the last run did on disk, from which it can be taken back: every copy
// it made (with the identity it had when made) and every original it sent to the trash.
//
// A record per step in a private file of the user's state folder. A step that changes
// something is recorded as begun before it is taken, and as done (or failed) after: a run
// that is killed leaves a journal that is true up to its last step, and a step begun and
// not recorded as done is looked at again by whoever reads the journal.
//
//   quillet-journal 2
//   from FOLDER                           (the run's folders, once: every name below is
//   to FOLDER                              a plain name directly in one of them)
//   folders DEVICE INODE DEVICE INODE     (of From and To, once; journals of earlier
//                                          releases go without it)
//   started SECONDS                       (when the run began, once, after the first step's
//                                          record; earlier releases go without it)
//   trash-folder K FOLDER                 (a trash's files folder, once, before its first use)
//   copy-begin NAME NEW_NAME
//   copy NAME NEW_NAME DEVICE INODE SIZE MTIME_NS (of the copy) DEVICE INODE SIZE MTIME_NS (of
//        the source as it was read) CTIME_NS (of the copy as published)
//   copy-failed NAME NEW_NAME
//   copy-temporary NEW_NAME TEMPORARY_NAME (the copy to NEW_NAME writes its data under this
//                                           hidden name first, where the file system has no
//                                           files without a name)
//   copy-reserved NEW_NAME DEVICE INODE SIZE MTIME_NS  (it made NEW_NAME an empty file to hold
//                                           the name until its data replaces that file)
//   trash-begin NAME DEVICE INODE SIZE MTIME_NS SECONDS
//   trash NAME K TRASH_NAME              ("trash NAME -" when where it went is not known)
//   trash-failed NAME                    (it stayed where it was)
//   replace-begin NEW_NAME DEVICE INODE SIZE MTIME_NS SECONDS  (a file at a new name goes to
//   replace NEW_NAME K TRASH_NAME                              the trash before the copy
//   replace-failed NEW_NAME                                    takes its place)
//   end
//   undone
//
// A name or folder is its length, a colon and its bytes as they are (so spaces, line breaks
// and bytes that are no UTF-8 cannot break a record); folders are absolute. MTIME_NS and
// CTIME_NS in nanoseconds, SECONDS since the epoch. Each record ends with a line break; a
// last one without it was cut short and is not read.
//
// Records are gathered and written together, in one write, right before the step each
// beginning announces, and failures at once: whatever a kill leaves, every step that
// changed something is recorded as begun. The end of a run is flushed to the disk.
//
// The journals of earlier versions ("quillet-journal 1": a line per step, absolute paths
// percent-encoded) are read as well.
//
// The journal is the user's own: a private file in a private folder, started afresh by
// every run (whatever stood at its name is replaced, never written through). Its file is
// made when the run begins, so that a journal that cannot be written stops the run before
// it changes anything, and takes the last run's place at the run's first step. A write that
// fails is cut back to the last whole record, and the run stops before its next step: the
// journal then still tells every step the run took.
class RunJournal {
public:
    explicit RunJournal(QString folder);
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // $XDG_STATE_HOME/quillet, by default ~/.local/state/quillet; on Windows Quillet in the
    // user's local application data.
    static QString defaultFolder();
    QString folder() const { return m_folder; }
    QString filePath() const;

    // A run's first step starts a new journal, which replaces the last run's; a run that
    // changes nothing leaves the last one as it was. False when the journal cannot be made:
    // the run must not start (failure() says why).
    bool runBegins(const std::string &fromPrefix, const std::string &toPrefix);
    void copyBegins(const std::string &source, const std::string &target);
    void copyMade(const std::string &source, const std::string &target, const platform::CopyRecord &record);
    void copyFailed(const std::string &source, const std::string &target);
    // The copy to target begun last writes under temporary (a path in the To folder) first;
    // told before temporary is made.
    void copyTemporary(const std::string &target, const std::string &temporary);
    // It made target an empty file, reserved, to hold the name until its data replaces it.
    void copyReserved(const std::string &target, const platform::FileIdentity &reserved);
    void trashBegins(const std::string &source, const platform::FileIdentity &original);
    void trashed(const std::string &source, bool moved, const std::string &trashedAs);
    // The file standing at target, which the copy is to take the place of, goes to the trash.
    void replaceBegins(const std::string &target, const platform::FileIdentity &existing);
    void replaced(const std::string &target, bool moved, const std::string &trashedAs);
    void runEnds();

    // True once the journal could not be made or a record could not be written: the run
    // takes no further step. failure() names the file and the cause.
    bool failed() const { return m_failed; }
    QString failure() const { return m_failure; }

    // False once anything could not be written.
    bool intact() const { return !m_failed; }
    // False once the answer of a step already taken could not be written: the run may not be
    // undone in full. A journal that failed before a step keeps every step the run took.
    bool undoable() const { return !m_lost; }

private:
    // Starts the record of kind; the fields follow, and end() closes it.
    std::string &record(std::string_view kind);
    void end(bool writeNow);
    void flush();
    void close();
    void trashAnswer(std::string_view kind, const std::string &name, bool moved, const std::string &trashedAs);
    void fail(const std::string &cause);

    QString m_folder;
    int m_fd = -1;
    std::string m_fresh;      // the journal's file, until the run's first step puts it in place
    std::uint64_t m_written = 0;
    bool m_answerPending = false; // m_pending holds where a trashed file went
    bool m_runPending = false;
    std::int64_t m_started = 0; // seconds since the epoch
    bool m_startPending = false; // m_started goes in after the first step's record
    bool m_failed = false;
    bool m_lost = false;
    QString m_failure;
    std::string m_from, m_to; // as the run gives them, each with its trailing separator
    std::string m_pending;    // records not yet written
    std::vector<std::string> m_trashFolders;
};

// What a journal says, read back.
struct JournalCopy {
    std::string source, target;
    bool made = false;   // published under target
    bool failed = false; // the copy answered that it made nothing
    platform::FileIdentity copy;
    std::int64_t copyChangedNs = 0;  // 0 when the journal does not tell
    platform::FileIdentity original; // the source as it was read
    std::size_t line = 0;            // where it began in the journal
    // Where the file system has no files without a name: the hidden names its data was
    // written under, and whether it made the empty file that held the target's name.
    std::vector<std::string> temporaries;
    bool reserved = false;
};
struct JournalTrash {
    std::string source; // the original, or with replaced the file that stood at a new name
    bool replaced = false;
    bool done = false;
    bool failed = false; // it stayed where it was
    std::string trashedAs;
    platform::FileIdentity original;
    qint64 beganAt = 0;
    std::size_t line = 0;
};
struct JournalContents {
    bool found = false;
    QString refusal; // why the journal cannot be trusted, when it cannot
    bool undone = false;
    bool cutShort = false; // its last record was cut short: the run may have gone on past it
    std::string from, to;
    bool foldersKnown = false; // the journal tells the folders' identities
    // When the run began, where the journal tells: what the run wrote into a trash is no older.
    bool startKnown = false;
    std::int64_t started = 0; // seconds since the epoch
    platform::FolderIdentity fromFolder, toFolder;
    std::vector<JournalCopy> copies;
    std::vector<JournalTrash> trashes;
};

// Read only while it is the user's own private file (a regular file, no link, writable by
// no one else, in a folder of the same kind); otherwise refusal says why.
JournalContents readJournal(const QString &path);

// Appends the mark that the run was taken back in full.
bool markJournalUndone(const QString &path);
