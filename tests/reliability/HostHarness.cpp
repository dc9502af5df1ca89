#include "HostHarness.h"

#include <objbase.h>

#include <cstring>
#include <stdexcept>

#include "ImageObject.h"
#include "capture/CaptureMessages.h"

namespace zrvtest {

const char kQuickCamera[] = "[LiveView]\nRate = 50\n[Still]\nWidth = 1600\nHeight = 1200\n";

namespace {

constexpr UINT kHostDestroy = WM_APP + 100;
constexpr UINT kHostResume = WM_APP + 101;
constexpr UINT kHostRun = WM_APP + 102;

struct HostWork {
    std::function<void()> work;
    std::atomic<bool> done{false};
};

CRITICAL_SECTION* RecorderLock() {
    static CRITICAL_SECTION lock;
    static bool made = (InitializeCriticalSection(&lock), true);
    (void)made;
    return &lock;
}

unsigned Checksum(const unsigned char* p, int n) {
    unsigned sum = 2166136261u;
    for (int i = 0; i < n; ++i) sum = (sum ^ p[i]) * 16777619u;
    return sum;
}

// Runs a callback's body with the buffer checked on entry and once more on return: the
// library must keep it unchanged for as long as the callback runs.
void Observe(const char* what, const unsigned char* p, int n, const std::function<void()>& action,
             const std::function<void()>& keep = {}) {
    Deliveries& d = Recorded();
    ++d.running;
    if (!p || n <= 0) {
        d.Lock();
        d.problems.push_back(std::string(what) + ": no picture");
        d.Unlock();
        --d.running;
        return;
    }
    const unsigned before = Checksum(p, n);
    if (action) action();
    if (DWORD ms = d.delayMs) Sleep(ms);
    if (Checksum(p, n) != before) {
        d.Lock();
        d.problems.push_back(std::string(what) + ": buffer changed while the callback ran");
        d.Unlock();
    }
    if (keep) keep();
    d.lastReturn = GetTickCount();
    --d.running;
}

void ZRVCALLBACK OnCaptured(const unsigned char* jpeg, int length, int, int, int, int, int, int, int, int, int,
                            int) {
    Deliveries& d = Recorded();
    ++d.captured;
    Observe("captured still", jpeg, length, d.onCaptured);
}

void ZRVCALLBACK OnAccepted(ZRV_ACCEPTED_RESULT r) {
    Deliveries& d = Recorded();
    Observe("accepted result", r.pJpeg, r.cbJpeg, d.onAccepted, [&] {
        Deliveries::Accepted a;
        a.dwSize = static_cast<int>(r.dwSize);
        a.jpeg.assign(r.pJpeg, r.pJpeg + r.cbJpeg);
        if (r.pRaw && r.cbRaw > 0) a.raw.assign(r.pRaw, r.pRaw + r.cbRaw);
        a.eyes[0] = r.x1, a.eyes[1] = r.y1, a.eyes[2] = r.x2, a.eyes[3] = r.y2;
        d.Lock();
        d.acceptedResults.push_back(std::move(a));
        d.Unlock();
        ++d.accepted;
    });
}

void ZRVCALLBACK OnLive(float, float, float) {
    Deliveries& d = Recorded();
    ++d.live;
    ++d.running;
    if (d.onLive) d.onLive();
    if (DWORD ms = d.delayMs) Sleep(ms);
    --d.running;
}

std::wstring TextOf(HWND w) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    if (!w || !SendMessageTimeoutW(w, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                                   &copied))
        return L"";
    return text;
}

int FilesIn(const std::wstring& dir) {
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do {
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return n;
}

bool IsCaptureDialog(HWND w) { return GetDlgItem(w, IDC_CAPTURE) != nullptr; }

}  // namespace

Deliveries& Recorded() {
    static Deliveries d;
    return d;
}

void Deliveries::Lock() { EnterCriticalSection(RecorderLock()); }
void Deliveries::Unlock() { LeaveCriticalSection(RecorderLock()); }

void Deliveries::Reset() {
    WaitIdle(30000);
    Lock();
    captured = accepted = live = 0;
    delayMs = 0;
    onCaptured = onAccepted = onLive = nullptr;
    acceptedResults.clear();
    problems.clear();
    Unlock();
}

std::vector<Deliveries::Accepted> Deliveries::TakeAccepted() {
    Lock();
    std::vector<Accepted> all = std::move(acceptedResults);
    acceptedResults.clear();
    Unlock();
    return all;
}

std::vector<std::string> Deliveries::Problems() {
    Lock();
    std::vector<std::string> all = problems;
    Unlock();
    return all;
}

bool Deliveries::WaitIdle(DWORD milliseconds) {
    return WaitFor([&] { return running == 0; }, milliseconds);
}

ZrvCapturedImageProc Deliveries::CapturedProc() { return OnCaptured; }
ZrvAcceptedResultProc Deliveries::AcceptedProc() { return OnAccepted; }
ZrvLiveQualityProc Deliveries::LiveProc() { return OnLive; }

Host::Host(const Sdk& which, const std::string& scenario) : sdk(which) {
    library.AddFromBin(sdk.library);
    library.Load();
    ZRV_SDK_INIT init{};
    init.SDKVER = sdk.version;
    init.JpegQuality = 90;
    wcsncpy(init.INIPath, library.Path().c_str(), 259);
    library.Api().InitCameraSDK(&init);
    sim = std::make_unique<SimCamera>(library.Path() + L"\\" + sdk.library);
    sim->LoadScenario(scenario);
    dialog.LaunchEx2 = reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx2>(library.Export("ZrvLaunchPelorinDialogEx2"));
    dialog.Destroy = reinterpret_cast<PFN_ZrvDestroyPelorinDialog>(library.Export("ZrvDestroyPelorinDialog"));
    dialog.Click = reinterpret_cast<PFN_ZrvClickPelorinButton>(library.Export("ZrvClickPelorinButton"));
    dialog.Resume = reinterpret_cast<PFN_ZrvResumePelorinDialogVideo>(library.Export("ZrvResumePelorinDialogVideo"));
}

Host::~Host() {
    Recorded().WaitIdle(30000);
    if (library.Module()) library.Api().ReleaseCameraSDK();
    sim.reset();
    library.Unload();
}

ZRV_LAUNCH_INPUTS FrontalInputs() {
    ZRV_LAUNCH_INPUTS in{};
    in.dwSize = sizeof in;
    in.x = 20, in.y = 20, in.nWidth = 900, in.nHeight = 680;
    in.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    in.bFrontalFace = 1;
    in.nOutputFormat = 0;
    in.bShowCancel = 1;
    in.pfnCaptured = Deliveries::CapturedProc();
    in.pfnAccepted = Deliveries::AcceptedProc();
    in.pfnLiveQuality = Deliveries::LiveProc();
    return in;
}

Launch::Launch(Host& host, const ZRV_LAUNCH_INPUTS& inputs, Com com, std::function<void()> afterReturn)
    : host_(host), inputs_(inputs), com_(com), afterReturn_(std::move(afterReturn)) {
    // Live frames are counted from this launch on (WaitLive).
    host_.sim->ClearCallLog();
    thread_ = std::make_unique<DialogThread>(
        [this] {
            Run();
            return static_cast<long>(result_);
        },
        capture::kMsgDestroy, IsCaptureDialog);
    // The dialog is the host thread's top-level window that holds the Capture button.
    WaitFor(
        [&] {
            if (returned_) return true;
            dialog_ = thread_->WaitForDialog(0);
            return dialog_ != nullptr;
        },
        20000);
}

Launch::~Launch() {
    if (!returned_) {
        DestroyOnHostThread();
        WaitReturned(20000);
    }
    thread_.reset();
}

LRESULT CALLBACK Launch::HostWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Launch*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && m == kHostDestroy) return self->host_.dialog.Destroy();
    if (self && m == kHostResume) return self->host_.dialog.Resume();
    if (self && m == kHostRun) {
        auto* run = reinterpret_cast<HostWork*>(lp);
        run->work();
        run->done = true;
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

void Launch::Run() {
    const bool mta = com_ == Com::MultiThreaded && SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZrvTestHostWindow";
        RegisterClassW(&wc);
        registered = true;
    }
    hostWindow_ = CreateWindowExW(0, L"ZrvTestHostWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(hostWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    result_ = host_.dialog.LaunchEx2(nullptr, &inputs_);
    if (afterReturn_) afterReturn_();
    if (mta) {
        // Still in the host's apartment: the launch must not have ended the host's COM.
        comAfter_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(comAfter_)) CoUninitialize();
        CoUninitialize();
    }
    DestroyWindow(hostWindow_);
    returned_ = true;
}

