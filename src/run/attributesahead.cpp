#include "attributesahead.h"

#include <QThread>

#include <algorithm>

AttributesAhead::AttributesAhead(platform::FileSystem &fileSystem, const std::string &fromPrefix,
                                 const std::vector<std::string> &names, unsigned helpers, platform::StartThread start)
    : m_fileSystem(fileSystem), m_fromPrefix(fromPrefix), m_names(names), m_slots(names.size()),
      m_threads(std::move(start))
{
    for (unsigned i = 0; i < helpers; ++i) {
        const bool started = m_threads.start([this](std::stop_token stop) {
            std::string path;
            for (std::size_t index = m_next.fetch_add(1); index < m_names.size() && !stop.stop_requested();
                 index = m_next.fetch_add(1))
                read(index, path);
        });
        if (!started)
            break; // the plan's thread reads what no helper takes
    }
}

AttributesAhead::~AttributesAhead()
{
    m_next.store(m_names.size());
    m_threads.stopAndJoin();
}

bool AttributesAhead::take(std::size_t index, std::uint32_t &attributes)
{
    Slot &slot = m_slots[index];
    int state = slot.state.load(std::memory_order_acquire);
    if (state == Pending) {
        std::size_t unclaimed = index;
        if (m_next.compare_exchange_strong(unclaimed, index + 1)) {
            read(index, m_path);
        } else {
            // A read takes a microsecond or two: looking again for a while costs less
            // than sleeping and being woken.
            for (int look = 0; look < 4096 && state == Pending; ++look)
                state = slot.state.load(std::memory_order_acquire);
            if (state == Pending) {
                // The answer is written under the same lock, so it is either seen here or
                // written after the wait began, and its writer then wakes this thread.
                std::unique_lock lock(m_mutex);
                m_waitingFor = index;
                m_answered.wait(lock, [&] { return slot.state.load(std::memory_order_relaxed) != Pending; });
                m_waitingFor = SIZE_MAX;
            }
        }
        state = slot.state.load(std::memory_order_acquire);
    }
    attributes = slot.attributes;
    return state == Read;
}

unsigned AttributesAhead::helpersFor(std::size_t files)
{
    constexpr std::size_t aheadFrom = 256;
    // The cores this process may run on, which a cpuset or an affinity mask can make fewer
    // than the machine has.
    const int cores = QThread::idealThreadCount();
    return files < aheadFrom || cores < 2 ? 0 : unsigned(std::min(2, cores - 1));
}

void AttributesAhead::read(std::size_t index, std::string &path)
{
    path.assign(m_fromPrefix);
    path += m_names[index];
    Slot &slot = m_slots[index];
    const bool read = m_fileSystem.readAttributes(path, slot.attributes);
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        slot.state.store(read ? Read : Failed, std::memory_order_release);
        wake = m_waitingFor == index;
    }
    if (wake)
        m_answered.notify_one();
}
