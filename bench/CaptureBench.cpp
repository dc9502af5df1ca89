// One capture through ZrvPelorin.dll as a host makes it, on the simulated camera of one SDK at
// zero delay with a 5184 × 3456 still: the time from the Capture press to the output callback,
// from the still's arrival at the dialog to the output callback, and from the Accept press to
// the accepted callback, split by the library's trace lines into download, decode, face
// finding, normalising, quality, encoding and delivery, and the peak committed memory the
// capture added. One line per figure: NAME value.
//   zrv_bench_capture.exe EDSDK|PRSDK|CDSDK [runs] [50MP] [reserve=MB] [rotated=K] [save=FILE] [lines]
// 50MP: an 8688 × 5792 still, the figures named <SDK>_50MP. reserve=MB: the host first reserves
// that much of its address space (as a host with pictures of its own has used it), and one line
// says whether the capture came through to the accepted callback: <SDK>_50MP_reserved_<MB>MB
// accepted=1 or 0. rotated=K: a camera hung turned (1 clockwise, 2 counterclockwise, 3 upside
// down) and the orientation setting that says so, the figures named <SDK>[_50MP]_rotated. save=FILE: the first output picture's JPEG is written there.
// lines: the trace lines from the still's arrival to the output callback of the last run, each with
// its time from the arrival. trace_line_ms: what one trace line costs while this bench listens (it
// is the debug monitor: each line waits for it), measured before the launch.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DebugMonitor.h"
#include "ZrvPelorin.h"

namespace {

// Milliseconds on the performance counter. The frequency is read once, at the first call. The
// factor 1000.0 makes the whole sum a double: 25000 ticks at 10000000 a second give 2.5 ms. Trace
// lines, callbacks and button presses are all stamped with this clock, so their times can be
// subtracted from each other.
double Now() {
    static LARGE_INTEGER f = [] {
        LARGE_INTEGER x;
        QueryPerformanceFrequency(&x);
        return x;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return 1000.0 * c.QuadPart / f.QuadPart;
}

// The library's trace lines with the moment each arrived.
class TimedTrace {
public:
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        lines_.clear();
    }
    // Each line that came at or after `from`, with its time from then.
    void Print(double from, double to) {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& l : lines_)
            if (l.first >= from && l.first <= to) std::printf("  %7.2f %s\n", l.first - from, l.second.c_str());
    }
    // When the first line starting with `text` arrived; -1 when none did.
    double When(const char* text) {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& l : lines_)
            if (l.second.rfind(text, 0) == 0) return l.first;
        return -1;
    }

private:
    void Seen(const char* text) {
        const double t = Now();
        std::lock_guard<std::mutex> g(lock_);
        lines_.emplace_back(t, text);
    }
    std::mutex lock_;
    std::vector<std::pair<double, std::string>> lines_;
    DebugMonitor monitor_{[this](const char* text) { Seen(text); }};
};

std::atomic<double> g_captured{0}, g_output{0}, g_accepted{0};
std::string g_saveOutput;

void __stdcall Captured(const unsigned char*, int, int, int, int, int, int, int, int, int, int, int) {
    g_captured = Now();
}
void __stdcall Output(const unsigned char* jpeg, int length, int, int, int, int, int, int, int, int, int, int, int,
                      int, int, int, int, int, int, int, int, int, int, int, int, int, float, float, float, float,
                      float, float, int) {
    if (g_output != 0) return;
    if (!g_saveOutput.empty()) {
        if (FILE* f = std::fopen(g_saveOutput.c_str(), "wb")) {
            std::fwrite(jpeg, 1, static_cast<size_t>(length), f);
            std::fclose(f);
        }
        g_saveOutput.clear();
    }
    g_output = Now();
}
void __stdcall Accepted(const unsigned char*, int, int, int, int, int, int, int, int, int, int, int, int, int, int,
                        int, int, int, int, int, int, int, int, int, int, int, float, float, float, float, float,
                        float, int) {
    g_accepted = Now();
}

// The commit charge of the whole process in bytes, so the simulated camera loaded into it counts
// as well.
SIZE_T Committed() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c.PagefileUsage;
}

// #32770 is the system's window class for dialogs. FALSE ends the enumeration at the first visible
// one; without a match `found` stays as it was and the caller tries again.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// False after `ms` milliseconds without a time. The unsigned subtraction also holds when the tick
// count wraps: from 0xFFFFFFF0 to 0x10 it gives 32. The polling step does not enter the figures,
// as the callback itself takes the time.
bool WaitFor(const std::atomic<double>& t, DWORD ms) {
    const DWORD start = GetTickCount();
    while (t == 0) {
        if (GetTickCount() - start > ms) return false;
        Sleep(1);
    }
    return true;
}

