#include "rundriver.h"

RunDriver::RunDriver(RunHost &host, platform::FileSystem &fileSystem) : m_host(host), m_fileSystem(fileSystem) {}

void RunDriver::cmdRunQuillet_Click(RenameOptions &, RunState &) {}
