#pragma once
// The simulator's own threads: one that runs posted work in order (events), and one that
// produces live frames at a steady rate while a view finder runs.
//
// The library may stop them from inside its DllMain (unload destroys its camera), under the
// loader lock, where a thread cannot finish exiting: so stopping waits for a thread's loop to
// end, never for the thread itself, and every thread keeps the DLL loaded until it has exited.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zrvsim {

class TaskThread {
public:
    TaskThread() = default;
    ~TaskThread() { Stop(); }
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Starts the thread unless it runs.
    void Start();
    // Drops work not yet started and waits (a bounded time) for the running work to end.
    void Stop();
    // Starts the thread if needed and queues the work.
    void Post(std::function<void()> work);
    // Runs the work on the thread and waits for it, at most timeoutMs; runs it at once when
    // called on the thread itself. False when the wait timed out.
    bool Run(std::function<void()> work, DWORD timeoutMs);
    bool IsCurrent() const;

private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;
        bool running = true;
        std::atomic<DWORD> threadId{0};
        HANDLE done = nullptr;  // set when the loop has ended
        ~State() {
            if (done) CloseHandle(done);
        }
    };
    static void Loop(std::shared_ptr<State> state);
    std::mutex m_lock;  // guards m_state
    std::shared_ptr<State> m_state;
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
    // waitMs: its receiver may be waiting for a lock the caller of Stop holds. False when that
    // frame was still being delivered when the wait ended.
    bool Stop(DWORD waitMs = 250);
    bool Running() const { return m_run && !m_run->stop; }

private:
    struct Run {
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::condition_variable wake;
        HANDLE finished = nullptr;
        std::atomic<DWORD> threadId{0};
        ~Run() {
            if (finished) CloseHandle(finished);
        }
    };
    std::shared_ptr<Run> m_run;
};

// Runs body on a new thread that holds a reference on this DLL until it exits.
bool StartThread(std::function<void()> body, DWORD* threadId = nullptr);

}  // namespace zrvsim