std::wstring BinFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L'\\'));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sdk = argc > 1 ? argv[1] : "EDSDK";
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    bool large = false;
    int reserveMb = 0;
    int rotated = 0;
    bool printLines = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "50MP") large = true;
        else if (a.rfind("rotated=", 0) == 0) rotated = atoi(a.c_str() + 8);
        else if (a.rfind("reserve=", 0) == 0) reserveMb = atoi(a.c_str() + 8);
        else if (a.rfind("save=", 0) == 0) g_saveOutput = a.substr(5);
        else if (a == "lines") printLines = true;
    }
    const std::string name = sdk + (large ? "_50MP" : "") + (rotated ? "_rotated" : "");
    // The host's own use of its address space, made before the library is loaded: the largest
    // free blocks first (Wine's 2 GB has no 1.2 GB hole in one piece), as a host's many
    // pictures and heaps take them.
    int reserved = 0;
    for (SIZE_T block = 256u << 20; reserved < reserveMb && block >= (1u << 20);) {
        const SIZE_T want = std::min<SIZE_T>(block, static_cast<SIZE_T>(reserveMb - reserved) << 20);
        if (VirtualAlloc(nullptr, want, MEM_RESERVE, PAGE_NOACCESS)) reserved += static_cast<int>(want >> 20);
        else block /= 2;
    }
    if (reserved < reserveMb) {
        std::printf("could reserve only %d of %d MB\n", reserved, reserveMb);
        return 1;
    }
    if (reserveMb > 0) {
        SIZE_T freeTotal = 0, largest = 0;
        MEMORY_BASIC_INFORMATION m;
        for (const char* p = nullptr; VirtualQuery(p, &m, sizeof m) == sizeof m; p = static_cast<const char*>(m.BaseAddress) + m.RegionSize) {
            if (m.State == MEM_FREE) {
                freeTotal += m.RegionSize;
                largest = std::max(largest, m.RegionSize);
            }
            if (static_cast<const char*>(m.BaseAddress) + m.RegionSize < p) break;
        }
        std::printf("%s_reserved_%dMB free_before_launch_mb=%.0f largest_free_block_mb=%.0f\n", name.c_str(), reserveMb,
                    freeTotal / 1048576.0, largest / 1048576.0);
    }
    const unsigned long version = sdk == "CDSDK" ? ZRV_SDK_CDSDK : sdk == "PRSDK" ? ZRV_SDK_PRSDK : ZRV_SDK_EDSDK;
    const std::wstring bin = BinFolder();

    std::map<std::string, std::vector<double>> figures;
    TimedTrace trace;
    {
        const int n = 200;
        const double t0 = Now();
        for (int i = 0; i < n; ++i) OutputDebugStringA("zrv_bench_capture: timing the debug monitor");
        figures["trace_line_ms"].push_back((Now() - t0) / n);
    }
    HMODULE library = LoadLibraryW((bin + L"\\ZrvPelorin.dll").c_str());
    if (!library) {
        std::printf("no ZrvPelorin.dll beside the bench\n");
        return 1;
    }
    auto init = reinterpret_cast<PFN_ZrvInitCameraSDK>(GetProcAddress(library, "ZrvInitCameraSDK"));
    auto launch = reinterpret_cast<PFN_ZrvLaunchPelorinDialog>(GetProcAddress(library, "ZrvLaunchPelorinDialog"));
    auto click = reinterpret_cast<PFN_ZrvClickPelorinButton>(GetProcAddress(library, "ZrvClickPelorinButton"));
    if (!init || !launch || !click) return 1;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    ZRV_SDK_INIT record{};
    record.SDKVER = version;
    record.JpegQuality = 90;
    wcsncpy(record.INIPath, temp, 259);
    // The orientation is one of the settings file's values; every run writes it, so an earlier
    // run's turn does not carry over.
    WritePrivateProfileStringW(L"Capture Module Generic Settings", L"CameraRotated", std::to_wstring(rotated).c_str(),
                               (std::wstring(temp) + L"ZrvPelorin.ini").c_str());
    init(&record);

    // The simulated camera's still at 18 Mpx, whatever the SDK's own default.
    HMODULE sim = LoadLibraryW((bin + L"\\" + std::wstring(sdk.begin(), sdk.end()) + L".dll").c_str());
    using LoadScenario = int(__stdcall*)(const char*);
    const std::string size = large ? "Width = 8688\nHeight = 5792\n" : "Width = 5184\nHeight = 3456\n";
    if (auto load = reinterpret_cast<LoadScenario>(GetProcAddress(sim, "ZrvSim_LoadScenario")))
        load(("[Camera]\nMounting = " + std::to_string(rotated) + "\n[Still]\n" + size +
              (sdk == "CDSDK" ? "Quality = 25\n" : ""))
                 .c_str());

    for (int run = 0; run < runs; ++run) {
        g_captured = g_output = g_accepted = 0;
        std::thread dialog([&] {
            launch(nullptr, 0, 0, 900, 600, WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, 0, 1, Captured, Output, Accepted);
        });
        HWND window = nullptr;
        for (int i = 0; i < 400 && !window; ++i) {
            Sleep(25);
            EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&window));
        }
        Sleep(2000);  // live video running

        std::atomic<bool> sampling{true};
        std::atomic<SIZE_T> peak{0};
        const SIZE_T base = Committed();
        std::thread sampler([&] {
            while (sampling) {
                const SIZE_T c = Committed();
                if (c > peak) peak = c;
                Sleep(2);
            }
        });
        trace.Clear();
        const double pressed = Now();
        click(ZRV_BUTTON_CAPTURE);
        // A capture the camera could not make says so on the message line at once.
        bool gotOutput = false;
        wchar_t message[256] = {};
        for (const DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(5)) {
            if ((gotOutput = g_output != 0)) break;
            GetDlgItemTextW(window, 2053, message, 256);
            if (wcsncmp(message, L"Camera Error", 12) == 0) break;
        }
        Sleep(300);
        sampling = false;
        sampler.join();
        if (!gotOutput) {
            click(ZRV_BUTTON_CANCEL);
            dialog.join();
            if (reserveMb > 0) {
                std::printf("%s_reserved_%dMB accepted=0\n", name.c_str(), reserveMb);
                std::printf("%s_reserved_%dMB message=\"%ls\" after_ms=%.0f\n", name.c_str(), reserveMb, message,
                            Now() - pressed);
                return 0;
            }
            std::printf("no output for %s\n", name.c_str());
            return 1;
        }
        auto at = [&](const char* line) { return trace.When(line); };
        const double still = sdk == "CDSDK" ? at("m_pCamera->Capture... returned") : at(">> CCaptureDlg::OnStillArrived");
        const double decoded = sdk == "CDSDK" ? still : at("<< CCaptureDlg::OnStillArrived");
        figures["download_ms"].push_back(still - pressed);
        figures["decode_ms"].push_back(decoded - still);
        figures["still_encode_and_delivery_ms"].push_back(at("Start to find a face") - at("Out of loop: Got Message WM_USER+2"));
        figures["face_finding_ms"].push_back(at("Found face ...") - at("Start to find a face"));
        figures["normalising_ms"].push_back(at("Got normalized image ...") - at("Start to get normalized image"));
        figures["quality_ms"].push_back(at("Trigger call-back") - at("Start to check quality"));
        figures["output_encoding_ms"].push_back(at(">> DeliverOutputImage ") - at("Trigger call-back"));
        figures["output_delivery_ms"].push_back(g_output - at(">> DeliverOutputImage "));
        figures["press_to_output_callback_ms"].push_back(g_output - pressed);
        // CDSDK brings the still inside the capture call (no message): it has come when the call
        // returns.
        figures["still_to_output_callback_ms"].push_back(g_output - still);
        figures["peak_added_committed_mb"].push_back((peak > base ? peak - base : 0) / 1048576.0);
        if (printLines && run == runs - 1) trace.Print(still, g_output);

        Sleep(200);
        const double accept = Now();
        click(ZRV_BUTTON_ACCEPT);
        const bool accepted = WaitFor(g_accepted, 30000);
        if (reserveMb > 0) {
            if (!accepted) click(ZRV_BUTTON_CANCEL);
            dialog.join();
            std::printf("%s_reserved_%dMB accepted=%d\n", name.c_str(), reserveMb, accepted ? 1 : 0);
            std::printf("%s_reserved_%dMB peak_added_committed_mb=%.1f\n", name.c_str(), reserveMb,
                        (peak > base ? peak - base : 0) / 1048576.0);
            return 0;
        }
        figures["accept_encoding_ms"].push_back(at(">> DeliverAcceptedResult ") - accept);
        figures["accept_to_accepted_callback_ms"].push_back(g_accepted - accept);
        dialog.join();
    }
    for (auto& f : figures) {
        std::sort(f.second.begin(), f.second.end());
        std::printf("%s %s median=%.1f\n", name.c_str(), f.first.c_str(), f.second[f.second.size() / 2]);
    }
    return 0;
}
