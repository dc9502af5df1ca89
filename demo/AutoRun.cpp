#include "AutoRun.h"

#include <cwchar>
#include <mutex>

#include "Pictures.h"
#include "ZrvPelorin.h"

namespace demo {
namespace {
constexpr DWORD kDialogTimeoutMs = 30000;
constexpr DWORD kLiveTimeoutMs = 15000;
constexpr int kCaptureAttempts = 3;
constexpr DWORD kStillTimeoutMs = 3000;
constexpr int kAcceptAttempts = 20;
constexpr DWORD kAcceptedTimeoutMs = 500;
constexpr DWORD kCloseTimeoutMs = 20000;
// The whole run; past it the process ends, whatever holds it.
constexpr DWORD kRunLimitMs = 180000;

bool Wait(HANDLE event, DWORD ms) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }

constexpr int kCaptureButtonId = 2011;  // only the capture dialog has it

struct BoxSearch {
    DWORD process;
    HWND main;
    HWND found;
};

// A message box of this process: a visible top-level dialog other than the main window and
// the capture dialog.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM p) {
    auto* search = reinterpret_cast<BoxSearch*>(p);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t kind[16] = L"";
    GetClassNameW(window, kind, 16);
    if (process != search->process || window == search->main || !IsWindowVisible(window) ||
        wcscmp(kind, L"#32770") != 0 || GetDlgItem(window, kCaptureButtonId))
        return TRUE;
    search->found = window;
    return FALSE;
}

constexpr DWORD kSettleLookMs = 40;
constexpr int kSettleLooks = 25;
}  // namespace

// Ends the process when the run outlives its limit, with a screenshot of the whole screen and a
// summary that says so (the main window may be the thing that hangs).
DWORD WINAPI AutoRun::Watchdog(LPVOID p) {
    auto* self = static_cast<AutoRun*>(p);
    if (WaitForSingleObject(self->finished_, kRunLimitMs) == WAIT_OBJECT_0) return 0;
    self->Log(L"the run took longer than its limit: ending it");
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SaveScreenPng(screen, self->outDir_ + L"\\demo-failed.png");
    const char text[] = "result = the run took longer than its limit (the last step is in auto.log)\n";
    WriteFileBytes(self->outDir_ + L"\\result.txt", text, sizeof text - 1);
    ExitProcess(3);
}

// Watches for message boxes while the run goes on: nobody is there to read them, so the text is
// kept for the summary, the box is closed, and the run ends as failed.
DWORD WINAPI AutoRun::Watcher(LPVOID p) {
    auto* self = static_cast<AutoRun*>(p);
    HWND seen = nullptr;
    while (WaitForSingleObject(self->finished_, 250) == WAIT_TIMEOUT) {
        BoxSearch search{GetCurrentProcessId(), self->main_, nullptr};
        EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
        // Seen twice in a row, so a window that is only passing through is left alone.
        if (!search.found || search.found != seen) {
            seen = search.found;
            continue;
        }
        wchar_t text[512] = L"";
        GetDlgItemTextW(seen, 0xFFFF, text, 512);  // the text of a message box
        if (!text[0]) GetWindowTextW(seen, text, 512);
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            if (self->message_.empty()) self->message_ = text;
        }
        self->Log(std::wstring(L"a message box said \"") + text + L"\"; closing it");
        SetEvent(self->messageSeen_);
        PostMessageW(seen, WM_COMMAND, IDOK, 0);
        PostMessageW(seen, WM_COMMAND, IDCANCEL, 0);
        seen = nullptr;
    }
    return 0;
}

// Waits for `event`; gives up early once a message box has been seen.
bool AutoRun::Await(HANDLE event, DWORD ms) {
    HANDLE events[2] = {event, messageSeen_};
    return WaitForMultipleObjects(2, events, FALSE, ms) == WAIT_OBJECT_0;
}

// False, with the message as the failure, once a message box has been seen.
bool AutoRun::NoMessage() {
    if (!Wait(messageSeen_, 0)) return true;
    std::wstring text;
    {
        std::lock_guard<std::mutex> hold(lock_);
        text = message_;
    }
    const std::wstring failure = L"the library showed the message \"" + text + L"\"";
    return Step(false, failure.c_str());
}