bool Launch::WaitReturned(DWORD milliseconds) {
    return WaitFor([&] { return returned_.load(); }, milliseconds);
}

void Launch::DestroyOnHostThread() { PostMessageW(hostWindow_, kHostDestroy, 0, 0); }
void Launch::ResumeOnHostThread() { PostMessageW(hostWindow_, kHostResume, 0, 0); }

bool Launch::OnHostThread(const std::function<void()>& work, DWORD milliseconds) {
    auto* run = new HostWork;
    run->work = work;
    if (!PostMessageW(hostWindow_, kHostRun, 0, reinterpret_cast<LPARAM>(run))) {
        delete run;
        return false;
    }
    if (!WaitFor([&] { return run->done.load(); }, milliseconds)) return false;  // the host thread keeps it
    delete run;
    return true;
}

bool Launch::Enabled(int id) const {
    HWND w = dialog_ ? GetDlgItem(dialog_, id) : nullptr;
    return w && IsWindowEnabled(w);
}

std::wstring Launch::Text(int id) const { return dialog_ ? TextOf(GetDlgItem(dialog_, id)) : L""; }

bool Launch::Responsive(DWORD milliseconds) const {
    DWORD_PTR r = 0;
    return dialog_ && SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_NORMAL, milliseconds, &r);
}

