#include "runfiles.h"

#include "fileoperations.h"
#include "nametext.h"
#include "runhost.h"
#include "runjournal.h"

#include "platform/restore.h"

StepOutcome runFailed(RunResult &result, const std::string &path, const QString &cause)
{
    result.errorFile = nameText(path);
    result.errorCause = cause;
    return StepOutcome::Failed;
}

StepOutcome journalFailed(RunResult &result, const RunJournal &journal, bool atStart)
{
    atStart = atStart || (result.copied == 0 && result.originalsTrashed == 0);
    return runFailed(result, nameBytes(journal.filePath()),
                     QStringLiteral("the journal ") + journal.failure()
                         + (atStart ? QStringLiteral("; without it the run changes nothing")
                                    : QStringLiteral("; the run stops here, so that what it did can be taken back")));
}

RunFiles::RunFiles(const Run &run)
    : m_host(run.host), m_fileSystem(run.fileSystem), m_journal(run.journal), m_options(run.options),
      m_state(run.state), m_result(run.result), m_names(run.names), m_links(run.links), m_fromPrefix(run.fromPrefix),
      m_toPrefix(run.toPrefix), m_toFolderThere(run.toFolderThere), m_fromText(nameText(run.fromPrefix)),
      m_toText(nameText(run.toPrefix)), m_chooser(run.fileSystem, run.options, run.toPrefix, &run.names),
      m_notYetCopied(run.options, run.fromPrefix, run.toPrefix, run.names)
{
    m_keepGoing = [this] { return pump() || m_host.stopsBetweenFiles(); };
    // A single file has nothing to be copied ahead of: its copy would only wait for a thread.
    if (m_toFolderThere && m_fileSystem.preparesCopies() && m_names.size() > 1)
        m_ahead.emplace(m_fileSystem, m_fromPrefix, m_toPrefix, m_names, m_links);
}

bool RunFiles::pump()
{
    m_host.processEvents();
    return !m_host.stopRequested();
}

bool RunFiles::journalBroken() const { return m_journal && m_journal->failed(); }

StepOutcome RunFiles::processAll()
{
    for (m_state.fileIndex = 0; m_state.fileIndex < m_state.fileCount; ++m_state.fileIndex) {
        const StepOutcome outcome = processFile(m_names[std::size_t(m_state.fileIndex)]);
        if (outcome != StepOutcome::Done)
            return outcome;
    }
    return StepOutcome::Done;
}

StepOutcome RunFiles::processFile(const std::string &name)
{
    const QString listedName = nameText(name);
    const std::string source = m_fromPrefix + name;

    ListedFile file;
    if (!m_fileSystem.readAttributes(source, file.attributes, &file.identity))
        return failed(source, listedName + QStringLiteral(": it cannot be read"));
    file.asLink = m_links.contains(name);

    Placement placed;
    if (const StepOutcome outcome = numberAndCopy(name, source, file, placed); outcome != StepOutcome::Done)
        return outcome;
    if (placed.copied) {
        m_notYetCopied.copied(name);
        ++m_result.copied;
    } else {
        ++m_result.skipped;
    }
    m_host.fileDone(m_state.fileIndex + 1, m_state.fileCount, listedName, nameText(placed.newName), placed.copied);

    if (!pump())
        return StepOutcome::Stopped;

    if (m_options.deleteAfterSuccess) {
        if (m_host.showsStatus())
            m_host.setStatus(QStringLiteral("Deleting ") + m_fromText + listedName);
        if (placed.copied && !deleteOriginal(source, file, placed.record))
            return journalBroken() ? journalFailed() : StepOutcome::Failed;
        if (journalBroken())
            return journalFailed();
        if (!pump())
            return StepOutcome::Stopped;
    }
    return StepOutcome::Done;
}

