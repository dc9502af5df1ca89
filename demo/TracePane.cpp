#include "TracePane.h"

#include <cstdio>
#include <cstring>

namespace demo {
namespace {
constexpr DWORD kBufferSize = 4096;
constexpr std::size_t kKeptLines = 20000;
// The edit control is trimmed by a third when it grows beyond this many characters.
constexpr int kMaxPaneChars = 1500000;

std::wstring Widen(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &out[0], int(out.size()));
    out.resize(n > 0 ? n : 0);
    return out;
}

std::wstring TimeStamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[32];
    swprintf(text, 32, L"%02u:%02u:%02u.%03u  ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}
}  // namespace

TracePane::TracePane(HWND parent, int id, HFONT font) : parent_(parent) {
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                            0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), nullptr);
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(edit_, EM_SETLIMITTEXT, 4 * 1024 * 1024, 0);

    // The channel: whoever writes a line waits for "buffer ready", fills the shared buffer
    // (process id, text) and signals "data ready". Writers only send while the mutex exists.
    mutex_ = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, L"DBWIN_BUFFER");
    const bool shared = mapping_ && GetLastError() == ERROR_ALREADY_EXISTS;
    bufferReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    dataReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (mapping_) view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
    if (view_ && bufferReady_ && dataReady_ && stop_)
        thread_ = CreateThread(nullptr, 0, ReaderThread, this, 0, nullptr);
    listening_ = thread_ != nullptr && !shared;
    if (!thread_)
        AddNote(L"[host] The debugger output channel cannot be opened: no trace lines will show here.");
    else if (shared)
        AddNote(L"[host] Another debug monitor is reading the trace: lines may show there instead of here.");
}

TracePane::~TracePane() {
    if (thread_) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
    }
    if (view_) UnmapViewOfFile(view_);
    for (HANDLE h : {mapping_, bufferReady_, dataReady_, stop_, mutex_})
        if (h) CloseHandle(h);
}

DWORD WINAPI TracePane::ReaderThread(LPVOID self) {
    static_cast<TracePane*>(self)->Read();
    return 0;
}

// Reader thread.
void TracePane::Read() {
    const DWORD self = GetCurrentProcessId();
    HANDLE waits[2] = {dataReady_, stop_};
    SetEvent(bufferReady_);
    for (;;) {
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;
        DWORD pid = 0;
        memcpy(&pid, view_, sizeof pid);
        const char* text = view_ + sizeof(DWORD);
        std::string line(text, strnlen(text, kBufferSize - sizeof(DWORD)));
        if (pid == self) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // Queued before the writer is let go: a line the library has written is waiting
            // by the time its call returns, so the host's own notes follow it in order.
            {
                std::lock_guard<std::mutex> hold(lock_);
                waiting_.push_back(std::move(line));
            }
            if (!posted_.exchange(true)) PostMessageW(parent_, kLinesWaiting, 0, 0);
        }
        SetEvent(bufferReady_);
    }
}

void TracePane::Drain() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(lock_);
        posted_ = false;
        lines.swap(waiting_);
        for (const std::string& l : lines) kept_.push_back(l);
        if (kept_.size() > kKeptLines) kept_.erase(kept_.begin(), kept_.begin() + (kept_.size() - kKeptLines));
    }
    if (lines.empty()) return;
    const std::wstring stamp = TimeStamp();
    std::wstring text;
    for (const std::string& l : lines) text += stamp + Widen(l) + L"\r\n";
    Append(text);
}

void TracePane::AddNote(const std::wstring& text) {
    Drain();
    Append(TimeStamp() + text + L"\r\n");
}

std::vector<std::string> TracePane::Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return kept_;
}

void TracePane::Append(const std::wstring& text) {
    int length = GetWindowTextLengthW(edit_);
    if (length + int(text.size()) > kMaxPaneChars) {
        // Drop the oldest third, up to a line end.
        SendMessageW(edit_, EM_SETSEL, 0, SendMessageW(edit_, EM_LINEINDEX,
                                                       SendMessageW(edit_, EM_LINEFROMCHAR, length / 3, 0), 0));
        SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        length = GetWindowTextLengthW(edit_);
    }
    SendMessageW(edit_, EM_SETSEL, length, length);
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

}  // namespace demo
