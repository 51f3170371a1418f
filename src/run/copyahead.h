#pragma once

#include "platform/filesystem.h"
#include "platform/workerthreads.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// Copies the listed files of a run ahead of their turn on a few threads of its own, each into
// a file without a name in the To folder, while the run itself names them, publishes them and
// does everything else in listing order. Only the data is made ahead: nothing of it can be
// seen, and dropping it (or a kill) leaves nothing behind. A few dozen files, or a few tens
// of megabytes, are made ahead at most; the ones the run passes by are dropped. A copy made
// ahead that fails is made again at its turn; once one fails for a cause that says the To
// folder's disk is short of something (space, quota, a disk that fails or turned
// read-only), all are dropped and the rest of the run copies each file at its turn. Where no
// worker can start, every file is copied at its turn.
//
// Threads: take() and drop() run on the run's thread, work() on the workers; everything
// below m_mutex is guarded by it. A worker sleeps on m_workToDo until a file may be made
// ahead (or it is told to end); the run's thread sleeps on m_progress for at most
// kLongestWait at a time, turning the window's events in between.
class CopyAhead {
public:
    // The file system must be one that preparesCopies(), with the run's folders held open
    // until this is gone.
    CopyAhead(platform::FileSystem &fileSystem, const std::string &fromPrefix, const std::string &toPrefix,
              const std::vector<std::string> &names, const std::unordered_set<std::string> &links,
              int workers = defaultWorkers(), platform::StartThread start = {});
    ~CopyAhead();
    CopyAhead(const CopyAhead &) = delete;
    CopyAhead &operator=(const CopyAhead &) = delete;

    // The copy made for names[index], once its worker is done with it, with turn called on
    // this thread meanwhile (after every chunk a worker copies, and at least every few tens
    // of milliseconds), and once more before a copy made in several chunks is handed back,
    // so that a close that came while it was made stops the run before it is published, as
    // it stops a copyFile between its chunks. Files before index are dropped.
    // nullptr when none was made (copy with copyFile then; after a failure every copy made
    // ahead is gone by then), or when turn answered false: stopped then tells.
    std::unique_ptr<platform::PreparedCopy> take(std::size_t index, const std::function<bool()> &turn,
                                                 bool &stopped);

    // Takes a copy the run has published, to be dropped on a worker's thread: what is left
    // of it (closing its descriptor) costs the run's own thread nothing.
    void drop(std::unique_ptr<platform::PreparedCopy> published);

    // About four, fewer on a machine with fewer cores.
    static int defaultWorkers();

    // The workers that did start: fewer than asked where the system refused a thread.
    std::size_t workers() const { return m_threads.count(); }

    // Whether a copy made ahead that failed with this system error says that the To
    // folder's disk cannot take more (rather than something of that one file).
    static bool failureOfTheDisk(int error);

    // Deep enough that the run's thread rarely waits for small files, and the workers are
    // woken for a batch of files rather than for each one. Each file made ahead holds one
    // descriptor.
    static constexpr std::size_t kMostFilesAhead = 64;
    static constexpr std::uint64_t kMostBytesAhead = 64ull * 1024 * 1024;
    static constexpr std::size_t kWakeFor = 32; // files free to be made ahead before a worker is woken

private:
    enum class State : std::uint8_t { Waiting, Working, Done, Gone };
    struct Slot {
        State state = State::Waiting;
        std::uint64_t bytes = 0;
        bool chunked = false; // made in more than one chunk: the window is due a turn
        std::unique_ptr<platform::PreparedCopy> copy;
    };

    void work(std::stop_token stop);
    std::unique_ptr<platform::PreparedCopy> takeMade(std::size_t index, const std::function<bool()> &turn,
                                                     bool &stopped, bool &turnDue);
    bool mayStart(std::size_t index) const;
    void wakeRun();
    void dropBefore(std::size_t index, std::vector<std::unique_ptr<platform::PreparedCopy>> &dropped);

    platform::FileSystem &m_fileSystem;
    const std::string m_fromPrefix;
    const std::string m_toPrefix;
    const std::vector<std::string> &m_names;
    const std::unordered_set<std::string> &m_links;
    std::size_t m_workerCount = 0; // workers that started

    std::mutex m_mutex;
    std::condition_variable m_workToDo;
    std::condition_variable m_progress;
    std::vector<Slot> m_slots;
    std::vector<std::unique_ptr<platform::PreparedCopy>> m_published; // to be dropped by a worker
    std::size_t m_next = 0; // the next file a worker takes up
    std::size_t m_base = 0; // the first file the run has not yet taken or passed
    std::uint64_t m_bytesAhead = 0;
    std::uint64_t m_ticks = 0;
    std::size_t m_working = 0; // workers copying at this moment
    std::size_t m_idle = 0;    // workers waiting for a file to make ahead
    bool m_runWaiting = false; // the run's thread waits for a worker
    bool m_cancelled = false;
    platform::WorkerThreads m_threads; // last: joined before what the workers use goes
};
