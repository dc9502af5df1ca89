#pragma once
// A host application in a test: ZrvPelorin.dll loaded fresh from a folder of its own with one
// simulated SDK beside it, bound by plain export names; the capture dialog launched on a host
// thread of its own and driven from the test's thread through the exports, as a host's other
// threads would; the callbacks recorded, with their buffers checked for as long as each runs.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaptureDlgIds.h"
#include "DialogDriver.h"
#include "LibraryFolder.h"
#include "Sdks.h"
#include "SimCamera.h"
#include "ZrvPelorin.h"

namespace zrvtest {

// Fast live view, a still small enough to be quick and large enough for the face path.
extern const char kQuickCamera[];

struct DialogExports {
    PFN_ZrvLaunchPelorinDialogEx2 LaunchEx2 = nullptr;
    PFN_ZrvDestroyPelorinDialog Destroy = nullptr;
    PFN_ZrvClickPelorinButton Click = nullptr;
    PFN_ZrvResumePelorinDialogVideo Resume = nullptr;
    bool Complete() const { return LaunchEx2 && Destroy && Click && Resume; }
};

// What the host's callbacks saw. One recorder per process (the callbacks are plain functions).
struct Deliveries {
    std::atomic<int> captured{0}, accepted{0}, live{0}, running{0};
    std::atomic<DWORD> delayMs{0};  // each callback sleeps this long before it returns
    std::atomic<DWORD> lastReturn{0};  // tick count when a callback last returned
    // Run inside the callbacks (on their threads) when set.
    std::function<void()> onCaptured, onAccepted, onLive;

    struct Accepted {
        std::vector<unsigned char> jpeg, raw;
        int dwSize = 0;
        int eyes[4] = {};
    };
    std::vector<Accepted> acceptedResults;
    std::vector<std::string> problems;  // buffers that changed or vanished while a callback ran

    void Reset();
    std::vector<Accepted> TakeAccepted();
    std::vector<std::string> Problems();
    bool WaitIdle(DWORD milliseconds);  // no callback running
    void Lock();
    void Unlock();

    static ZrvCapturedImageProc CapturedProc();
    static ZrvAcceptedResultProc AcceptedProc();
    static ZrvLiveQualityProc LiveProc();
};
Deliveries& Recorded();

class Host {
public:
    // `iniFolder` empty: the library's own folder holds the settings file.
    Host(const Sdk& sdk, const std::string& scenario);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const Sdk& sdk;
    LibraryFolder library;
    std::unique_ptr<SimCamera> sim;
    DialogExports dialog;
    std::wstring SettingsFile() const { return library.Path() + L"\\ZrvPelorin.ini"; }
};

// Runs ZrvLaunchPelorinDialogEx2 on a host thread of its own. The thread also owns a window of
// the host's, whose procedure calls the exports that belong on the launch thread.
class Launch {
public:
    enum class Com { None, MultiThreaded };
    // `afterReturn` runs on the host thread as soon as the launch call has returned.
    Launch(Host& host, const ZRV_LAUNCH_INPUTS& inputs, Com com = Com::None,
           std::function<void()> afterReturn = nullptr);
    ~Launch();  // closes the dialog if still open and waits for the thread
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    HWND Dialog() const { return dialog_; }
    bool Opened() const { return dialog_ != nullptr; }
    // Waits until the launch call has returned.
    bool WaitReturned(DWORD milliseconds);
    ZRVRESULT Result() const { return result_; }
    // What COM said on the host thread after the launch returned, for the apartment checks.
    HRESULT ComAfter() const { return comAfter_; }

    // Exports that belong on the launch thread, carried out there by the host's window.
    void DestroyOnHostThread();
    void ResumeOnHostThread();
    // Runs `work` on the host thread, from the host window's procedure inside the dialog's
    // message loop, and waits until it has run; false when it did not end within the time.
    bool OnHostThread(const std::function<void()>& work, DWORD milliseconds = 30000);
    DWORD ThreadId() const { return thread_->ThreadId(); }

    // Watching the dialog from another thread.
    bool Enabled(int id) const;
    std::wstring Text(int id) const;       // empty when the dialog does not answer within 2 s
    bool Responsive(DWORD milliseconds = 5000) const;
    // Presses a button through ZrvClickPelorinButton from a thread of its own; false when the
    // click did not return within the time.
    bool Click(int button, DWORD milliseconds, ZRVRESULT* result = nullptr);
    // Until Capture is enabled and live frames flow.
    bool WaitLive(DWORD milliseconds);

private:
    static LRESULT CALLBACK HostWindowProc(HWND, UINT, WPARAM, LPARAM);
    void Run();

    Host& host_;
    ZRV_LAUNCH_INPUTS inputs_;
    Com com_;
    std::function<void()> afterReturn_;
    HWND hostWindow_ = nullptr;
    std::atomic<HWND> dialog_{nullptr};
    std::atomic<bool> returned_{false};
    ZRVRESULT result_ = 0;
    HRESULT comAfter_ = S_OK;
    std::unique_ptr<DialogThread> thread_;
};

ZRV_LAUNCH_INPUTS FrontalInputs();

// The simulator's call log without the calls every live frame makes, its last 60 lines.
std::string CallsOfNote(const std::string& log);

// Pumps this thread's messages until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, DWORD milliseconds);

// Process figures for the soak.
int TemporaryFileCount();  // files in the temporary folder and in the current directory
bool DecodesAsPicture(const std::vector<unsigned char>& jpeg, int* width = nullptr, int* height = nullptr);

}  // namespace zrvtest
