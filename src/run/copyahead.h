#pragma once

#include "platform/filesystem.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

// Copies the listed files of a run ahead of their turn on a few threads of its own, each into
// a file without a name in the To folder, while the run itself names them, publishes them and
// does everything else in listing order. Only the data is made ahead: nothing of it can be
// seen, and dropping it (or a kill) leaves nothing behind. A few dozen files, or a few tens
// of megabytes, are made ahead at most; the ones the run passes by are dropped. Once a copy
// made ahead fails, all are dropped and the rest of the run copies each file at its turn.
class CopyAhead {
public:
    // The file system must be one that preparesCopies(), with the run's folders held open
    // until this is gone.
    CopyAhead(platform::FileSystem &fileSystem, const std::string &fromPrefix, const std::string &toPrefix,
              const std::vector<std::string> &names, const std::unordered_set<std::string> &links,
              int workers = defaultWorkers());
    ~CopyAhead();
    CopyAhead(const CopyAhead &) = delete;
    CopyAhead &operator=(const CopyAhead &) = delete;

    // The copy made for names[index], once its worker is done with it, with turn called on
    // this thread meanwhile (after every chunk a worker copies, and at least every few tens
    // of milliseconds). Files before index are dropped. nullptr when none was made (copy
    // with copyFile then; after a failure every copy made ahead is gone by then), or when
    // turn answered false: stopped then tells.
    std::unique_ptr<platform::PreparedCopy> take(std::size_t index, const std::function<bool()> &turn,
                                                 bool &stopped);

    // Takes a copy the run has published, to be dropped on a worker's thread: what is left
    // of it (closing its descriptor) costs the run's own thread nothing.
    void drop(std::unique_ptr<platform::PreparedCopy> published);

    // About four, fewer on a machine with fewer cores.
    static int defaultWorkers();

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
        std::unique_ptr<platform::PreparedCopy> copy;
    };

    void work();
    bool mayStart(std::size_t index) const;
    void wakeRun();
    void dropBefore(std::size_t index, std::vector<std::unique_ptr<platform::PreparedCopy>> &dropped);

    platform::FileSystem &m_fileSystem;
    const std::string m_fromPrefix;
    const std::string m_toPrefix;
    const std::vector<std::string> &m_names;
    const std::unordered_set<std::string> &m_links;
    const std::size_t m_workerCount;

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
    std::vector<std::thread> m_threads;
};
