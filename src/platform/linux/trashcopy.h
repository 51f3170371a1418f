#pragma once

#include "platform/linux/trashfolders.h"

#include <string>

#include <sys/stat.h>

namespace platform {

enum class TrashCopy { Copied, Taken, Changed, Failed };

// A whole copy of the entry name of the open folder (whose status is status) in the trash's
// files/ under trashName, flushed to the disk: a file is written unnamed and named when
// complete, a link is made anew. Taken when trashName is taken there, Changed when the entry
// changed while it was read; why says what failed. Safe on any thread, for its own trash.
TrashCopy copyIntoTrash(const TrashFolders::Folder &trash, int folder, const std::string &name,
                        const struct stat &status, const std::string &trashName, std::string &why);

} // namespace platform
