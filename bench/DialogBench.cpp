// Figures of the open capture dialog under Wine (scripts/bench.sh dialog), one SDK per run:
//   dialog_<SDK> shown_fps=F paints_fps=F sim_fps=F cpu_per_frame_ms=T cpu_core_percent=P first_frame_ms=T
// With a second argument "video-only" the live face finding and measures are off, which
// separates the cost of showing the frames from the cost of searching them. With "rotated" (second
// or third argument) the camera hangs turned clockwise and the orientation setting says so: every
// frame is turned upright before it is searched and shown (rows dialog_<SDK>_rotated...).
// The host loads ZrvPelorin.dll from the bin folder as a customer's application does and opens
// the dialog on its own thread; the simulated camera streams 960 x 640 at 30 frames a second;
// live face finding and the live measures are on (the defaults). A frame counts as shown when
// the live view paints after it arrived. CPU time is the whole process's, the simulator's
// rendering and coding of the frames included.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ZrvPelorin.h"
#include "ZrvSim.h"

namespace {

constexpr UINT kFrameArrived = WM_APP + 0x51;  // the image view's own notice of a new frame
constexpr int kLiveView = 2006;
constexpr DWORD kWarmUpMs = 2000;
constexpr DWORD kMeasureMs = 10000;

HWND g_liveView = nullptr;
volatile LONG g_framesArrived = 0;
volatile LONG g_framesShown = 0;
volatile LONG g_paints = 0;  // of the live view, for a new frame or not
bool g_pending = false;
volatile DWORD g_firstShownTick = 0;

bool IsLiveView(HWND hwnd) {
    if (g_liveView) return hwnd == g_liveView;
    wchar_t cls[32] = {};
    if (!hwnd || !GetClassNameW(hwnd, cls, 32) || wcscmp(cls, L"ZrvImageView") != 0 ||
        GetDlgCtrlID(hwnd) != kLiveView)
        return false;
    g_liveView = hwnd;
    return true;
}

// The launching thread's messages, as it takes them.
LRESULT CALLBACK WatchMessages(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && IsLiveView(msg->hwnd)) {
        if (msg->message == kFrameArrived) {
            InterlockedIncrement(&g_framesArrived);
            g_pending = true;
        } else if (msg->message == WM_PAINT) {
            InterlockedIncrement(&g_paints);
        }
        if (msg->message == WM_PAINT && g_pending) {
            g_pending = false;
            InterlockedIncrement(&g_framesShown);
            if (!g_firstShownTick) g_firstShownTick = GetTickCount();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

double CpuMs() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

struct Measure {
    PFN_ZrvClickPelorinButton click;
    HMODULE sim;
    bool edsdk;
    double shownFps = 0, paintsFps = 0, simFps = 0, cpuPerFrameMs = 0, cpuPercent = 0;
};

unsigned SimFrames(const Measure& m) {
    auto count = reinterpret_cast<ZrvSim_GetCallCount_t>(GetProcAddress(m.sim, "ZrvSim_GetCallCount"));
    return m.edsdk && count ? count("EdsDownloadEvfImage") : 0;
}

// Beside the dialog: waits, measures, and ends the dialog with Cancel.
DWORD WINAPI MeasureThread(LPVOID p) {
    auto* m = static_cast<Measure*>(p);
    Sleep(kWarmUpMs);
    const LONG shown0 = g_framesShown;
    const LONG paints0 = g_paints;
    const unsigned sim0 = SimFrames(*m);
    const double cpu0 = CpuMs();
    const DWORD t0 = GetTickCount();
    Sleep(kMeasureMs);
    const double wallMs = GetTickCount() - t0;
    const double cpu = CpuMs() - cpu0;
    const LONG shown = g_framesShown - shown0;
    m->shownFps = shown * 1000.0 / wallMs;
    m->paintsFps = (g_paints - paints0) * 1000.0 / wallMs;
    m->simFps = m->edsdk ? (SimFrames(*m) - sim0) * 1000.0 / wallMs : 30.0;
    m->cpuPerFrameMs = shown ? cpu / shown : 0;
    m->cpuPercent = cpu * 100.0 / wallMs;
    m->click(ZRV_BUTTON_CANCEL);
    return 0;
}

std::wstring BinFolder() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.find_last_of(L'\\'));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring sdkName = argc > 1 ? argv[1] : L"PRSDK";
    bool videoOnly = false, rotated = false;
    for (int i = 2; i < argc; ++i) {
        videoOnly = videoOnly || std::wstring(argv[i]) == L"video-only";
        rotated = rotated || std::wstring(argv[i]) == L"rotated";
    }
    unsigned long version = ZRV_SDK_PRSDK;
    if (sdkName == L"CDSDK") version = ZRV_SDK_CDSDK;
    if (sdkName == L"EDSDK") version = ZRV_SDK_EDSDK;

    // A folder of its own for the settings file and the scenario.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"zrv_bench_dialog";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring ini = folder + L"\\ZrvPelorin.ini";
    DeleteFileW(ini.c_str());
    if (videoOnly) {
        WritePrivateProfileStringW(L"Capture Module Generic Settings", L"FindFacesInVideo", L"0", ini.c_str());
        WritePrivateProfileStringW(L"Capture Module Generic Settings", L"CheckQuality", L"0", ini.c_str());
    }
    if (rotated) WritePrivateProfileStringW(L"Capture Module Generic Settings", L"CameraRotated", L"1", ini.c_str());
    const std::wstring scenario = folder + L"\\scenario.ini";
    const std::string text = std::string(rotated ? "[Camera]\r\nMounting = 1\r\n" : "") +
                             "[LiveView]\r\nWidth = 960\r\nHeight = 640\r\nRate = 30\r\nNotReadyFrames = 0\r\n";
    HANDLE file = CreateFileW(scenario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    SetEnvironmentVariableW(L"ZRV_SIM_SCENARIO", scenario.c_str());

    HMODULE library = LoadLibraryW((BinFolder() + L"\\ZrvPelorin.dll").c_str());
    if (!library) {
        fprintf(stderr, "cannot load ZrvPelorin.dll\n");
        return 1;
    }
    auto init = reinterpret_cast<PFN_ZrvInitCameraSDK>(GetProcAddress(library, "ZrvInitCameraSDK"));
    auto initCamera = reinterpret_cast<PFN_ZrvInitBCamera>(GetProcAddress(library, "ZrvInitBCamera"));
    auto launch = reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx2>(GetProcAddress(library, "ZrvLaunchPelorinDialogEx2"));
    auto release = reinterpret_cast<PFN_ZrvReleaseCameraSDK>(GetProcAddress(library, "ZrvReleaseCameraSDK"));
    Measure m{reinterpret_cast<PFN_ZrvClickPelorinButton>(GetProcAddress(library, "ZrvClickPelorinButton")),
              nullptr, version == ZRV_SDK_EDSDK};
    ZRV_SDK_INIT record{};
    record.SDKVER = version;
    record.JpegQuality = 90;
    wcsncpy(record.INIPath, folder.c_str(), 259);
    init(&record);
    initCamera();
    m.sim = GetModuleHandleW((sdkName + L".dll").c_str());
    if (!m.sim) {
        fprintf(stderr, "the library did not load %ls.dll\n", sdkName.c_str());
        return 1;
    }

    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, WatchMessages, nullptr, GetCurrentThreadId());
    HANDLE measure = CreateThread(nullptr, 0, MeasureThread, &m, 0, nullptr);
    ZRV_LAUNCH_INPUTS inputs{};
    inputs.dwSize = sizeof inputs;
    inputs.x = 20, inputs.y = 20, inputs.nWidth = 1024, inputs.nHeight = 768;
    inputs.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    inputs.bFrontalFace = 1;
    inputs.bShowCancel = 1;
    const DWORD launched = GetTickCount();
    const ZRVRESULT result = launch(nullptr, &inputs);
    WaitForSingleObject(measure, INFINITE);
    CloseHandle(measure);
    UnhookWindowsHookEx(hook);
    release();
    if (result != ZRVOK) {
        fprintf(stderr, "the launch answered 0x%08lX\n", static_cast<unsigned long>(result));
        return 1;
    }
    printf("dialog_%ls%ls shown_fps=%.1f paints_fps=%.1f sim_fps=%.1f cpu_per_frame_ms=%.2f cpu_core_percent=%.1f first_frame_ms=%lu\n",
           sdkName.c_str(), (std::wstring(rotated ? L"_rotated" : L"") + (videoOnly ? L"_video_only" : L"")).c_str(), m.shownFps, m.paintsFps, m.simFps, m.cpuPerFrameMs, m.cpuPercent,
           g_firstShownTick ? static_cast<unsigned long>(g_firstShownTick - launched) : 0ul);
    return 0;
}
