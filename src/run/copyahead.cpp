#include "copyahead.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// The longest the run's thread waits for a worker without turning the window's events.
constexpr std::chrono::milliseconds kLongestWait{20};

} // namespace

CopyAhead::CopyAhead(platform::FileSystem &fileSystem, const std::string &fromPrefix, const std::string &toPrefix,
                     const std::vector<std::string> &names, const std::unordered_set<std::string> &links,
                     int workers, platform::StartThread start)
    : m_fileSystem(fileSystem), m_fromPrefix(fromPrefix), m_toPrefix(toPrefix), m_names(names), m_links(links),
      m_slots(names.size()), m_threads(std::move(start))
{
    const std::size_t count = std::min(std::size_t(std::max(1, workers)), names.size());
    // Held while they start: each looks at how many there are before it takes a file.
    const std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_threads.start([this](std::stop_token stop) { work(stop); }))
            break; // those that started do the work, or the run copies each file at its turn
    }
    m_workerCount = m_threads.count();
}

CopyAhead::~CopyAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_workToDo.notify_all();
    m_threads.stopAndJoin();
    // What is left is dropped with the slots: files without a name simply go.
}

bool CopyAhead::failureOfTheDisk(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT // not on Windows
    case EDQUOT:
#endif
    case EIO:
    case EROFS:
    case EFBIG:
        return true;
    default:
        return false;
    }
}

int CopyAhead::defaultWorkers()
{
    // The cores this process may run on, which a cpuset or an affinity mask can make fewer
    // than the machine has.
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

bool CopyAhead::mayStart(std::size_t index) const
{
    if (index >= m_slots.size() || index >= m_base + kMostFilesAhead)
        return false;
    // Big files are made ahead one per worker; beyond that only while little is waiting.
    return index < m_base + m_workerCount || m_bytesAhead < kMostBytesAhead;
}

void CopyAhead::work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto ready = [this, &stop] {
            m_next = std::max(m_next, m_base);
            return m_cancelled || stop.stop_requested() || m_next >= m_slots.size() || mayStart(m_next);
        };
        if (!ready()) {
            ++m_idle;
            m_workToDo.wait(lock, ready);
            --m_idle;
        }
        if (m_cancelled || stop.stop_requested() || m_next >= m_slots.size())
            return;
        if (!m_published.empty()) {
            std::vector<std::unique_ptr<platform::PreparedCopy>> published;
            published.swap(m_published);
            lock.unlock();
            published.clear();
            lock.lock();
            continue;
        }
        const std::size_t index = m_next++;
        m_slots[index].state = State::Working;
        const std::string &name = m_names[index];
        // A link is copied at its turn: what it leads to may change with the link itself
        // still the one that was listed.
        if (m_links.count(name) != 0) {
            m_slots[index].state = State::Done;
            wakeRun();
            continue;
        }
        ++m_working;
        lock.unlock();

        const platform::KeepGoing keepGoing = [this, index] {
            {
                const std::lock_guard tick(m_mutex);
                ++m_ticks;
                m_slots[index].chunked = true;
                if (m_cancelled)
                    return false;
            }
            m_progress.notify_one();
            return true;
        };
        platform::PreparedOutcome made = m_fileSystem.prepareCopy(m_fromPrefix + name, m_toPrefix, keepGoing);
        std::unique_ptr<platform::PreparedCopy> copy = made ? std::move(*made) : nullptr;
        const bool diskFailed = !made && made.error().kind == platform::CopyFailure::Failed
            && failureOfTheDisk(made.error().systemError);

        lock.lock();
        --m_working;
        Slot &slot = m_slots[index];
        if (diskFailed && !m_cancelled) {
            // The disk is short of space or failing: the copies made ahead must not stand
            // in the way of the files before them. The rest of the run copies each file at
            // its turn. Any other failure (a file written meanwhile, too many open files)
            // leaves only this file to be copied at its turn.
            m_cancelled = true;
            m_workToDo.notify_all();
        }
        if (slot.state == State::Gone || m_cancelled) {
            // Passed by meanwhile, or no longer wanted: dropped outside the lock.
            if (slot.state != State::Gone)
                slot.state = State::Done;
            lock.unlock();
            copy.reset();
            lock.lock();
        } else {
            slot.bytes = copy ? copy->listed.size : 0;
            slot.copy = std::move(copy);
            slot.state = State::Done;
            m_bytesAhead += slot.bytes;
        }
        wakeRun();
    }
}

