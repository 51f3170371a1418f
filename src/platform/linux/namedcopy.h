#pragma once

#include "platform/filesystem.h"
#include "platform/linux/copysource.h"
#include "platform/linux/noreplace.h"

#include <string>
#include <unordered_map>

#include <sys/types.h>

namespace platform {

// The copy engine's way for a disk without files that have no name (O_TMPFILE), and for
// one without links besides: the data goes into a hidden temporary made under a fresh name,
// which takes the target's name once it is complete, by whatever no-replace way the disk
// offers (see posix::moveNoReplace). Whoever keeps a record of the run is told both the
// temporary's name and the empty file that holds a name, before a kill could leave them.
//
// Threads: the run's thread only (a copy that prepareCopy would make ahead never takes this
// way); the ways each disk was found to take are kept unguarded.
class NamedCopy {
public:
    void setPublishSteps(PublishSteps steps) { m_publishSteps = std::move(steps); }

    // Copies the job's open source into a temporary and publishes it at job.to, replacing
    // what stands there with CopyMode::Replace. copy receives the published file as the disk
    // holds it; failure the system's error of a copy that failed, 0 where none tells.
    CopyStep copy(const CopyJob &job, FileIdentity &copy, int &failure);

private:
    int makeTemporary(const CopyJob &job, std::string &name);
    CopyStep publish(const CopyJob &job, const std::string &temporary, dev_t device, int &failure);

    PublishSteps m_publishSteps;
    std::unordered_map<dev_t, posix::NoReplaceWays> m_publishWays; // by device
};

} // namespace platform
