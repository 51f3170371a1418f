#include "renameplan.h"

#include "attributesahead.h"
#include "heldrunfolders.h"
#include "namegeneration.h"
#include "nametext.h"
#include "numberingorder.h"

#include "platform/filesystem.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_map>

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

NameChooser::NameChooser(platform::FileSystem &fileSystem, const RenameOptions &options, std::string toPrefix,
                         const std::vector<std::string> *names)
    : m_fileSystem(fileSystem), m_options(options), m_toPrefix(std::move(toPrefix)), m_names(names)
{
}

bool NameChooser::formName(RunState &state, const QString &extension, const std::string &copyExtension,
                           std::string &newName, const Hooks &hooks)
{
    state.numberText = numberTextFor(state.sequenceNumber, state.digitClass, m_options.limitZeros);
    state.newBaseName = newBaseNameFor(m_options.filePrefix, state.numberText);
    if (hooks.numbered)
        hooks.numbered();
    state.newExtension = extension;

    newName = nameBytes(state.newBaseName) + copyExtension;
    if (!isOneFileName(newName)) {
        m_failure = QStringLiteral("its new name ") + nameText(newName) + QStringLiteral(" is no file name");
        return false;
    }
    if (newName.size() > MaxNameBytes) {
        m_failure = QStringLiteral("the new name is longer than the file system allows");
        return false;
    }
    return true;
}

NameChooser::Result NameChooser::choose(RunState &state, const QString &extension, const std::string &copyExtension,
                                        std::string &newName, const Hooks &hooks, const std::string *listedName)
{
    if (!m_started && m_names) {
        // Once, before the first number: where the numbers start, and with pairs kept how
        // many numbers the run gives, which sets their width.
        m_started = true;
        if (m_options.startAfterHighest || m_options.startNumber != 1)
            state.sequenceNumber = firstNumberFor(m_fileSystem, m_options, m_toPrefix) - 1;
        if (m_options.keepPairs) {
            std::uint32_t numbers = 0;
            const std::vector<std::uint32_t> group = numberGroups(m_options, *m_names, &numbers);
            state.digitClass = digitClassFor(qint32(numbers));
            std::vector<std::uint32_t> members(numbers, 0);
            for (std::uint32_t g : group)
                ++members[g];
            std::unordered_map<std::uint32_t, std::uint32_t> shared;
            for (std::size_t i = 0; i < group.size(); ++i) {
                if (members[group[i]] < 2)
                    continue;
                const auto [at, added] = shared.emplace(group[i], std::uint32_t(m_groups.size()));
                if (added)
                    m_groups.emplace_back().first = (*m_names)[i];
                m_groups[at->second].copyExtensions.push_back(
                    copyExtensionFor((*m_names)[i], m_options.extensionMode, m_options.extensionText));
                m_groupOf.emplace((*m_names)[i], at->second);
            }
        }
    }
    if (listedName && !m_groupOf.empty()) {
        if (const auto found = m_groupOf.find(*listedName); found != m_groupOf.end()) {
            Group &group = m_groups[found->second];
            if (group.numbered && group.first != *listedName)
                return chooseShared(state, group, extension, copyExtension, newName, hooks);
            group.first = *listedName;
            const Result result = chooseFree(state, &group, extension, copyExtension, newName, hooks);
            if (result == Result::Chosen) {
                group.number = state.sequenceNumber;
                group.numbered = true;
            }
            return result;
        }
    }
    return chooseFree(state, nullptr, extension, copyExtension, newName, hooks);
}

NameChooser::Result NameChooser::chooseFree(RunState &state, const Group *group, const QString &extension,
                                            const std::string &copyExtension, std::string &newName, const Hooks &hooks)
{
    for (;;) {
        if (state.sequenceNumber == std::numeric_limits<qint32>::max())
            return fail(QStringLiteral("no number is left for its new name"));
        ++state.sequenceNumber;
        if (!formName(state, extension, copyExtension, newName, hooks))
            return Result::Failed;
        if (!m_options.preventOverwrite)
            return Result::Chosen;

        if (hooks.testing)
            hooks.testing();
        // A number is free for a group when it is free for the new name of each of its files.
        const std::string baseName = nameBytes(state.newBaseName);
        const std::string ownName = newName;
        bool taken = false;
        const std::size_t names = group ? group->copyExtensions.size() : 1;
        for (std::size_t i = 0; i < names && !taken; ++i) {
            const std::string name = group ? baseName + group->copyExtensions[i] : ownName;
            switch (standing(name, /*forNewName=*/true)) {
            case platform::EntryKind::None:
                break;
            case platform::EntryKind::Unknown:
                return fail(nameText(m_toPrefix + name) + QStringLiteral(" cannot be looked at"));
            default:
                taken = true;
                newName = name; // what the hook names as taken
                break;
            }
        }
        if (!taken) {
            newName = ownName;
            return Result::Chosen;
        }
        if (hooks.wasTaken && !hooks.wasTaken())
            return Result::Stopped;
    }
}

