#include "workerthreads.h"

#include <system_error>
#include <utility>

namespace platform {

WorkerThreads::WorkerThreads(StartThread start) : m_start(std::move(start)) {}

WorkerThreads::~WorkerThreads() { stopAndJoin(); }

bool WorkerThreads::start(std::function<void(std::stop_token)> work)
{
    try {
        m_threads.push_back(m_start ? m_start(std::move(work)) : std::jthread(std::move(work)));
    } catch (const std::system_error &) {
        return false;
    }
    if (!m_threads.back().joinable()) {
        // A start function that answered without a thread started none.
        m_threads.pop_back();
        return false;
    }
    return true;
}

void WorkerThreads::requestStop()
{
    for (std::jthread &thread : m_threads)
        thread.request_stop();
}

void WorkerThreads::stopAndJoin()
{
    requestStop();
    for (std::jthread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    m_threads.clear();
}

} // namespace platform
