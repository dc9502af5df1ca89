#pragma once
// The trace pane: the library's trace lines as they come, read from the debugger output
// channel the way a debug monitor reads it (the DBWIN_BUFFER protocol), shown in a read-only
// edit control. Only lines of this process are shown.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

class TracePane {
public:
    // Posted to the parent when lines are waiting; the parent answers with Drain().
    static constexpr UINT kLinesWaiting = WM_APP + 40;

    TracePane(HWND parent, int id, HFONT font);
    ~TracePane();
    TracePane(const TracePane&) = delete;
    TracePane& operator=(const TracePane&) = delete;

    HWND Window() const { return edit_; }
    // False when the channel could not be opened, or another monitor holds it.
    bool Listening() const { return listening_; }

    // Moves the waiting lines into the pane (the parent's thread).
    void Drain();
    // A line of the host's own, shown among the library's.
    void AddNote(const std::wstring& text);
    // Every line shown so far (up to the last kKeptLines), as received.
    std::vector<std::string> Lines();

private:
    static DWORD WINAPI ReaderThread(LPVOID self);
    void Read();
    void Append(const std::wstring& text);

    HWND parent_;
    HWND edit_;
    bool listening_ = false;
    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    HANDLE bufferReady_ = nullptr;
    HANDLE dataReady_ = nullptr;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
    const char* view_ = nullptr;

    std::mutex lock_;
    std::vector<std::string> waiting_;
    std::vector<std::string> kept_;
    std::atomic<bool> posted_{false};
};

}  // namespace demo
