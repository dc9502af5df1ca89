#pragma once
// Reads the library's trace lines back from the debugger output channel, the way a debug
// monitor does (the DBWIN_BUFFER protocol), so a test can assert the exact lines in order.

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zrvtest {

class TraceCapture {
public:
    // Starts listening for this process's lines. Only one capture may be active at a time.
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Every line written so far (waits until the channel has delivered all of them).
    std::vector<std::string> Lines();
    void Clear();

    // True when `expected` occurs in the captured lines in this order (other lines may come
    // between them).
    bool ContainsInOrder(const std::vector<std::string>& expected);
    bool Contains(const std::string& line);
    int Count(const std::string& line);
    // The lines that begin with `prefix`, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix);

private:
    void Run();
    void Flush();

    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    HANDLE bufferReady_ = nullptr;
    HANDLE dataReady_ = nullptr;
    HANDLE stop_ = nullptr;
    const char* view_ = nullptr;
    std::thread thread_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
    HANDLE flushSeen_ = nullptr;
    unsigned flushCounter_ = 0;
    std::string flushMarker_;
};

// Prints lines for a failure message.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace zrvtest