NameChooser::Result NameChooser::chooseShared(RunState &state, Group &group, const QString &extension,
                                              const std::string &copyExtension, std::string &newName,
                                              const Hooks &hooks)
{
    state.sequenceNumber = group.number;
    if (!formName(state, extension, copyExtension, newName, hooks))
        return Result::Failed;
    if (!m_options.preventOverwrite)
        return Result::Chosen;
    if (hooks.testing)
        hooks.testing();
    // The number was free for this name when the group's first file took it: what stands
    // there now came since, and the file cannot keep its pair's number.
    switch (standing(newName, /*forNewName=*/true)) {
    case platform::EntryKind::None:
        return Result::Chosen;
    case platform::EntryKind::Unknown:
        return fail(nameText(m_toPrefix + newName) + QStringLiteral(" cannot be looked at"));
    default:
        return fail(QStringLiteral("the number of its pair is taken: a file came to stand at ")
                    + nameText(m_toPrefix + newName));
    }
}

NameChooser::Landing NameChooser::landing(const std::string &newName, QString &why) const
{
    // choose() has just found the name free; a copy that never overwrites refuses by
    // itself whatever appears there since.
    if (m_options.preventOverwrite)
        return Landing::Free;
    const QString path = nameText(m_toPrefix + newName);
    switch (standing(newName)) {
    case platform::EntryKind::None:
        return Landing::Free;
    case platform::EntryKind::File:
    case platform::EntryKind::Other:
        return Landing::Replaces;
    case platform::EntryKind::ReadOnlyFile:
        why = QStringLiteral("a read-only file stands at ") + path;
        return Landing::Refused;
    case platform::EntryKind::Folder:
        why = QStringLiteral("a folder stands at ") + path;
        return Landing::Refused;
    case platform::EntryKind::Unknown:
        break;
    }
    why = path + QStringLiteral(" cannot be looked at");
    return Landing::Refused;
}

// Numbers only rise within a run, so no two of its names meet; the plan remembers its
// names all the same, so that its answer never rests on that. A name is looked up exactly,
// wildcards and all, as the copy will write it. A number being tried (forNewName) needs only
// to know whether the name is taken, which the run's held To folder answers from memory.
platform::EntryKind NameChooser::standing(const std::string &newName, bool forNewName) const
{
    if (m_planned.count(newName))
        return platform::EntryKind::File;
    if (m_trashed.count(newName))
        return platform::EntryKind::None;
    m_path.assign(m_toPrefix);
    m_path += newName;
    return forNewName ? m_fileSystem.entryForNewName(m_path) : m_fileSystem.entryAt(m_path);
}

void NameChooser::planned(const std::string &newName)
{
    m_planned.insert(newName);
    m_trashed.erase(newName);
}

void NameChooser::willBeTrashed(const std::string &nameInToFolder)
{
    m_trashed.insert(nameInToFolder);
    m_planned.erase(nameInToFolder);
}

