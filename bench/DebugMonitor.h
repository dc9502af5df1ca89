#pragma once
// The library's trace lines as a debug monitor receives them (the DBWIN_BUFFER protocol): each
// line is handed to `seen` on the monitor's own thread, in order. While a monitor listens, every
// trace line waits for it, as under any debug-output viewer.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

class DebugMonitor {
public:
    explicit DebugMonitor(std::function<void(const char*)> seen) : seen_(std::move(seen)) {
        mutex_ = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
        ready_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        data_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 4096));
        thread_ = std::thread([this] { Run(); });
    }
    ~DebugMonitor() {
        stop_ = true;
        SetEvent(data_);
        thread_.join();
    }
    DebugMonitor(const DebugMonitor&) = delete;
    DebugMonitor& operator=(const DebugMonitor&) = delete;

private:
    void Run() {
        SetEvent(ready_);
        while (WaitForSingleObject(data_, INFINITE) == WAIT_OBJECT_0 && !stop_) {
            // The buffer starts with the writer's process id. The writer goes on once the line
            // has been taken.
            char text[4093];
            const size_t n = strnlen(view_ + 4, sizeof text - 1);
            std::memcpy(text, view_ + 4, n);
            text[n] = '\0';
            seen_(text);
            SetEvent(ready_);
        }
    }
    std::function<void(const char*)> seen_;
    HANDLE mutex_, mapping_, ready_, data_;
    const char* view_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
