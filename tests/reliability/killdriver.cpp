// A real run, or a burst of settings writes, in a process of its own so that a test can
// kill it with SIGKILL at any moment and then look at what is left on disk.
//
//   reliability_kill_driver run --from DIR --to DIR --store DIR [--prefix TEXT]
//                               [--delete] [--prevent] [--named-temporaries] [--journal DIR]
//                               [--hold-at LINE]
//   reliability_kill_driver settings --store DIR --value TEXT [--hold-at LINE]
//   reliability_kill_driver undo --journal DIR --trash DIR [--hold-at LINE]
//
// "run" goes through RunDriver with a host that answers OK at the review and No at the
// question whether to clear the settings (so the closing step writes both folders to the
// store), over the native file system. "settings" writes ShowWarning, LastFromFolder and
// LastToFolder, each as TEXT followed by its own name. "undo" takes back the run recorded in
// the journal, as the command line does.
//
// Progress goes to stdout as one line per step, written straight to the descriptor: what a
// killed process printed is all in the pipe, so its last line tells where the kill landed.
//   ready | copy-begin N | copy-chunk N | copy-end N | trash-begin N | trash-end N |
//   prepare-begin NAME | prepare-chunk NAME | prepare-end NAME (a copy made ahead on a worker
//   thread, by its source's name; its publishing is the copy-begin N .. copy-end N) |
//   setting-begin NAME | setting-end NAME | undo-step N | finished STATUS |
//   publish-temporary N | publish-reserved N (copy N, where the file system has no files
//   without a name, recorded the hidden name it writes under, or the empty file it made to
//   hold its name)
// With --hold-at the driver stops for good right after printing that line, so that a kill
// can land exactly between two steps that otherwise follow each other within microseconds.

#include "support/forwardingfilesystem.h"
#include "support/recordinghost.h"

#include "platform/linux/filesystem_linux.h"
#include "platform/registry.h"
#include "run/renameoptions.h"
#include "run/reviewsummary.h"
#include "run/rundriver.h"
#include "run/runjournal.h"
#include "run/undolastrun.h"
#include "settings/settingsstore.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

std::string holdAt;

void mark(const std::string &line)
{
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (put <= 0)
            return;
        done += std::size_t(put);
    }
    while (line == holdAt)
        ::pause();
}

// The native file system with every step the run takes announced before and after.
class MarkingFileSystem final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;

    platform::CopyOutcome copyFile(const std::string &from, const std::string &to, platform::CopyMode mode,
                                   const platform::KeepGoing &keepGoing,
                                   const platform::FileIdentity *listed = nullptr) override
    {
        const std::string number = std::to_string(++m_copies);
        mark("copy-begin " + number);
        const platform::KeepGoing marked = [&] {
            mark("copy-chunk " + number);
            return keepGoing ? keepGoing() : true;
        };
        platform::CopyOutcome result = ForwardingFileSystem::copyFile(from, to, mode, marked, listed);
        mark("copy-end " + number);
        return result;
    }

    // On the workers' threads: each line goes out in one write of its own.
    platform::PreparedOutcome prepareCopy(const std::string &from, const std::string &toFolder,
                                          const platform::KeepGoing &keepGoing) override
    {
        const std::string name = from.substr(from.find_last_of('/') + 1);
        mark("prepare-begin " + name);
        const platform::KeepGoing marked = [&] {
            mark("prepare-chunk " + name);
            return keepGoing();
        };
        platform::PreparedOutcome prepared = ForwardingFileSystem::prepareCopy(from, toFolder, marked);
        mark("prepare-end " + name);
        return prepared;
    }
    platform::CopyOutcome publishCopy(platform::PreparedCopy &prepared, const std::string &to) override
    {
        const std::string number = std::to_string(++m_copies);
        mark("copy-begin " + number);
        platform::CopyOutcome result = ForwardingFileSystem::publishCopy(prepared, to);
        mark("copy-end " + number);
        return result;
    }

    // Where copies are written under a name first: after the run has recorded each name.
    void setPublishSteps(platform::PublishSteps steps) override
    {
        if (steps.temporary)
            steps.temporary = [told = steps.temporary, this](const std::string &to, const std::string &temporary) {
                told(to, temporary);
                mark("publish-temporary " + std::to_string(m_copies));
            };
        if (steps.reserved)
            steps.reserved = [told = steps.reserved, this](const std::string &to,
                                                           const platform::FileIdentity &reserved) {
                told(to, reserved);
                mark("publish-reserved " + std::to_string(m_copies));
            };
        ForwardingFileSystem::setPublishSteps(std::move(steps));
    }
    bool moveToTrash(const std::string &path, const platform::FileIdentity *expected = nullptr,
                     std::string *trashedAs = nullptr, std::string *failure = nullptr) override
    {
        const std::string number = std::to_string(++m_trashMoves);
        mark("trash-begin " + number);
        const bool moved = ForwardingFileSystem::moveToTrash(path, expected, trashedAs, failure);
        mark("trash-end " + number);
        return moved;
    }

