#pragma once

#include "platform/filesystem.h"
#include "platform/linux/copysource.h"
#include "platform/linux/temporarykind.h"
#include "platform/linux/namedcopy.h"
#include "platform/linux/runfolders.h"

#include <atomic>
#include <memory>
#include <string>

#include <sys/types.h>

namespace platform {

// The copies: each one read from one open source, held to the file that was listed, written
// into a file without a name (or, where the disk has none, a hidden temporary, see
// NamedCopy) and published under its new name only once complete, never onto a file it may
// not replace.
//
// Threads: prepareCopy() is the only code the copying-ahead workers run, several at once: it
// reads the held folders, takes the status RunFolders keeps under its lock, and sets
// m_unnamedRefused, which is atomic. copyFile(), publishCopy() and setPublishSteps() run on
// the run's thread only, as do the names they tell RunFolders of; m_linkByDescriptor is
// theirs alone.
class CopyEngine {
public:
    CopyEngine(TemporaryKind temporaries, RunFolders &folders);

    CopyOutcome copyFile(const std::string &from, const std::string &to, CopyMode mode, const KeepGoing &keepGoing,
                         const FileIdentity *listed);
    bool preparesCopies() const;
    PreparedOutcome prepareCopy(const std::string &from, const std::string &toFolder, const KeepGoing &keepGoing);
    CopyOutcome publishCopy(PreparedCopy &prepared, const std::string &to);
    void setPublishSteps(PublishSteps steps) { m_named.setPublishSteps(std::move(steps)); }
    // A new run's To folder is asked afresh whether it takes files without a name: the last
    // one may have been another disk.
    void forgetRefusals() { m_unnamedRefused.store(false, std::memory_order_relaxed); }

private:
    // What a copy found and made so far: the reason and the system's error (0 where none
    // tells) of a step that did not get done, the record of one that did.
    struct Made {
        std::string reason;
        int failure = 0;
        CopyRecord record;
    };
    CopyStep copy(const std::string &from, const std::string &to, CopyMode mode, const KeepGoing &keepGoing,
                  const FileIdentity *listed, Made &made);
    CopyStep publish(PreparedCopy &prepared, const std::string &to, Made &made);
    bool link(int unnamed, int folder, const char *name);
    CopyStep copyThroughUnnamed(const CopyJob &job, int unnamed, bool targetTaken, FileIdentity &copy, int &failure);

    TemporaryKind m_temporaries;
    mode_t m_umask;
    RunFolders &m_folders;
    NamedCopy m_named;
    bool m_linkByDescriptor = true;
    std::atomic<bool> m_unnamedRefused{false};
};

} // namespace platform
