#pragma once
// A host of the capture dialog, as a customer's application is one: ZrvPelorin.dll with one
// simulated SDK and the culture libraries in a folder of their own, bound with GetProcAddress;
// the dialog launched on a thread of its own (optionally as the child of a host window made on
// that thread), found and driven through its controls, and looked at on the screen.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "LibraryFolder.h"
#include "Sdks.h"
#include "SimCamera.h"
#include "TraceCapture.h"
#include "ZrvPelorin.h"

namespace zrvtest {

struct DialogApi {
    PFN_ZrvLaunchPelorinDialog Launch = nullptr;
    PFN_ZrvLaunchPelorinDialogEx LaunchEx = nullptr;
    PFN_ZrvLaunchPelorinDialogEx2 LaunchEx2 = nullptr;
    PFN_ZrvDestroyPelorinDialog Destroy = nullptr;
    PFN_ZrvMovePelorinDialog Move = nullptr;
    PFN_ZrvShowPelorinDialogAcceptButton ShowAccept = nullptr;
    PFN_ZrvSetPelorinDialogInvisibleControls SetInvisible = nullptr;
    PFN_ZrvResumePelorinDialogVideo Resume = nullptr;
    PFN_ZrvClearPelorinDialogOutputImage ClearOutput = nullptr;
    PFN_ZrvClickPelorinButton Click = nullptr;
    PFN_ZrvSetPelorinDialogText1A Text1A = nullptr;
    PFN_ZrvSetPelorinDialogText1W Text1W = nullptr;
    PFN_ZrvSetPelorinDialogText2A Text2A = nullptr;
    PFN_ZrvSetPelorinDialogText2W Text2W = nullptr;
};

enum class Variant { Plain, Ex, Ex2 };
const char* VariantName(Variant v);

// What a launch is given; the defaults are a frontal-face pop-up at (40, 30), 640 x 480.
struct LaunchSpec {
    Variant variant = Variant::Ex2;
    bool childOfHost = false;
    int x = 40, y = 30, width = 640, height = 480;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    unsigned long fontSize = 0;
    DWORD flags = 0;
    int frontalFace = 1;
    int keepConnected = 0;
    int outputFormat = 0;
    int showCancel = 1;
    int raw = 0;
    const void* image = nullptr;  // Ex2 host-image mode
    int imageSize = 0;
    DWORD comBefore = ~0ul;  // a COINIT_ mode the launching thread enters COM with first, or none
};

// One launch on a thread of its own; the destructor ends a dialog still open.
class DialogSession {
public:
    DialogSession(const DialogApi& api, const LaunchSpec& spec);
    ~DialogSession();
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

    // The capture dialog once it is visible; null after the time-out.
    HWND WaitForDialog(DWORD timeoutMs = 15000);
    HWND Host() const { return host_; }
    // Waits for the launch to return and gives its result.
    long Join(DWORD timeoutMs = 20000);
    bool Finished() const;
    DWORD ThreadId() const { return thread_->ThreadId(); }
    // When the launch call was made (GetTickCount).
    DWORD LaunchTick() const { return launchTick_; }
    // After the launch returned: whether the thread's COM state and cursor are as before it.
    bool ComAsBefore() const { return comAsBefore_; }
    bool CursorAsBefore() const { return cursorAsBefore_; }

private:
    long Run();  // on the dialog thread
    DialogApi api_;
    LaunchSpec spec_;
    ZRV_LAUNCH_INPUTS inputs_{};
    HANDLE hostReady_ = nullptr;
    volatile HWND host_ = nullptr;
    volatile DWORD launchTick_ = 0;
    volatile bool comAsBefore_ = false;
    volatile bool cursorAsBefore_ = false;
    std::unique_ptr<DialogThread> thread_;
};

// A library folder with one simulator and both culture libraries, the settings file beside the
// library, and the simulated camera set up by a scenario.
class CaptureHost {
public:
    // `culture`: a culture library's file name, or empty for the library's built-in texts.
    CaptureHost(const Sdk& sdk, const std::string& scenario = "",
                const wchar_t* culture = L"ZrvPelorinRes_en.dll", bool showAfButton = false);
    ~CaptureHost();

    const DialogApi& Api() const { return api_; }
    const ZrvApi& Library() const { return folder_.Api(); }
    SimCamera& Sim() { return *sim_; }
    TraceCapture& Trace() { return trace_; }
    std::string IniText() const;
    void WriteIni(const std::string& text) const;
    const std::wstring& Path() const { return folder_.Path(); }
    HMODULE Module() const { return folder_.Module(); }

private:
    TraceCapture trace_;
    LibraryFolder folder_;
    DialogApi api_;
    std::unique_ptr<SimCamera> sim_;
};

// Waits until `done` holds, up to the time; pumps nothing.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Pixels of a window as the screen shows them, rows top-down.
struct ScreenPixels {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
ScreenPixels GrabWindow(HWND window);
// Colours that differ from the image view's empty background, in a view's inner part: a sign
// that a picture is shown.
int PictureColours(HWND view);

// A control's rectangle in its parent's client coordinates.
RECT ControlRect(HWND dialog, int id);
// The height and face of the font a window uses, and the height a font of a size in tenths of
// a point has on this screen.
struct FontInfo {
    int height = 0;
    std::wstring face;
};
FontInfo WindowFont(HWND window);
int FontHeightOfTenths(int tenths);
// Posts a key press and release to a window, through its thread's queue (they are handled
// later, once that thread gets to them).
void PressKey(HWND window, UINT vk);
// Waits until the window's thread has taken from its queue every message posted to it before
// the call, and what those messages posted in turn; false when it did not within the time (for
// example because the thread's message loop ended).
bool WaitForPostedMessages(HWND window, DWORD timeoutMs = 10000);
// Saves a PNG of the window under <bin>\artifacts; returns the path.
std::wstring SavePng(HWND window, const std::wstring& name);

}  // namespace zrvtest
