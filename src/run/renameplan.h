#pragma once

#include "numberingorder.h"
#include "renameoptions.h"

#include "platform/filesystem.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HeldRunFolders;

// Whether the two folders are one folder on disk, whatever their texts. When that cannot
// be told, they are taken as one, which only ever makes the run more careful.
bool maybeSameDirectory(const std::string &from, const std::string &to);

// The numbering step of a run, shared by the run and by its plan so that the plan names
// exactly what the run will write: the next number, its text, the new name, the test
// whether that name is taken in the To folder and what a copy finds there. Both ask the
// same questions of the same disk, so every decision is made once, the same way, for both.
//
// A name the run has made is on disk, so the run's test sees it there. The plan writes
// nothing: it remembers the names it has chosen, and the originals that the run will have
// sent to the trash by then, so that its test answers as the disk will answer the run.
class NameChooser {
public:
    enum class Result { Chosen, Failed, Stopped };

    struct Hooks {
        std::function<void()> numbered;  // numberText and newBaseName are formed
        std::function<void()> testing;   // the existence test is about to be asked
        std::function<bool()> wasTaken;  // the name was taken; false stops the run
    };

    // What the copy finds at its new name.
    enum class Landing {
        Free,     // nothing stands there
        Replaces, // overwriting allowed: the copy takes the place of what stands there
        Refused,  // overwriting allowed, but what stands there is never replaced
    };

    // names, when given, is the run's listing in its order: the chooser numbers it by the
    // start choice and gives the files of one group (keepPairs) one number.
    NameChooser(platform::FileSystem &fileSystem, const RenameOptions &options, std::string toPrefix,
                const std::vector<std::string> *names = nullptr);

    // Raises state.sequenceNumber until a name is free (tested only with overwriting
    // prevented: a name is taken when anything at all stands there, as a copy that never
    // overwrites sees it) and leaves numberText, newBaseName and newExtension in state; the
    // new name as written (extension lower-cased) in newName. Failed at the end of the
    // numbers, for a name that is no single file name or longer than a file system allows,
    // and for a name that cannot be looked at; failure() then says why. The first file of a
    // group (listedName) takes the first number free for every file of its group; the others
    // take that number, and fail where their name has been taken since.
    Result choose(RunState &state, const QString &extension, const std::string &copyExtension,
                  std::string &newName, const Hooks &hooks = {}, const std::string *listedName = nullptr);
    const QString &failure() const { return m_failure; }

    // What a copy to newName finds there; why, for Refused, names what stands there.
    Landing landing(const std::string &newName, QString &why) const;

    // The plan's memory of the disk as the run will have changed it; count, the names it
    // may come to hold.
    void expectPlanned(std::size_t count) { m_planned.reserve(count); }
    void planned(const std::string &newName);
    void willBeTrashed(const std::string &nameInToFolder);

    const std::string &toPrefix() const { return m_toPrefix; }

private:
    platform::EntryKind standing(const std::string &newName, bool forNewName = false) const;
    Result fail(QString why)
    {
        m_failure = std::move(why);
        return Result::Failed;
    }

    // The files that share one number, and the number they were given.
    struct Group {
        std::vector<std::string> copyExtensions; // of every file, in listing order
        std::string first;                       // the file that chooses the number
        qint32 number = 0;
        bool numbered = false;
    };
    Result chooseFree(RunState &state, const Group *group, const QString &extension, const std::string &copyExtension,
                      std::string &newName, const Hooks &hooks);
    Result chooseShared(RunState &state, Group &group, const QString &extension, const std::string &copyExtension,
                        std::string &newName, const Hooks &hooks);
    bool formName(RunState &state, const QString &extension, const std::string &copyExtension, std::string &newName,
                  const Hooks &hooks);

    platform::FileSystem &m_fileSystem;
    const RenameOptions &m_options;
    std::string m_toPrefix;
    const std::vector<std::string> *m_names = nullptr;
    bool m_started = false;
    std::vector<Group> m_groups;
    std::unordered_map<std::string, std::uint32_t> m_groupOf; // of files in groups of two or more
    std::unordered_set<std::string> m_planned;
    std::unordered_set<std::string> m_trashed;
    mutable std::string m_path; // of the name looked up, in one buffer for every look-up
    QString m_failure;
};

// The longest file name, in bytes, that the file systems a run meets take (ext4, btrfs,
// xfs, tmpfs and the FAT and NTFS families all stop at 255).
inline constexpr std::size_t MaxNameBytes = 255;

