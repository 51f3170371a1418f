#pragma once

#include "platform/filesystem.h"
#include "platform/workerthreads.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The attributes of the listed files, read ahead of the plan on a few more threads: on
// thousands of files the plan would otherwise wait for one status read after another. The
// plan still takes each answer in listing order and decides as it did, and one that failed
// ends it at that file; what the helpers read past it only goes unused.
//
// Threads: take() runs on the plan's thread only, for one index after the other; the helpers
// claim files through m_next (whoever takes an index from it reads that file, the plan's
// thread included, so a file no helper took is read at its turn, and with no helper at all
// every file is). A slot's answer is written once, by its reader, under m_mutex; the plan's
// thread reads a slot that is no longer pending without the lock, and waits for one under
// it, with the answer itself as the predicate.
class AttributesAhead {
public:
    AttributesAhead(platform::FileSystem &fileSystem, const std::string &fromPrefix,
                    const std::vector<std::string> &names, unsigned helpers, platform::StartThread start = {});
    ~AttributesAhead();
    AttributesAhead(const AttributesAhead &) = delete;
    AttributesAhead &operator=(const AttributesAhead &) = delete;

    // The answer for the file at index, read here when no helper has taken it yet.
    bool take(std::size_t index, std::uint32_t &attributes);

    // The helpers that did start: fewer than asked where the system refused a thread.
    unsigned helpers() const { return unsigned(m_threads.count()); }

    // Helpers beside the plan's own thread: none for a few files, where starting a thread
    // costs more than it saves, and none on one core.
    static unsigned helpersFor(std::size_t files);

private:
    enum : int { Pending, Read, Failed };
    struct Slot {
        std::atomic<int> state{Pending};
        std::uint32_t attributes = 0;
    };

    void read(std::size_t index, std::string &path);

    platform::FileSystem &m_fileSystem;
    const std::string &m_fromPrefix;
    const std::vector<std::string> &m_names;
    std::vector<Slot> m_slots;
    std::atomic<std::size_t> m_next{0}; // the first file no thread has taken
    std::string m_path;                 // the plan's own thread's

    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::size_t m_waitingFor = SIZE_MAX; // the index the plan's thread sleeps on, under m_mutex

    platform::WorkerThreads m_threads; // last: gone (joined) before what the helpers use
};