void CopyAhead::drop(std::unique_ptr<platform::PreparedCopy> published)
{
    const std::lock_guard lock(m_mutex);
    m_published.push_back(std::move(published));
}

void CopyAhead::wakeRun()
{
    // Called with the lock held; the run's thread waits only for the file at its turn.
    if (m_runWaiting)
        m_progress.notify_one();
}

void CopyAhead::dropBefore(std::size_t index, std::vector<std::unique_ptr<platform::PreparedCopy>> &dropped)
{
    for (std::size_t i = m_base; i < index && i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (slot.state == State::Done) {
            m_bytesAhead -= slot.bytes;
            if (slot.copy)
                dropped.push_back(std::move(slot.copy));
        }
        slot.state = State::Gone;
    }
    m_base = std::max(m_base, index);
}

std::unique_ptr<platform::PreparedCopy> CopyAhead::take(std::size_t index, const std::function<bool()> &turn,
                                                        bool &stopped)
{
    stopped = false;
    bool turnDue = false;
    std::unique_ptr<platform::PreparedCopy> copy = takeMade(index, turn, stopped, turnDue);
    // A copy made in several chunks while this thread was busy elsewhere is handed back at
    // once, yet the window has its turn before it is published, as copyFile gives it one
    // between chunks: a close that came meanwhile stops the run before the publish.
    if (copy && turnDue && !turn()) {
        stopped = true;
        copy.reset();
    }
    return stopped ? nullptr : std::move(copy);
}

std::unique_ptr<platform::PreparedCopy> CopyAhead::takeMade(std::size_t index, const std::function<bool()> &turn,
                                                            bool &stopped, bool &turnDue)
{
    std::vector<std::unique_ptr<platform::PreparedCopy>> dropped;
    std::unique_lock lock(m_mutex);
    if (m_workerCount == 0 || index >= m_slots.size() || index < m_base)
        return nullptr;
    if (index > m_base) {
        dropBefore(index, dropped);
        if (m_idle > 0)
            m_workToDo.notify_all();
    }
    Slot &slot = m_slots[index];
    while (slot.state != State::Done && !m_cancelled) {
        if (m_idle > 0)
            m_workToDo.notify_all();
        const std::uint64_t ticks = m_ticks;
        m_runWaiting = true;
        m_progress.wait_for(lock, kLongestWait,
                            [&] { return slot.state == State::Done || m_cancelled || m_ticks != ticks; });
        m_runWaiting = false;
        if (slot.state == State::Done || m_cancelled)
            break;
        lock.unlock();
        dropped.clear();
        const bool goOn = turn();
        lock.lock();
        if (!goOn) {
            stopped = true;
            return nullptr;
        }
    }
    if (m_cancelled) {
        // Every copy made ahead goes before this file is copied: none holds on to space
        // the copy may need. The workers are told to stop; they stop within a chunk.
        while (m_working > 0) {
            m_runWaiting = true;
            m_progress.wait_for(lock, kLongestWait, [this] { return m_working == 0; });
            m_runWaiting = false;
            if (m_working == 0)
                break;
            lock.unlock();
            const bool goOn = turn();
            lock.lock();
            if (!goOn) {
                stopped = true;
                return nullptr;
            }
        }
        dropBefore(m_slots.size(), dropped);
        lock.unlock();
        dropped.clear();
        return nullptr;
    }
    std::unique_ptr<platform::PreparedCopy> copy = std::move(slot.copy);
    turnDue = slot.chunked;
    m_bytesAhead -= slot.bytes;
    slot.state = State::Gone;
    m_base = index + 1;
    // The workers are woken for a few files at a time rather than for each one.
    const std::size_t free = m_base + kMostFilesAhead - std::min(std::max(m_next, m_base), m_base + kMostFilesAhead);
    const bool wake = m_idle > 0 && free >= kWakeFor;
    lock.unlock();
    if (wake)
        m_workToDo.notify_all();
    return copy;
}
