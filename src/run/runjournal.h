#pragma once

#include "platform/filesystem.h"

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// The record of what the last run did on disk, from which it can be taken back: every copy
// it made (with the identity it had when made) and every original it sent to the trash.
//
// One line per step, appended the moment the step is taken, before and after it, in a
// private file of the user's state folder. A line is one write to the file, so a run that
// is killed leaves a journal that is true up to its last step; a step begun and not
// recorded as done is looked at again by whoever reads the journal.
//
//   quillet-journal 1
//   run FROM TO
//   copy-begin SOURCE TARGET
//   copy SOURCE TARGET DEVICE INODE SIZE MTIME_NS (of the copy) DEVICE INODE SIZE MTIME_NS (of
//        the source as it was read) CTIME_NS (of the copy as published)
//   copy-failed SOURCE TARGET
//   trash-begin SOURCE DEVICE INODE SIZE MTIME_NS SECONDS
//   trash SOURCE TRASHED_AS        ("-" when not known)
//   trash-failed SOURCE            (it stayed where it was)
//   replace-begin TARGET DEVICE INODE SIZE MTIME_NS SECONDS   (a file at a new name goes to
//   replace TARGET TRASHED_AS                                  the trash before the copy
//   replace-failed TARGET                                      takes its place)
//   end
//   undone
//
// Paths are absolute and percent-encoded bytes (so spaces, line breaks and bytes that are
// no UTF-8 in names cannot break a line); MTIME_NS and CTIME_NS in nanoseconds, SECONDS
// since the epoch. A last line without its line break was cut short and is not read.
//
// The journal is the user's own: a private file in a private folder, started afresh by
// every run (whatever stood at its name is replaced, never written through).
class RunJournal {
public:
    explicit RunJournal(QString folder);
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // $XDG_STATE_HOME/quillet, by default ~/.local/state/quillet.
    static QString defaultFolder();
    QString folder() const { return m_folder; }
    QString filePath() const;

    // A run's first step starts a new journal, which replaces the last run's; a run that
    // changes nothing leaves the last one as it was.
    void runBegins(const std::string &fromPrefix, const std::string &toPrefix);
    void copyBegins(const std::string &source, const std::string &target);
    void copyMade(const std::string &source, const std::string &target, const platform::CopyRecord &record);
    void copyFailed(const std::string &source, const std::string &target);
    void trashBegins(const std::string &source, const platform::FileIdentity &original);
    void trashed(const std::string &source, bool moved, const std::string &trashedAs);
    // The file standing at target, which the copy is to take the place of, goes to the trash.
    void replaceBegins(const std::string &target, const platform::FileIdentity &existing);
    void replaced(const std::string &target, bool moved, const std::string &trashedAs);
    void runEnds();

    // False once a line could not be written: the run goes on, but it cannot be undone in
    // full.
    bool intact() const { return !m_failed; }

private:
    bool append(const QByteArray &line);
    void close();

    QString m_folder;
    int m_fd = -1;
    bool m_runPending = false;
    bool m_failed = false;
    std::string m_from, m_to;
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
    std::string from, to;
    std::vector<JournalCopy> copies;
    std::vector<JournalTrash> trashes;
};

// Read only while it is the user's own private file (a regular file, no link, writable by
// no one else, in a folder of the same kind); otherwise refusal says why.
JournalContents ReadJournal(const QString &path);

// Appends the mark that the run was taken back in full.
bool MarkJournalUndone(const QString &path);
