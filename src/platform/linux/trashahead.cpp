#include "platform/linux/trashahead.h"

#include "platform/linux/trashbasics.h"
#include "platform/linux/trashnames.h"

#include <cerrno>

#include <fcntl.h>

namespace platform {

void TrashAheadWriter::write(TrashAheadRecord &job, const std::string &record)
{
    for (int number = 1; number <= kMaxNameNumber; ++number) {
        const std::string infoName = trashEntryName(job.name, number) + std::string(kInfoSuffix);
        const int info =
            ::openat(job.info, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (info < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        const bool written = writeAll(info, record);
        if (::close(info) != 0 || !written) {
            ::unlinkat(job.info, infoName.c_str(), 0);
            return;
        }
        job.number = number;
        job.infoName = infoName;
        job.written = true;
        return;
    }
}

} // namespace platform
