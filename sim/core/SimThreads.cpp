/*
 * Runs posted work in order on one thread and produces frames at a steady pace on another. Both
 * classes start their loops through StartThread and share a state object with the loop by
 * shared_ptr, so the loop can outlive the class object that started it. Stopping marks that state,
 * wakes the loop and waits for an event the loop sets as its last step. The lock on the state is
 * not held while work or a producer runs.
 */
#include "SimThreads.h"

#include <objbase.h>

namespace zrvsim {

namespace {

struct ThreadStart {
    std::function<void()> body;
    HMODULE module;
};

// FreeLibraryAndExitThread does not return, so start must be deleted first and the module copied
// out of it. A plain FreeLibrary could unmap the code this thread is still running.
DWORD WINAPI ThreadMain(void* param) {
    ThreadStart* start = static_cast<ThreadStart*>(param);
    HMODULE module = start->module;
    start->body();
    delete start;
    FreeLibraryAndExitThread(module, 0);
}

// Bounded: a thread that was created under the loader lock may not have started yet.
constexpr DWORD kStopWaitMs = 3000;

}  // namespace

bool StartThread(std::function<void()> body, DWORD* threadId) {
    HMODULE module = nullptr;
    // Without the unchanged-refcount flag this call adds a reference to the module. ThreadMain
    // drops it at exit, or the failure path below does when no thread was created.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ThreadMain), &module))
        return false;
    auto* start = new ThreadStart{std::move(body), module};
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, &ThreadMain, start, 0, &id);
    if (!h) {
        delete start;
        FreeLibrary(module);
        return false;
    }
    CloseHandle(h);
    if (threadId) *threadId = id;
    return true;
}

void TaskThread::Start() {
    std::lock_guard<std::mutex> lock(m_lock);
    // A second call is a no-op. m_state is set only once the thread exists, so after a failure it
    // stays null and a later Post tries again.
    if (m_state) return;
    auto state = std::make_shared<State>();
    state->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    if (!state->done || !StartThread([state] { Loop(state); }, &id)) return;
    state->threadId = id;
    m_state = state;
}

void TaskThread::Loop(std::shared_ptr<State> state) {
    // Stored here as well as in Start, since the first work may call IsCurrent before Start has
    // stored the id.
    state->threadId = GetCurrentThreadId();
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(state->lock);
            state->wake.wait(lock, [&state] { return !state->running || !state->queue.empty(); });
            if (!state->running) break;
            work = std::move(state->queue.front());
            state->queue.pop_front();
        }
        // Runs without the lock, so the work may itself post more work.
        work();
    }
    SetEvent(state->done);
}

bool TaskThread::IsCurrent() const {
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_lock));
        state = m_state;
    }
    return state && state->threadId == GetCurrentThreadId();
}

// Taking m_state away first makes a second Stop return at once and lets Start build a fresh
// thread.
void TaskThread::Stop() {
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        state = std::move(m_state);
    }
    if (!state) return;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        state->running = false;
        state->queue.clear();
    }
    state->wake.notify_all();
    // On the task thread itself the loop cannot end until this call returns, so waiting would only
    // use up the time limit.
    if (state->threadId != GetCurrentThreadId()) WaitForSingleObject(state->done, kStopWaitMs);
}

void TaskThread::Post(std::function<void()> work) {
    Start();
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        state = m_state;
    }
    if (!state) return;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        if (!state->running) return;
        state->queue.push_back(std::move(work));
    }
    state->wake.notify_all();
}

// Work that misses its time limit stays queued or running, so whatever it captures must stay valid
// after Run has returned false.
bool TaskThread::Run(std::function<void()> work, DWORD timeoutMs) {
    if (IsCurrent()) {
        work();
        return true;
    }
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) return false;
    // The event outlives a timed-out wait: whichever side finishes last closes it.
    auto owners = std::make_shared<std::atomic<int>>(2);
    Post([work, done, owners] {
        work();
        SetEvent(done);
        if (--*owners == 0) CloseHandle(done);
    });
    bool ok = WaitForSingleObject(done, timeoutMs) == WAIT_OBJECT_0;
    if (--*owners == 0) CloseHandle(done);
    return ok;
}

void FrameThread::Start(DWORD periodMs, Producer produce) {
    Stop();
    auto run = std::make_shared<Run>();
    run->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_run = run;
    DWORD id = 0;
    StartThread([run, periodMs, produce] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        uint32_t frame = 0;
        DWORD next = GetTickCount();
        while (!run->stop) {
            if (!produce(++frame, run->stop)) break;
            next += periodMs;
            DWORD now = GetTickCount();
            // With a 40 ms period begun at 1000, a frame done at 1015 waits 25 ms, until 1040. One
            // done at 1060 moves next to 1060, so late frames are not made up in a burst. The
            // signed difference survives the tick counter's wrap.
            if (static_cast<int32_t>(next - now) < 0) next = now;
            std::unique_lock<std::mutex> lock(run->lock);
            run->wake.wait_for(lock, std::chrono::milliseconds(next - now),
                               [&run] { return run->stop.load(); });
        }
        CoUninitialize();
        SetEvent(run->finished);
    }, &id);
    run->threadId = id;
}

bool FrameThread::Stop(DWORD waitMs) {
    std::shared_ptr<Run> run = std::move(m_run);
    if (!run) return true;
    {
        // Setting stop under the lock keeps it from falling between the loop's check and its wait,
        // where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(run->lock);
        run->stop = true;
    }
    run->wake.notify_all();
    if (GetCurrentThreadId() == run->threadId) return true;
    return WaitForSingleObject(run->finished, waitMs) == WAIT_OBJECT_0;
}

}  // namespace zrvsim