// With overwriting allowed in one folder a new name may be the name of a listed file still
// waiting its turn; the run stops rather than write over it.
class NotYetCopiedGuard {
public:
    NotYetCopiedGuard(const RenameOptions &options, const std::string &fromPrefix, const std::string &toPrefix,
                      const std::vector<std::string> &names);

    bool blocks(const std::string &newName) const;
    void copied(const std::string &listedName);

private:
    static QString key(const std::string &name) { return QString::fromStdString(name).toCaseFolded(); }

    bool m_armed = false;
    // By name without regard to case, counted: several sources can share a folded name, and
    // copying one of them leaves the others as exposed as before.
    QHash<QString, int> m_waiting;
};

// Whether the run passes a file by without copying it, from its attribute value as read
// for the run, and whether it was a link when listed: a link put where the listing saw a
// file is nothing the user chose, and is skipped like any other entry that is no ordinary
// file.
bool skippedFile(std::uint32_t attributes, bool listedAsLink);

// What the run will do with one listed file.
struct PlannedFile {
    enum class Action { Copy, Skip, Stop };

    std::string listedName;
    Action action = Action::Copy;
    std::string newName;            // Copy, and Skip with the number it is given
    QStringList takenNames;         // names passed over because a file stands there
    bool replacesExisting = false;  // Copy with overwriting allowed, onto a file
    QString reason;                 // Skip and Stop
    QString orderKey;               // what its place in the order went by, where that was a time
};

struct RenamePlan {
    std::vector<PlannedFile> files; // up to and including a Stop
    bool stops = false;             // the run will take its error ending
    QString stopReason;             // when it stops before the first file
    bool makesToFolder = false;     // the missing To folder is made before the first copy
    QString order;                  // how the files were ordered, where not plainly by name
};

// Tells the plan how its files were put in order: the order itself, and what each file's
// place went by (keys, from orderListing).
void describeOrder(RenamePlan &plan, const RenameOptions &options, const OrderKeys &keys);

// Whether the To folder is there for the copies: it is, or it is missing, the options let
// the run make it and the folder that would hold it is there.
enum class ToFolder { There, ToBeMade, Missing };
ToFolder toFolderFor(const std::string &toPrefix, bool mayMake);

// The one decision about one listed file, made in the same way by the plan before the
// review and by the run for each file: its new name (numbers passed over as hooks tell),
// and whether it is copied, skipped for its attributes or stops the run, and why. With
// the To folder missing nothing is copied. False when a hook stopped the numbering.
bool decideFile(NameChooser &chooser, const NotYetCopiedGuard &guard, RunState &state, const RenameOptions &options,
                const std::string &listedName, std::uint32_t attributes, bool listedAsLink, bool toFolderThere,
                PlannedFile &file, const NameChooser::Hooks &hooks = {});

// Why the run cannot begin because a new name would be one the To folder's file system
// cannot hold (a character it refuses, a last dot it drops): names the first listed file
// whose new name is one and how many more are alike. Empty when every new name can be
// held. Asked by the plan and by the run before any file is touched; the number in a name
// never matters, only the prefix and the extension do.
QString namesNotHeld(platform::FileSystem &fileSystem, const RenameOptions &options, const std::string &toPrefix,
                     const std::vector<std::string> &names);

// The run's plan: what it will do with every listed file if nothing changes on disk before
// it starts. options and state are the run's as they stand at the review; the listing is
// the run's own, with the names that were links when listed. The plan holds the folders
// through folders and leaves them held, for the run to go on from. keepGoing, when given, is
// called after every kPlanTurnEvery files and every kPlanTurnEvery taken names (a window
// turns its event loop there); once it answers false the plan ends where it stands.
constexpr int kPlanTurnEvery = 64;
RenamePlan planRun(HeldRunFolders &folders, const RenameOptions &options, const RunState &state,
                   const std::string &fromPrefix, const std::string &toPrefix, const std::vector<std::string> &names,
                   const std::unordered_set<std::string> &links, const std::function<bool()> &keepGoing = {});

// The plan as text: one line per file ("old → new"), skipped files and the stop with
// their reasons.
QString planText(const RenamePlan &plan);

// Why the plan stops, as one line naming the file it stops at: "01.jpg: its new name is
// its own". Empty for a plan that does not stop.
QString planStopCause(const RenamePlan &plan);