NotYetCopiedGuard::NotYetCopiedGuard(const RenameOptions &options, const std::string &fromPrefix,
                                     const std::string &toPrefix, const std::vector<std::string> &names)
{
    // With overwriting prevented every copy refuses an existing target by itself.
    m_armed = !options.preventOverwrite && maybeSameDirectory(fromPrefix, toPrefix);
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

QString shown(const std::string &name) { return nameText(name); }

// shown(name) added to text; an ASCII name, the common one, without a string of its own.
void appendShown(QString &text, const std::string &name)
{
    if (isAsciiName(name))
        text += QLatin1String(name.data(), qsizetype(name.size()));
    else
        text += nameText(name);
}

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

QString namesNotHeld(platform::FileSystem &fileSystem, const RenameOptions &options, const std::string &toPrefix,
                     const std::vector<std::string> &names)
{
    // A new name is the prefix, digits and the copy's extension: one look per extension.
    const std::string prefix = nameBytes(newBaseNameFor(options.filePrefix, QStringLiteral("1")));
    const std::string *firstName = nullptr;
    std::string firstWhy;
    std::size_t alike = 0;
    if (options.extensionMode != ExtensionMode::Maintain) {
        // One extension for every file.
        firstWhy = names.empty() ? std::string()
                                 : fileSystem.nameNotHeld(toPrefix, prefix
                                                              + copyExtensionFor(std::string(), options.extensionMode,
                                                                                 options.extensionText));
        if (!firstWhy.empty()) {
            firstName = &names.front();
            alike = names.size() - 1;
        }
    } else {
        std::unordered_map<std::string, std::string> whyByExtension;
        for (const std::string &name : names) {
            const std::string extension = copyExtensionFor(name, options.extensionMode, options.extensionText);
            auto known = whyByExtension.find(extension);
            if (known == whyByExtension.end())
                known = whyByExtension.emplace(extension, fileSystem.nameNotHeld(toPrefix, prefix + extension)).first;
            if (known->second.empty())
                continue;
            if (!firstName) {
                firstName = &name;
                firstWhy = known->second;
            } else {
                ++alike;
            }
        }
    }
    if (!firstName)
        return QString();
    QString text = nameText(*firstName) + QStringLiteral(": its new name would ") + QString::fromStdString(firstWhy)
                 + QStringLiteral(", and the file system of the To folder ") + nameText(toPrefix)
                 + QStringLiteral(" takes no such name");
    if (alike > 0)
        text += QStringLiteral(" (and so would the new names of %1 more files)").arg(alike);
    return text;
}

RenamePlan planRun(HeldRunFolders &folders, const RenameOptions &options, const RunState &runState,
                   const std::string &fromPrefix, const std::string &toPrefix, const std::vector<std::string> &names,
                   const std::unordered_set<std::string> &links, const std::function<bool()> &keepGoing)
{
    platform::FileSystem &fileSystem = folders.fileSystem();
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
    if (!namePartIsSafe(options.filePrefix))
        return stopBefore(QStringLiteral("the prefix holds a path separator"));
    if (options.extensionMode == ExtensionMode::Replace && !namePartIsSafe(options.extensionText))
        return stopBefore(QStringLiteral("the extension holds a path separator"));
    if (const QString notHeld = namesNotHeld(fileSystem, options, toPrefix, names); !notHeld.isEmpty())
        return stopBefore(notHeld);

    RunState state = runState;
    state.digitClass = digitClassFor(qint32(names.size()));
    NameChooser chooser(fileSystem, options, toPrefix, &names);
    chooser.expectPlanned(names.size());
    NotYetCopiedGuard guard(options, fromPrefix, toPrefix, names);
    const bool trashesInToFolder = options.deleteAfterSuccess && maybeSameDirectory(fromPrefix, toPrefix);
    const ToFolder toFolder = toFolderFor(toPrefix, options.makesToFolder);
    plan.makesToFolder = toFolder == ToFolder::ToBeMade;

    // The same look-ups as the run's, from the same open folders: the plan of 9,999 files
    // then costs what the run's own look-ups do, not two walks from the root per file. The
    // folders stay held for the run.
    folders.hold(fromPrefix, toPrefix);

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
    // Gone before the folders close: its helpers read from the held From folder.
    AttributesAhead ahead(fileSystem, fromPrefix, names, AttributesAhead::helpersFor(names.size()));
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string &name = names[index];
        if (!turn())
            break;
        PlannedFile &file = plan.files.emplace_back();
        file.listedName = name;

        std::uint32_t attributes = 0;
        if (!ahead.take(index, attributes)) {
            file.action = PlannedFile::Action::Stop;
            file.reason = QStringLiteral("it cannot be read");
            plan.stops = true;
            break;
        }
        NameChooser::Hooks hooks;
        hooks.wasTaken = [&] {
            file.takenNames << shown(file.newName);
            return turn();
        };
        if (!decideFile(chooser, guard, state, options, name, attributes, links.count(name) > 0,
                        toFolder != ToFolder::Missing, file, hooks)) {
            plan.files.pop_back();
            break;
        }
        if (file.action == PlannedFile::Action::Stop) {
            plan.stops = true;
            break;
        }
        if (file.action == PlannedFile::Action::Skip)
            continue;
        // A file its user may not read stops the run at its copy: the plan stops there too.
        std::string unreadable;
        if (!fileSystem.opensForReading(fromPrefix + name, links.count(name) > 0, &unreadable)) {
            file.action = PlannedFile::Action::Stop;
            file.reason = nameText(unreadable);
            plan.stops = true;
            break;
        }
        chooser.planned(file.newName);
        guard.copied(name);
        if (trashesInToFolder)
            chooser.willBeTrashed(name);
    }
    return plan;
}

ToFolder toFolderFor(const std::string &toPrefix, bool mayMake)
{
    std::error_code error;
    if (std::filesystem::is_directory(toPrefix, error))
        return ToFolder::There;
    if (!mayMake || std::filesystem::symlink_status(toPrefix, error).type() != std::filesystem::file_type::not_found)
        return ToFolder::Missing;
    std::filesystem::path folder(toPrefix);
    if (!folder.has_filename())
        folder = folder.parent_path();
    return std::filesystem::is_directory(folder.parent_path(), error) ? ToFolder::ToBeMade : ToFolder::Missing;
}

