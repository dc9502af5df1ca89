#pragma once
// The automated run of the demo (--auto): on a thread of its own it does what a user would do
// in the open demo, through the library's own button export: wait for live video, press
// Capture, wait for the portrait, take a screenshot, press Accept, wait for the result, and
// have the main window write everything out. Any step that fails ends the run with a message.

#include <windows.h>

#include <mutex>
#include <string>

namespace demo {

// Manual-reset events the callbacks set, and the main window's messages the run sends.
struct AutoSignals {
    HANDLE live = nullptr;        // the first live quality report arrived
    HANDLE still = nullptr;       // the captured still arrived
    HANDLE accepted = nullptr;    // the accepted result arrived
    HANDLE launchDone = nullptr;  // the launch call has returned
};

constexpr UINT kAutoLaunch = WM_APP + 20;   // posted: start the launch
constexpr UINT kAutoAbort = WM_APP + 21;    // posted: close the dialog
constexpr UINT kAutoFinish = WM_APP + 22;   // sent: write the outputs; lParam: failure text or null
constexpr UINT kAutoRefresh = WM_APP + 23;  // sent: bring the results pane up to date

class AutoRun {
public:
    AutoRun(HWND mainWindow, const AutoSignals& signals, std::wstring outDir);
    ~AutoRun();
    AutoRun(const AutoRun&) = delete;
    AutoRun& operator=(const AutoRun&) = delete;

    void Start();

private:
    static DWORD WINAPI Thread(LPVOID self);
    static DWORD WINAPI Watchdog(LPVOID self);
    static DWORD WINAPI Watcher(LPVOID self);
    bool Await(HANDLE event, DWORD ms);
    bool NoMessage();
    void Log(const std::wstring& text);
    void Run();
    bool Step(bool ok, const wchar_t* failure);
    bool Screenshot(const std::wstring& name);

    HWND main_;
    AutoSignals signals_;
    std::wstring outDir_;
    HANDLE thread_ = nullptr;
    HANDLE finished_ = nullptr;
    HANDLE messageSeen_ = nullptr;
    std::mutex lock_;
    std::wstring message_;  // the first message box's text
    std::wstring failure_;
};

}  // namespace demo
