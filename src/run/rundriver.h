#pragma once

#include "renameoptions.h"
#include "runhost.h"
#include "runresult.h"

class RunJournal;
namespace platform { class FileSystem; }

// The renaming run started by "Run Quillet".
class RunDriver {
public:
    // journal, when given, records every copy and every trashed original, so that the run
    // can be taken back.
    RunDriver(RunHost &host, platform::FileSystem &fileSystem, RunJournal *journal = nullptr);

    // One whole run from the options; works from a copy of them taken at its start. Does
    // nothing while a run is already in progress.
    //
    // options hold the choices as they stood when the run was asked for. The run's own
    // write-backs (the cleaned filter and extension texts, the closing question's answer)
    // reach the host as events, at the moment the run takes them, and stand in the result.
    // state receives the run's working values when the run ends, stops or reaches its
    // closing step, so a reset of the options during the run cannot restart its numbering.
    // A call made while a run is in progress does nothing and answers Refused.
    RunResult run(const RenameOptions &options, RunState &state);

    bool running() const { return m_running; }

private:
    RunHost &m_host;
    platform::FileSystem &m_fileSystem;
    RunJournal *m_journal;
    bool m_running = false;
};