StepOutcome RunFiles::numberAndCopy(const std::string &name, const std::string &source, const ListedFile &file,
                                Placement &placed)
{
    const QString listedName = nameText(name);
    NameChooser::Hooks hooks;
    // The same start for every number the file is tried under.
    QString changing;
    if (m_host.showsStatus()) {
        changing = QStringLiteral("Changing ") + listedName + QStringLiteral(" to ") + m_toText;
        hooks.numbered = [&] { m_host.setStatus(m_state.newBaseName); };
        hooks.testing = [&] { m_host.setStatus(changing + m_state.newBaseName + m_state.newExtension); };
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
        if (!decideFile(m_chooser, m_notYetCopied, m_state, m_options, name, file.attributes, file.asLink,
                        m_toFolderThere, decision, hooks))
            return StepOutcome::Stopped;
        placed.newName = decision.newName;
        switch (decision.action) {
        case PlannedFile::Action::Skip:
            return StepOutcome::Done;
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
        const bool cleared = m_options.preventOverwrite || clearTarget(name, placed.newName, file, clearedAs, clearFailure);
        if (journalBroken())
            return journalStops();
        if (!cleared)
            return failed(target, listedName + QStringLiteral(": the file at ") + nameText(target)
                                      + QStringLiteral(" could not go to the trash")
                                      + (clearFailure.empty() ? QString() : QStringLiteral(": ") + nameText(clearFailure)));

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
            prepared = m_ahead->take(std::size_t(m_state.fileIndex), m_keepGoing, stopped);
            if (prepared && !platform::untouchedSince(prepared->listed, file.identity))
                prepared.reset();
        }
        // Never onto a file: with overwriting allowed the file that stood there is in the
        // trash by now, and one that appeared since stays.
        const platform::CopyOutcome copy = stopped
            ? platform::CopyOutcome(platform::unexpected(platform::CopyError{platform::CopyFailure::Stopped, {}, 0}))
            : prepared ? m_fileSystem.publishCopy(*prepared, target)
                       : copyOneFile(m_fileSystem, source, target, platform::CopyMode::NoClobber, m_keepGoing,
                                     &file.identity);
        if (copy)
            placed.record = *copy;
        if (m_journal) {
            if (copy)
                m_journal->copyMade(source, target, placed.record);
            else
                m_journal->copyFailed(source, target);
        }
        if (copy) {
            placed.copied = true;
            if (prepared)
                m_ahead->drop(std::move(prepared));
            return StepOutcome::Done;
        }
        if (journalBroken())
            return journalStops();
        if (!clearedAs.empty())
            putBack(clearedAs, placed.newName);
        const QString why = listedName + QStringLiteral(": ") + nameText(copy.error().reason);
        switch (copy.error().kind) {
        case platform::CopyFailure::TargetExists:
            // Appeared since the existence test: that number is taken too.
            if (m_options.preventOverwrite)
                continue;
            return failed(source, why);
        case platform::CopyFailure::Stopped:
            return StepOutcome::Stopped;
        case platform::CopyFailure::SameFile:
        case platform::CopyFailure::Failed:
        case platform::CopyFailure::PassedBy:
            return failed(source, why);
        }
        return failed(source, why);
    }
}

bool RunFiles::clearTarget(const std::string &name, const std::string &newName, const ListedFile &file,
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
    const bool moved = sendToTrash(m_fileSystem, target, &there.identity, &trashedAs, &failure);
    if (m_journal)
        m_journal->replaced(target, moved, trashedAs);
    if (!moved)
        trashedAs.clear();
    return moved;
}

void RunFiles::putBack(const std::string &trashedAs, const std::string &newName)
{
    // The copy did not come to be: the file it was to replace goes back to its place, when
    // the trash told where it went and nothing has taken the place since. Otherwise it
    // stays in the trash, where the journal has it.
    if (platform::isRecycledItem(trashedAs)) {
        platform::restoreRecycledItem(trashedAs, m_toPrefix, newName, nullptr);
        return;
    }
    const std::size_t slash = trashedAs.find_last_of('/');
    const std::string files = slash == std::string::npos ? std::string() : trashedAs.substr(0, slash);
    const std::string entry = trashedAs.substr(slash + 1);
    const std::size_t up = files.find_last_of('/');
    if (files.empty() || up == std::string::npos || files.substr(up + 1) != "files")
        return;
    if (platform::moveNoReplace(files, entry, m_toPrefix, newName, nullptr) == platform::MoveBackResult::Moved)
        platform::removeEntry(files.substr(0, up) + "/info", entry + ".trashinfo");
}

bool RunFiles::deleteOriginal(const std::string &source, const ListedFile &file, const platform::CopyRecord &record)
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
    const bool stillTheFile = trashOriginal(m_fileSystem, source, &original, &moved, &trashedAs, &failure);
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
        failed(source, nameText(source) + QStringLiteral(": another file stands at its name; it stays"));
    return stillTheFile;
}
