#include "renameplan.h"

#include "fileoperations.h"
#include "namegeneration.h"

#include "platform/filesystem.h"

#include <filesystem>
#include <limits>
#include <system_error>

bool maybeSameDirectory(const std::string &from, const std::string &to)
{
    std::error_code error;
    const bool same = std::filesystem::equivalent(from, to, error);
    return error ? true : same;
}

bool skippedFile(std::uint32_t attributes, bool listedAsLink)
{
    return attributes == platform::AttributeReadOnly || attributes == platform::AttributeHidden
        || attributes == platform::AttributeSystem
        || ((attributes & platform::AttributeLink) != 0 && !listedAsLink);
}

NameChooser::NameChooser(platform::FileSystem &fileSystem, const RenameOptions &options, std::string toPrefix)
    : m_fileSystem(fileSystem), m_options(options), m_toPrefix(std::move(toPrefix))
{
}

NameChooser::Result NameChooser::choose(RunState &state, const QString &extension, const std::string &copyExtension,
                                        std::string &newName, const Hooks &hooks)
{
    for (;;) {
        if (state.SequenceNumber == std::numeric_limits<qint32>::max())
            return Result::Failed;
        ++state.SequenceNumber;
        state.NumberText = NumberTextFor(state.SequenceNumber, state.DigitClass, m_options.LimitZeros);
        state.NewBaseName = NewBaseNameFor(m_options.FilePrefix, state.NumberText);
        if (hooks.numbered)
            hooks.numbered();
        state.NewExtension = extension;

        newName = state.NewBaseName.toStdString() + copyExtension;
        if (!IsOneFileName(newName))
            return Result::Failed;
        if (!m_options.PreventOverwrite)
            return Result::Chosen;

        if (hooks.testing)
            hooks.testing();
        if (!taken(newName))
            return Result::Chosen;
        if (hooks.wasTaken && !hooks.wasTaken())
            return Result::Stopped;
    }
}

// Numbers only rise within a run, so no two of its names meet; the plan remembers its
// names all the same, so that its answer never rests on that.
bool NameChooser::taken(const std::string &newName) const
{
    const QByteArray key = QByteArray::fromStdString(newName);
    if (m_planned.contains(key))
        return true;
    return FileExists(m_fileSystem, m_toPrefix + newName) && !m_trashed.contains(key);
}

void NameChooser::planned(const std::string &newName)
{
    const QByteArray key = QByteArray::fromStdString(newName);
    m_planned.insert(key);
    m_trashed.remove(key);
}

void NameChooser::willBeTrashed(const std::string &nameInToFolder)
{
    const QByteArray key = QByteArray::fromStdString(nameInToFolder);
    m_trashed.insert(key);
    m_planned.remove(key);
}

NotYetCopiedGuard::NotYetCopiedGuard(const RenameOptions &options, const std::string &fromPrefix,
                                     const std::string &toPrefix, const std::vector<std::string> &names)
{
    // With overwriting prevented every copy refuses an existing target by itself.
    m_armed = !options.PreventOverwrite && maybeSameDirectory(fromPrefix, toPrefix);
    if (!m_armed)
        return;
    for (const std::string &name : names)
        ++m_waiting[key(name)];
}

bool NotYetCopiedGuard::blocks(const std::string &newName) const
{
    return m_armed && m_waiting.contains(key(newName));
}

void NotYetCopiedGuard::copied(const std::string &listedName)
{
    if (!m_armed)
        return;
    const auto waiting = m_waiting.find(key(listedName));
    if (waiting != m_waiting.end() && --waiting.value() == 0)
        m_waiting.erase(waiting);
}

namespace {

QString shown(const std::string &name) { return QString::fromStdString(name); }

QString skipReason(std::uint32_t attributes)
{
    switch (attributes) {
    case platform::AttributeReadOnly: return QStringLiteral("read-only");
    case platform::AttributeHidden: return QStringLiteral("hidden");
    case platform::AttributeSystem: return QStringLiteral("not an ordinary file");
    default: return QStringLiteral("a link that was not there when the folder was listed");
    }
}

} // namespace

