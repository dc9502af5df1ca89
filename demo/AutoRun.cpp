#include "AutoRun.h"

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

DWORD WINAPI Watchdog(LPVOID) {
    Sleep(kRunLimitMs);
    const char text[] = "ZrvDemoHost --auto: the run took longer than its limit\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, sizeof text - 1, &written, nullptr);
    ExitProcess(3);
}

// The screen catches up with what the dialog last drew.
void LetTheScreenSettle(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(800);
}
}  // namespace

AutoRun::AutoRun(HWND mainWindow, const AutoSignals& signals, std::wstring outDir)
    : main_(mainWindow), signals_(signals), outDir_(std::move(outDir)) {}

AutoRun::~AutoRun() {
    if (thread_) {
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
    }
}

void AutoRun::Start() { thread_ = CreateThread(nullptr, 0, Thread, this, 0, nullptr); }

DWORD WINAPI AutoRun::Thread(LPVOID self) {
    static_cast<AutoRun*>(self)->Run();
    return 0;
}

bool AutoRun::Step(bool ok, const wchar_t* failure) {
    if (!ok && failure_.empty()) failure_ = failure;
    return ok;
}

bool AutoRun::Screenshot(const std::wstring& name) {
    SetForegroundWindow(main_);
    LetTheScreenSettle(main_);
    // The client area: without a window manager nobody draws the frame.
    RECT rect;
    GetClientRect(main_, &rect);
    MapWindowPoints(main_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return SaveScreenPng(rect, outDir_ + L"\\" + name);
}

// Automation thread. ZrvClickPelorinButton may be called from any thread; every other export
// stays on the main window's thread, reached through its messages.
void AutoRun::Run() {
    ComScope com;
    // A watchdog of its own: a message box of the library, or a hang, cannot keep the run
    // waiting for ever.
    HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);

    PostMessageW(main_, kAutoLaunch, 0, 0);

    bool ok = true;
    // The dialog exists once a click with no button behind it is answered ZRVOK.
    DWORD waited = 0;
    while (ZrvClickPelorinButton(3) != ZRVOK && waited < kDialogTimeoutMs && !Wait(signals_.launchDone, 0)) {
        Sleep(100);
        waited += 100;
    }
    ok = Step(ZrvClickPelorinButton(3) == ZRVOK, L"the capture dialog did not open");

    // Live video: the first live quality report. A camera whose live frames show no face
    // sends none, so the run goes on without it, a little later.
    if (ok && !Wait(signals_.live, kLiveTimeoutMs)) Sleep(1000);

    // Capture: the click returns once the dialog has handled it; an attempt that found the
    // button still disabled leaves no still behind and is repeated.
    for (int attempt = 0; ok && attempt < kCaptureAttempts; ++attempt) {
        const ZRVRESULT r = ZrvClickPelorinButton(ZRV_BUTTON_CAPTURE);
        if (!Step(r == ZRVOK, L"the capture dialog closed before Capture could be pressed")) ok = false;
        if (ok && Wait(signals_.still, kStillTimeoutMs)) break;
    }
    ok = ok && Step(Wait(signals_.still, 0), L"no captured still arrived after pressing Capture");

    // The portrait is made while the click is handled; once drawn, the screenshot.
    ok = ok && Step(Screenshot(L"demo.png"), L"the screenshot demo.png could not be written");

    for (int attempt = 0; ok && attempt < kAcceptAttempts; ++attempt) {
        const ZRVRESULT r = ZrvClickPelorinButton(ZRV_BUTTON_ACCEPT);
        if (Wait(signals_.accepted, kAcceptedTimeoutMs)) break;
        // A click on a disabled Accept does nothing; no dialog means it closed without a result.
        if (!Step(r == ZRVOK, L"the capture dialog closed without an accepted result")) ok = false;
    }
    ok = ok && Step(Wait(signals_.accepted, 0), L"no accepted result arrived after pressing Accept (no portrait?)");

    // What the demo showed when a step failed, for whoever looks into it.
    if (!ok && !Wait(signals_.launchDone, 0)) Screenshot(L"demo-failed.png");
    if (!Wait(signals_.launchDone, ok ? kCloseTimeoutMs : 0)) {
        PostMessageW(main_, kAutoAbort, 0, 0);
        ok = Step(Wait(signals_.launchDone, kCloseTimeoutMs), L"the capture dialog did not close") && ok;
    }
    if (ok) {
        SendMessageW(main_, kAutoRefresh, 0, 0);
        Step(Screenshot(L"demo-result.png"), L"the screenshot demo-result.png could not be written");
    }

    // The main window writes the files and the summary, and ends the program.
    SendMessageW(main_, kAutoFinish, 0, failure_.empty() ? 0 : reinterpret_cast<LPARAM>(failure_.c_str()));
    if (watchdog) CloseHandle(watchdog);
}

}  // namespace demo
