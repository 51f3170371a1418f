#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

namespace platform {

// Starts a thread running work, as std::jthread's constructor does, and throws
// std::system_error as it does when the system refuses one (a limit on processes, a pids
// cgroup, no room for another stack). Tests pass one that refuses.
using StartThread = std::function<std::jthread(std::function<void(std::stop_token)>)>;

// The helper threads of one part of the program, each given a stop token. A thread the
// system refuses is no failure: start answers false and the caller does that work on its
// own thread, so a program under a tight limit ends its run as it would with threads.
// Used from one thread at a time (its owner's, or whichever holds the owner's lock); the
// threads it starts touch nothing of it but their stop token.
class WorkerThreads {
public:
    explicit WorkerThreads(StartThread start = {});
    // Asks every thread to stop and waits for each.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    // One more thread running work; false when it could not start.
    bool start(std::function<void(std::stop_token)> work);
    std::size_t count() const { return m_threads.size(); }

    // Asks every thread to stop, as its stop token tells it; a thread asleep on a condition
    // variable also needs the wake its owner gives it.
    void requestStop();
    // Asks every thread to stop and waits until each has ended. The owner calls it before
    // anything its threads use goes.
    void stopAndJoin();

private:
    StartThread m_start;
    std::vector<std::jthread> m_threads;
};

} // namespace platform