namespace {
struct ClickWork {
    PFN_ZrvClickPelorinButton click;
    int button;
    ZRVRESULT result;
};
DWORD WINAPI ClickThread(LPVOID p) {
    auto* w = static_cast<ClickWork*>(p);
    w->result = w->click(w->button);
    return 0;
}
}  // namespace

bool Launch::Click(int button, DWORD milliseconds, ZRVRESULT* result) {
    auto* work = new ClickWork{host_.dialog.Click, button, 0};
    HANDLE t = CreateThread(nullptr, 0, ClickThread, work, 0, nullptr);
    const bool done = WaitFor([&] { return WaitForSingleObject(t, 0) == WAIT_OBJECT_0; }, milliseconds);
    CloseHandle(t);
    if (!done) return false;  // the work record stays with the thread that still uses it
    if (result) *result = work->result;
    delete work;
    return true;
}

bool Launch::WaitLive(DWORD milliseconds) {
    const char* stream = host_.sdk.version == ZRV_SDK_EDSDK   ? "EdsDownloadEvfImage"
                         : host_.sdk.version == ZRV_SDK_PRSDK ? "PR_RC_StartViewFinder"
                                                             : "CDStartViewfinder";
    const unsigned wanted = host_.sdk.version == ZRV_SDK_EDSDK ? 6 : 1;
    const bool live = WaitFor(
        [&] { return Enabled(IDC_CAPTURE) && host_.sim->CallCount(stream) >= wanted; }, milliseconds);
    if (live && host_.sdk.version != ZRV_SDK_EDSDK) WaitFor([] { return false; }, 300);  // a few pushed frames
    return live;
}

std::string CallsOfNote(const std::string& log) {
    static const char* const kFrameCalls[] = {"EdsDownloadEvfImage", "EdsCreateMemoryStream", "EdsCreateEvfImageRef",
                                              "EdsRelease(", "EdsGetPointer", "EdsGetLength"};
    std::vector<std::string> kept;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        bool frame = false;
        for (const char* f : kFrameCalls) frame = frame || line.rfind(f, 0) == 0;
        if (!frame) kept.push_back(line);
        at = end + 1;
    }
    std::string out;
    for (size_t i = kept.size() > 60 ? kept.size() - 60 : 0; i < kept.size(); ++i) out += kept[i] + "\n";
    return out;
}

bool WaitFor(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start >= milliseconds) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

int TemporaryFileCount() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring t(temp);
    while (!t.empty() && (t.back() == L'\\' || t.back() == L'/')) t.pop_back();
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    return FilesIn(t) + FilesIn(cwd);
}

bool DecodesAsPicture(const std::vector<unsigned char>& jpeg, int* width, int* height) {
    try {
        zrv::imaging::CImageObject image;
        image.ReadMemory(jpeg.data(), jpeg.size());
        if (width) *width = image.Width();
        if (height) *height = image.Height();
        return image.Width() > 0 && image.Height() > 0;
    } catch (...) {
        return false;
    }
}

}  // namespace zrvtest