RenamePlan PlanRun(platform::FileSystem &fileSystem, const RenameOptions &options, const RunState &runState,
                   const std::string &fromPrefix, const std::string &toPrefix, const std::vector<std::string> &names,
                   const std::unordered_set<std::string> &links, const std::function<bool()> &keepGoing)
{
    RenamePlan plan;
    const auto stopBefore = [&](const QString &reason) {
        plan.stops = true;
        plan.stopReason = reason;
        return plan;
    };
    if (fromPrefix.empty())
        return stopBefore(QStringLiteral("there is no From folder"));
    if (toPrefix.empty())
        return stopBefore(QStringLiteral("there is no To folder"));
    if (!NamePartIsSafe(options.FilePrefix))
        return stopBefore(QStringLiteral("the prefix holds a path separator"));
    if (options.ExtensionMode == ExtensionMode::Replace && !NamePartIsSafe(options.ExtensionText))
        return stopBefore(QStringLiteral("the extension holds a path separator"));

    RunState state = runState;
    state.DigitClass = DigitClassFor(qint32(names.size()));
    NameChooser chooser(fileSystem, options, toPrefix);
    NotYetCopiedGuard guard(options, fromPrefix, toPrefix, names);
    const bool trashesInToFolder = options.DeleteAfterSuccess && maybeSameDirectory(fromPrefix, toPrefix);
    std::error_code error;
    const bool toFolderThere = std::filesystem::is_directory(toPrefix, error);

    // The same look-ups as the run's, from the same open folders: the plan of 9,999 files
    // then costs what the run's own look-ups do, not two walks from the root per file.
    fileSystem.openRunFolders(fromPrefix, toPrefix);
    struct CloseFolders {
        platform::FileSystem &fileSystem;
        ~CloseFolders() { fileSystem.closeRunFolders(); }
    } closeFolders{fileSystem};

    // Thousands of files, or a To folder full of taken names, are planned in one go; a
    // window answers its user meanwhile.
    int sinceTurn = 0;
    const auto turn = [&] {
        if (!keepGoing || ++sinceTurn < kPlanTurnEvery)
            return true;
        sinceTurn = 0;
        return keepGoing();
    };

    plan.files.reserve(names.size());
    for (const std::string &name : names) {
        if (!turn())
            break;
        PlannedFile &file = plan.files.emplace_back();
        file.listedName = name;
        const auto stop = [&](const QString &reason) {
            file.action = PlannedFile::Action::Stop;
            file.reason = reason;
            plan.stops = true;
        };

        std::uint32_t attributes = 0;
        if (!fileSystem.readAttributes(fromPrefix + name, attributes)) {
            stop(QStringLiteral("it cannot be read"));
            break;
        }
        const QString listedName = QString::fromStdString(name);
        const QString extension = NewExtensionFor(listedName, options.ExtensionMode, options.ExtensionText);
        const std::string copyExtension = CopyExtensionFor(name, options.ExtensionMode, options.ExtensionText);

        NameChooser::Hooks hooks;
        hooks.wasTaken = [&] {
            file.takenNames << shown(file.newName);
            return turn();
        };
        const NameChooser::Result chosen = chooser.choose(state, extension, copyExtension, file.newName, hooks);
        if (chosen == NameChooser::Result::Stopped) {
            plan.files.pop_back();
            break;
        }
        if (chosen != NameChooser::Result::Chosen) {
            stop(QStringLiteral("no new name can be formed"));
            break;
        }
        if (skippedFile(attributes, links.count(name) > 0)) {
            file.action = PlannedFile::Action::Skip;
            file.reason = skipReason(attributes);
            continue;
        }
        if (guard.blocks(file.newName)) {
            const bool itself = QString::fromStdString(file.newName).toCaseFolded() == listedName.toCaseFolded();
            stop(itself ? QStringLiteral("its new name is its own")
                        : shown(file.newName) + QStringLiteral(" is a file that is not yet copied"));
            break;
        }
        if (!toFolderThere) {
            stop(QStringLiteral("the To folder does not exist"));
            break;
        }
        file.replacesExisting = !options.PreventOverwrite && chooser.taken(file.newName);
        std::uint32_t targetAttributes = 0;
        if (file.replacesExisting && fileSystem.readAttributes(toPrefix + file.newName, targetAttributes)
            && (targetAttributes & platform::AttributeReadOnly) != 0) {
            stop(shown(file.newName) + QStringLiteral(" is read-only and is never replaced"));
            break;
        }
        chooser.planned(file.newName);
        guard.copied(name);
        if (trashesInToFolder)
            chooser.willBeTrashed(name);
    }
    return plan;
}

QString PlanText(const RenamePlan &plan)
{
    const QString arrow = QStringLiteral(" \u2192 ");
    QStringList lines;
    if (plan.stops && plan.files.empty())
        lines << QStringLiteral("The run stops before the first file: ") + plan.stopReason;
    for (const PlannedFile &file : plan.files) {
        const QString listed = shown(file.listedName);
        QString line;
        switch (file.action) {
        case PlannedFile::Action::Copy:
            line = listed + arrow + shown(file.newName);
            if (file.replacesExisting)
                line += QStringLiteral(" (the file there goes to the trash)");
            break;
        case PlannedFile::Action::Skip:
            line = listed + QStringLiteral(" is skipped: ") + file.reason + QStringLiteral(" (")
                 + shown(file.newName) + QStringLiteral(" stays unused)");
            break;
        case PlannedFile::Action::Stop:
            line = listed + QStringLiteral(": the run stops here: ") + file.reason;
            break;
        }
        if (!file.takenNames.isEmpty())
            line += QStringLiteral(" (taken: ") + file.takenNames.join(QStringLiteral(", ")) + u')';
        lines << line;
    }
    return lines.join(u'\n');
}
