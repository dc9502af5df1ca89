#include "TraceCapture.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace zrvtest {
namespace {
constexpr DWORD kBufferSize = 4096;
constexpr const char* kFlushPrefix = "\x01zrvtest-flush-";
}  // namespace

TraceCapture::TraceCapture() {
    // The writer side only sends while this mutex exists.
    mutex_ = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                  L"DBWIN_BUFFER");
    bufferReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    dataReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    flushSeen_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!mutex_ || !mapping_ || !bufferReady_ || !dataReady_ || !stop_ || !flushSeen_)
        throw std::runtime_error("cannot create the debug-output channel objects");
    view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
    if (!view_) throw std::runtime_error("cannot map DBWIN_BUFFER");
    thread_ = std::thread([this] { Run(); });
}

TraceCapture::~TraceCapture() {
    SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    UnmapViewOfFile(view_);
    for (HANDLE h : {mapping_, bufferReady_, dataReady_, stop_, flushSeen_, mutex_})
        if (h) CloseHandle(h);
}

void TraceCapture::Run() {
    const DWORD self = GetCurrentProcessId();
    HANDLE waits[2] = {dataReady_, stop_};
    SetEvent(bufferReady_);
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (w != WAIT_OBJECT_0) break;
        DWORD pid = *reinterpret_cast<const DWORD*>(view_);
        std::string text(view_ + sizeof(DWORD), strnlen(view_ + sizeof(DWORD), kBufferSize - sizeof(DWORD)));
        if (pid == self) {
            if (text.rfind(kFlushPrefix, 0) == 0) {
                std::lock_guard<std::mutex> lock(linesMutex_);
                if (text == flushMarker_) SetEvent(flushSeen_);
            } else {
                std::lock_guard<std::mutex> lock(linesMutex_);
                lines_.push_back(text);
            }
        }
        SetEvent(bufferReady_);
    }
}

void TraceCapture::Flush() {
    char marker[64];
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        snprintf(marker, sizeof marker, "%s%u", kFlushPrefix, ++flushCounter_);
        flushMarker_ = marker;
    }
    OutputDebugStringA(marker);
    WaitForSingleObject(flushSeen_, 10000);
}

std::vector<std::string> TraceCapture::Lines() {
    Flush();
    std::lock_guard<std::mutex> lock(linesMutex_);
    return lines_;
}

void TraceCapture::Clear() {
    Flush();
    std::lock_guard<std::mutex> lock(linesMutex_);
    lines_.clear();
}

bool TraceCapture::ContainsInOrder(const std::vector<std::string>& expected) {
    std::vector<std::string> lines = Lines();
    auto at = lines.begin();
    for (const std::string& e : expected) {
        at = std::find(at, lines.end(), e);
        if (at == lines.end()) return false;
        ++at;
    }
    return true;
}

bool TraceCapture::Contains(const std::string& line) { return Count(line) > 0; }

int TraceCapture::Count(const std::string& line) {
    std::vector<std::string> lines = Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::vector<std::string> TraceCapture::LinesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "  [" + l + "]\n";
    return out;
}

}  // namespace zrvtest
