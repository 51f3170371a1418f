#pragma once

#include "platform/workerthreads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

namespace platform {

// A record written ahead of its entry's move, in the info/ folder of the home trash.
struct TrashAheadRecord {
    std::string name;     // of the entry
    std::string prefix;   // the record's path up to the name: its folder's, escaped
    int info = -1;        // the trash's own descriptor of the info/ folder for records ahead
    unsigned opening = 0; // of the home trash
    int number = 0;       // the attempt whose trash name it took
    std::string infoName;
    bool written = false; // stands in info/, and is still this record's to take back

    void drop()
    {
        if (written)
            ::unlinkat(info, infoName.c_str(), 0);
        written = false;
    }
};

// The thread that writes records ahead, one at a time. start() and finish() run on the
// trash's caller's thread, work() on the writer's; m_job, m_record and m_busy are guarded by
// m_mutex, and each wait has its predicate. Where no thread can start, start() writes the
// record itself, on the caller's thread.
class TrashAheadWriter {
public:
    explicit TrashAheadWriter(StartThread startThread) : m_thread(std::move(startThread))
    {
        m_threaded = m_thread.start([this](std::stop_token) { work(); });
    }
    ~TrashAheadWriter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.stopAndJoin();
    }

    void start(std::unique_ptr<TrashAheadRecord> job, std::string record)
    {
        if (!m_threaded) {
            write(*job, record);
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            m_record = std::move(record);
            m_busy = true;
        }
        m_changed.notify_all();
    }

    // The record last started, once written (or not); nullptr when none is waiting.
    std::unique_ptr<TrashAheadRecord> finish()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        return std::move(m_job);
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_busy || m_quit; });
            if (!m_busy)
                return;
            TrashAheadRecord &job = *m_job;
            const std::string &record = m_record;
            lock.unlock();
            write(job, record);
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }
    // As the trash writes a record: taken exclusively under the first free trash name.
    static void write(TrashAheadRecord &job, const std::string &record);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<TrashAheadRecord> m_job;
    std::string m_record;
    bool m_busy = false;
    bool m_quit = false;
    bool m_threaded = false;
    WorkerThreads m_thread; // last: it starts once the rest is there
};

} // namespace platform