private:
    int m_copies = 0;
    int m_trashMoves = 0;
};

int usage()
{
    std::fputs("usage: reliability_kill_driver run --from DIR --to DIR --store DIR [--prefix TEXT] [--delete]"
               " [--prevent] [--named-temporaries] [--hold-at LINE]\n"
               "       reliability_kill_driver settings --store DIR --value TEXT [--hold-at LINE]\n"
               "       reliability_kill_driver undo --journal DIR --trash DIR [--hold-at LINE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    QString from, to, store, value, journalFolder, trash;
    QString prefix = QStringLiteral("Trip ");
    bool deleteAfter = false, prevent = false, namedTemporaries = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--from" && hasValue)
            from = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--to" && hasValue)
            to = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--store" && hasValue)
            store = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--prefix" && hasValue)
            prefix = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--journal" && hasValue)
            journalFolder = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--trash" && hasValue)
            trash = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--value" && hasValue)
            value = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--hold-at" && hasValue)
            holdAt = argv[++i];
        else if (option == "--delete")
            deleteAfter = true;
        else if (option == "--prevent")
            prevent = true;
        else if (option == "--named-temporaries")
            namedTemporaries = true;
        else
            return usage();
    }
    if (mode == "undo") {
        if (journalFolder.isEmpty() || trash.isEmpty())
            return usage();
        UndoPlan plan = planUndo(RunJournal(journalFolder).filePath(), trash);
        mark("ready");
        int steps = 0;
        carryOutUndo(plan, [&](const UndoStep &) { mark("undo-step " + std::to_string(++steps)); });
        if (!plan.toFolder.empty())
            platform::makeNativeFileSystem()->removeLeftoverTemporaries(plan.toFolder);
        if (plan.found && undoComplete(plan))
            markJournalUndone(RunJournal(journalFolder).filePath());
        if (!plan.refusal.isEmpty())
            mark("refused " + plan.refusal.toStdString());
        for (const UndoStep &step : plan.steps) {
            if (step.state != UndoStep::State::Done && step.state != UndoStep::State::AlreadyDone)
                mark("not done " + undoStepText(step).toStdString());
        }
        mark(undoComplete(plan) ? "finished undone" : "finished in part");
        return 0;
    }
    if (store.isEmpty())
        return usage();

    const auto registry = platform::makeUserRegistry(store.toStdString());
    SettingsStore settings(*registry);

    if (mode == "settings") {
        mark("ready");
        for (const QString &name : {QStringLiteral("ShowWarning"), QStringLiteral("LastFromFolder"),
                                   QStringLiteral("LastToFolder")}) {
            mark("setting-begin " + name.toStdString());
            settings.writeSetting(QStringLiteral("Other"), name, value + name);
            mark("setting-end " + name.toStdString());
        }
        mark("finished");
        return 0;
    }
    if (mode != "run" || from.isEmpty() || to.isEmpty())
        return usage();

    RenameOptions options;
    options.fromFolder = from.endsWith(u'/') ? from : from + u'/';
    options.toFolder = to.endsWith(u'/') ? to : to + u'/';
    options.filePrefix = prefix;
    options.preventOverwrite = prevent;
    options.deleteAfterSuccess = deleteAfter;
    options.extensionDescription = extensionDescriptionFor(ExtensionMode::Maintain, QString());
    RunState state;

    const auto native = platform::makeLinuxFileSystem(namedTemporaries ? platform::TemporaryKind::Named
                                                                        : platform::TemporaryKind::Unnamed);
    MarkingFileSystem fileSystem(*native);
    fileSystem.forwardsPreparedCopies = true;
    RecordingHost host(options);
    // Keeping the settings stores both folders, as the window does.
    host.onReported = [&](const RunEvent &event) {
        if (event.kind != RunEvent::Kind::SettingsKept)
            return;
        for (const auto &[name, value] : {std::pair{QStringLiteral("LastFromFolder"), options.fromFolder},
                                          std::pair{QStringLiteral("LastToFolder"), options.toFolder}}) {
            mark("setting-begin " + name.toStdString());
            settings.writeSetting(QStringLiteral("Other"), name, value);
            mark("setting-end " + name.toStdString());
        }
    };
    std::unique_ptr<RunJournal> journal;
    if (!journalFolder.isEmpty())
        journal = std::make_unique<RunJournal>(journalFolder);
    RunDriver driver(host, fileSystem, journal.get());
    mark("ready");
    driver.run(options, state);
    mark("finished " + (host.statuses.isEmpty() ? QString() : host.statuses.last()).toStdString());
    return 0;
}
