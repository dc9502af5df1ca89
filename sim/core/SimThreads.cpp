#include "SimThreads.h"

#include <objbase.h>

namespace zrvsim {

void TaskThread::Start() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running) return;
    m_running = true;
    m_thread = std::thread([this] { Loop(); });
}

void TaskThread::Loop() {
    m_threadId = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return !m_running || !m_queue.empty(); });
            if (!m_running) break;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
    CoUninitialize();
    m_threadId = 0;
}

void TaskThread::Stop() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running && !m_thread.joinable()) return;
        m_running = false;
        m_queue.clear();
        t = std::move(m_thread);
    }
    m_wake.notify_all();
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

void TaskThread::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running) return;
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_all();
}

bool TaskThread::Run(std::function<void()> work, DWORD timeoutMs) {
    if (IsCurrent()) {
        work();
        return true;
    }
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) return false;
    // The event outlives a timed-out wait: the work closes it.
    auto shared = std::make_shared<std::atomic<int>>(2);
    Post([work, done, shared] {
        work();
        SetEvent(done);
        if (--*shared == 0) CloseHandle(done);
    });
    bool ok = WaitForSingleObject(done, timeoutMs) == WAIT_OBJECT_0;
    if (--*shared == 0) CloseHandle(done);
    return ok;
}

void FrameThread::Start(DWORD periodMs, Producer produce) {
    Stop();
    auto run = std::make_shared<Run>();
    run->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_run = run;
    m_thread = std::thread([run, periodMs, produce] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        uint32_t frame = 0;
        DWORD next = GetTickCount();
        while (!run->stop) {
            if (!produce(++frame, run->stop)) break;
            next += periodMs;
            DWORD now = GetTickCount();
            if (static_cast<int32_t>(next - now) < 0) next = now;
            std::unique_lock<std::mutex> lock(run->lock);
            run->wake.wait_for(lock, std::chrono::milliseconds(next - now),
                               [&run] { return run->stop.load(); });
        }
        CoUninitialize();
        SetEvent(run->finished);
    });
}

void FrameThread::Stop(DWORD waitMs) {
    std::shared_ptr<Run> run = std::move(m_run);
    std::thread t = std::move(m_thread);
    if (!run) return;
    {
        std::lock_guard<std::mutex> lock(run->lock);
        run->stop = true;
    }
    run->wake.notify_all();
    if (!t.joinable()) return;
    if (t.get_id() == std::this_thread::get_id() ||
        WaitForSingleObject(run->finished, waitMs) != WAIT_OBJECT_0)
        t.detach();  // it ends after the frame it is delivering
    else
        t.join();
}

}  // namespace zrvsim