bool decideFile(NameChooser &chooser, const NotYetCopiedGuard &guard, RunState &state, const RenameOptions &options,
                const std::string &listedName, std::uint32_t attributes, bool listedAsLink, bool toFolderThere,
                PlannedFile &file, const NameChooser::Hooks &hooks)
{
    const auto stop = [&](const QString &reason) {
        file.action = PlannedFile::Action::Stop;
        file.reason = reason;
        return true;
    };
    const QString listed = nameText(listedName);
    const QString extension = newExtensionFor(listed, options.extensionMode, options.extensionText);
    const std::string copyExtension = copyExtensionFor(listedName, options.extensionMode, options.extensionText);

    file.action = PlannedFile::Action::Copy;
    file.replacesExisting = false;
    file.reason.clear();
    switch (chooser.choose(state, extension, copyExtension, file.newName, hooks, &listedName)) {
    case NameChooser::Result::Chosen:
        break;
    case NameChooser::Result::Failed:
        return stop(chooser.failure());
    case NameChooser::Result::Stopped:
        return false;
    }
    if (skippedFile(attributes, listedAsLink)) {
        file.action = PlannedFile::Action::Skip;
        file.reason = skipReason(attributes);
        return true;
    }
    if (guard.blocks(file.newName)) {
        const bool itself = nameText(file.newName).toCaseFolded() == listed.toCaseFolded();
        return stop(itself ? QStringLiteral("its new name is its own")
                           : shown(file.newName) + QStringLiteral(" is a file that is not yet copied"));
    }
    if (!toFolderThere)
        return stop(QStringLiteral("the To folder ") + nameText(chooser.toPrefix())
                    + QStringLiteral(" does not exist"));
    QString refusal;
    const NameChooser::Landing landing = chooser.landing(file.newName, refusal);
    if (landing == NameChooser::Landing::Refused)
        return stop(refusal);
    file.replacesExisting = landing == NameChooser::Landing::Replaces;
    return true;
}

void describeOrder(RenamePlan &plan, const RenameOptions &options, const OrderKeys &keys)
{
    if (options.order == NumberingOrder::Name && !options.keepPairs)
        return;
    plan.order = QStringLiteral("Numbered ") + orderDescription(options.order)
               + (options.keepPairs ? QStringLiteral(", one number for the files of one base name") : QString());
    if (keys.empty())
        return;
    for (PlannedFile &file : plan.files) {
        if (const auto key = keys.find(file.listedName); key != keys.end())
            file.orderKey = key->second;
    }
}

QString planText(const RenamePlan &plan)
{
    // One text grown in place: thousands of lines built each on its own and then joined
    // would cost several allocations a line.
    QString text;
    std::size_t bytes = 0;
    for (const PlannedFile &file : plan.files)
        bytes += file.listedName.size() + file.newName.size() + 4;
    text.reserve(qsizetype(bytes));
    if (!plan.order.isEmpty())
        text += plan.order + u':';
    if (plan.stops && plan.files.empty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("The run stops before the first file: ")
              + plan.stopReason;
    for (const PlannedFile &file : plan.files) {
        if (&file != &plan.files.front() || !plan.order.isEmpty())
            text += u'\n';
        appendShown(text, file.listedName);
        switch (file.action) {
        case PlannedFile::Action::Copy:
            text += QStringLiteral(" \u2192 ");
            appendShown(text, file.newName);
            if (file.replacesExisting)
                text += QStringLiteral(" (the file there goes to the trash)");
            break;
        case PlannedFile::Action::Skip:
            text += QStringLiteral(" is skipped: ") + file.reason + QStringLiteral(" (") + shown(file.newName)
                  + QStringLiteral(" stays unused)");
            break;
        case PlannedFile::Action::Stop:
            text += QStringLiteral(": the run stops here: ") + file.reason;
            break;
        }
        if (!file.takenNames.isEmpty())
            text += QStringLiteral(" (taken: ") + file.takenNames.join(QStringLiteral(", ")) + u')';
        if (!file.orderKey.isEmpty())
            text += QStringLiteral(" [") + file.orderKey + u']';
    }
    return text;
}

QString planStopCause(const RenamePlan &plan)
{
    if (!plan.stops)
        return QString();
    if (plan.files.empty() || plan.files.back().action != PlannedFile::Action::Stop)
        return plan.stopReason;
    const PlannedFile &file = plan.files.back();
    return shown(file.listedName) + QStringLiteral(": ") + file.reason;
}