void AutoRun::Log(const std::wstring& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t stamp[32];
    swprintf(stamp, 32, L"%02u:%02u:%02u.%03u  ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    const std::wstring line = stamp + text + L"\r\n";
    std::string bytes(line.begin(), line.end());  // the texts are plain ASCII
    HANDLE file = CreateFileW((outDir_ + L"\\auto.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

AutoRun::AutoRun(HWND mainWindow, const AutoSignals& signals, std::wstring outDir)
    : main_(mainWindow), signals_(signals), outDir_(std::move(outDir)) {}

AutoRun::~AutoRun() {
    if (finished_) SetEvent(finished_);
    if (thread_) {
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
    }
}

void AutoRun::Start() {
    DeleteFileW((outDir_ + L"\\auto.log").c_str());
    finished_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    messageSeen_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CreateThread(nullptr, 0, Watchdog, this, 0, nullptr);
    CreateThread(nullptr, 0, Watcher, this, 0, nullptr);
    thread_ = CreateThread(nullptr, 0, Thread, this, 0, nullptr);
}

DWORD WINAPI AutoRun::Thread(LPVOID self) {
    static_cast<AutoRun*>(self)->Run();
    return 0;
}

bool AutoRun::Step(bool ok, const wchar_t* failure) {
    if (!ok && failure_.empty()) {
        failure_ = failure;
        Log(L"FAILED: " + failure_);
    }
    return ok;
}

bool AutoRun::Screenshot(const std::wstring& name) {
    SetForegroundWindow(main_);
    // Painted now: the windows' thread paints before RedrawWindow returns, and has been back in
    // its message loop (where the window system takes the painting to the screen) once the
    // message after it is answered.
    RedrawWindow(main_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
    // The client area: without a window manager nobody draws the frame.
    RECT rect;
    GetClientRect(main_, &rect);
    MapWindowPoints(main_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    // The screen has caught up when two looks in a row find the same picture.
    std::vector<std::uint32_t> seen, now;
    if (!GrabScreen(rect, seen)) return false;
    for (int look = 0; look < kSettleLooks; ++look) {
        Sleep(kSettleLookMs);
        if (!GrabScreen(rect, now)) return false;
        if (now == seen) break;
        seen.swap(now);
    }
    return SavePixelsPng(seen, rect.right - rect.left, rect.bottom - rect.top, outDir_ + L"\\" + name);
}

// Automation thread. ZrvClickPelorinButton may be called from any thread; every other export
// stays on the main window's thread, reached through its messages.
void AutoRun::Run() {
    ComScope com;
    Log(L"launching the capture dialog");
    PostMessageW(main_, kAutoLaunch, 0, 0);

    bool ok = true;
    // The dialog exists once a click with no button behind it is answered ZRVOK.
    DWORD waited = 0;
    while (ZrvClickPelorinButton(3) != ZRVOK && waited < kDialogTimeoutMs && !Wait(signals_.launchDone, 0) &&
           !Wait(messageSeen_, 0)) {
        Sleep(100);
        waited += 100;
    }
    ok = NoMessage() && Step(ZrvClickPelorinButton(3) == ZRVOK, L"the capture dialog did not open");

    // Live video: the first live quality report. A camera whose live frames show no face
    // sends none, so the run goes on without it, a little later.
    if (ok) Log(L"the dialog is open; waiting for live video");
    if (ok && !Await(signals_.live, kLiveTimeoutMs) && (ok = NoMessage())) {
        Log(L"no live quality report; trying Capture anyway");
        Sleep(1000);
    }

    // Capture: the click returns once the dialog has handled it; an attempt that found the
    // button still disabled leaves no still behind and is repeated.
    for (int attempt = 0; ok && attempt < kCaptureAttempts; ++attempt) {
        Log(L"pressing Capture");
        const ZRVRESULT r = ZrvClickPelorinButton(ZRV_BUTTON_CAPTURE);
        if (!Step(r == ZRVOK, L"the capture dialog closed before Capture could be pressed")) ok = false;
        if (ok && Await(signals_.still, kStillTimeoutMs)) break;
        ok = ok && NoMessage();
    }
    ok = ok && Step(Wait(signals_.still, 0), L"no captured still arrived after pressing Capture");

    // The portrait is made while the click is handled; once drawn, the screenshot.
    if (ok) Log(L"the still has arrived; taking the screenshot");
    ok = ok && Step(Screenshot(L"demo.png"), L"the screenshot demo.png could not be written");

    if (ok) Log(L"pressing Accept");
    for (int attempt = 0; ok && attempt < kAcceptAttempts; ++attempt) {
        const ZRVRESULT r = ZrvClickPelorinButton(ZRV_BUTTON_ACCEPT);
        if (Await(signals_.accepted, kAcceptedTimeoutMs)) break;
        if (!NoMessage()) ok = false;
        // A click on a disabled Accept does nothing; no dialog means it closed without a result.
        if (!Step(r == ZRVOK, L"the capture dialog closed without an accepted result")) ok = false;
    }
    ok = ok && NoMessage() && Step(Wait(signals_.accepted, 0), L"no accepted result arrived after pressing Accept (no portrait?)");

    // What the demo showed when a step failed, for whoever looks into it.
    if (!ok && !Wait(signals_.launchDone, 0)) Screenshot(L"demo-failed.png");
    if (ok) Log(L"accepted; waiting for the dialog to close");
    if (!Wait(signals_.launchDone, ok ? kCloseTimeoutMs : 0)) {
        Log(L"closing the dialog");
        PostMessageW(main_, kAutoAbort, 0, 0);
        ok = Step(Wait(signals_.launchDone, kCloseTimeoutMs), L"the capture dialog did not close") && ok;
    }
    if (ok) {
        SendMessageW(main_, kAutoRefresh, 0, 0);
        Step(Screenshot(L"demo-result.png"), L"the screenshot demo-result.png could not be written");
    }

    // The main window writes the files and the summary, and ends the program.
    Log(L"writing the results");
    SendMessageW(main_, kAutoFinish, 0, failure_.empty() ? 0 : reinterpret_cast<LPARAM>(failure_.c_str()));
    Log(failure_.empty() ? L"done" : L"done, with a failure");
    SetEvent(finished_);
}

}  // namespace demo
