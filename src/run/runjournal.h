#pragma once

#include "platform/filesystem.h"

#include <QFile>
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
//        the source as it was read)
//   copy-failed SOURCE TARGET
//   trash-begin SOURCE DEVICE INODE SIZE MTIME_NS SECONDS
//   trash SOURCE TRASHED_AS        ("-" when not known)
//   trash-failed SOURCE            (it stayed where it was)
//   end
//   undone
//
// Paths are absolute and percent-encoded (so spaces and line breaks in names cannot break
// a line); MTIME_NS in nanoseconds and SECONDS since the epoch.
class RunJournal {
public:
    explicit RunJournal(QString folder);

    // $XDG_STATE_HOME/quillet, by default ~/.local/state/quillet.
    static QString defaultFolder();
    QString filePath() const;

    // A run's first step starts a new journal, which replaces the last run's; a run that
    // changes nothing leaves the last one as it was.
    void runBegins(const std::string &fromPrefix, const std::string &toPrefix);
    void copyBegins(const std::string &source, const std::string &target);
    void copyMade(const std::string &source, const std::string &target, const platform::CopyRecord &record);
    void copyFailed(const std::string &source, const std::string &target);
    void trashBegins(const std::string &source, const platform::FileIdentity &original);
    void trashed(const std::string &source, bool moved, const std::string &trashedAs);
    void runEnds();

    // False once a line could not be written: the run goes on, but it cannot be undone in
    // full.
    bool intact() const { return !m_failed; }

private:
    bool append(const QByteArray &line);

    QString m_folder;
    QFile m_file;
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
    platform::FileIdentity original; // the source as it was read
};
struct JournalTrash {
    std::string source;
    bool done = false;
    bool failed = false; // it stayed where it was
    std::string trashedAs;
    platform::FileIdentity original;
    qint64 beganAt = 0;
};
struct JournalContents {
    bool found = false;
    bool undone = false;
    std::string from, to;
    std::vector<JournalCopy> copies;
    std::vector<JournalTrash> trashes;
};

JournalContents ReadJournal(const QString &path);

// Appends the mark that the run was taken back in full.
bool MarkJournalUndone(const QString &path);
