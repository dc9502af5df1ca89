#pragma once
// The simulator's own threads: one that runs posted work in order (events), and one that
// produces live frames at a steady rate while a view finder runs.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zrvsim {

class TaskThread {
public:
    TaskThread() = default;
    ~TaskThread() { Stop(); }
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    void Start();
    // Drops work not yet started and waits for the thread, unless called on it.
    void Stop();
    void Post(std::function<void()> work);
    // Runs the work on the thread and waits for it, at most timeoutMs; runs it at once when
    // called on the thread itself. False when the wait timed out or the thread is stopped.
    bool Run(std::function<void()> work, DWORD timeoutMs);
    bool IsCurrent() const { return GetCurrentThreadId() == m_threadId.load(); }

private:
    void Loop();
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::thread m_thread;
    std::atomic<DWORD> m_threadId{0};
    bool m_running = false;
};

class FrameThread {
public:
    FrameThread() = default;
    ~FrameThread() { Stop(); }
    FrameThread(const FrameThread&) = delete;
    FrameThread& operator=(const FrameThread&) = delete;

    // Calls produce(frameNumber, stop) every periodMs (the next one starts when the previous has
    // returned and the period has passed) until produce returns false or Stop is called. produce
    // checks stop once more just before it hands a frame over.
    using Producer = std::function<bool(uint32_t, const std::atomic<bool>&)>;
    void Start(DWORD periodMs, Producer produce);
    // No frame starts after Stop returns. A frame already being delivered is waited for at most
    // waitMs: its receiver may be waiting for a lock the caller of Stop holds.
    void Stop(DWORD waitMs = 250);
    bool Running() const { return m_run && !m_run->stop; }

private:
    struct Run {
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::condition_variable wake;
        HANDLE finished = nullptr;
        ~Run() {
            if (finished) CloseHandle(finished);
        }
    };
    std::shared_ptr<Run> m_run;
    std::thread m_thread;
};

}  // namespace zrvsim
