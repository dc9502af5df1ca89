// One capture through ZrvPelorin.dll as a host makes it, on the simulated camera of one SDK at
// zero delay with a 5184 × 3456 still: the time from the Capture press to the output callback
// and from the Accept press to the accepted callback, split by the library's trace lines into
// download, decode, face finding, normalising, quality, encoding and delivery, and the peak
// committed memory the capture added. One line per figure: NAME value.
//   zrv_bench_capture.exe EDSDK|PRSDK|CDSDK [runs]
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

// The library's trace lines with the moment each arrived (the debug-monitor protocol).
class TimedTrace {
public:
    // The named objects have to exist before the thread waits on them and before the library
    // writes its first line, which is why main builds the trace ahead of LoadLibraryW. Both events
    // reset themselves, so one SetEvent lets one wait through.
    TimedTrace() {
        mutex_ = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
        ready_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        data_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 4096));
        thread_ = std::thread([this] { Run(); });
    }
    // Run sits in an endless wait, so stop_ is set first and the event then wakes it to see the
    // flag. The join keeps the thread from outliving the members it uses.
    ~TimedTrace() {
        stop_ = true;
        SetEvent(data_);
        thread_.join();
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        lines_.clear();
    }
    // When the first line starting with `text` arrived; -1 when none did.
    double When(const char* text) {
        std::lock_guard<std::mutex> g(lock_);
        // Lines are stored in order of arrival, so the first match is the earliest. rfind from
        // position 0 makes this a test of the line's beginning, not a search within it.
        for (const auto& l : lines_)
            if (l.second.rfind(text, 0) == 0) return l.first;
        return -1;
    }

private:
    // The first SetEvent declares the buffer free; from then on a writer fills it and sets data_,
    // and this loop copies the text and frees it again.
    void Run() {
        SetEvent(ready_);
        while (WaitForSingleObject(data_, INFINITE) == WAIT_OBJECT_0 && !stop_) {
            // Taken before the copy and the lock, so that neither delays the moment recorded.
            const double t = Now();
            // The buffer starts with the writer's process id in 4 bytes and the text follows. The
            // bound 4092 is 4096 - 4, so text without a terminator is not read past the view.
            std::string text(view_ + 4, strnlen(view_ + 4, 4092));
            {
                std::lock_guard<std::mutex> g(lock_);
                lines_.emplace_back(t, text);
            }
            // The buffer is released after the copy; earlier, the next writer could overwrite the
            // text being read.
            SetEvent(ready_);
        }
    }
    HANDLE mutex_, mapping_, ready_, data_;
    const char* view_;
    std::atomic<bool> stop_{false};
    // Started in the constructor's body, when lock_ and lines_ declared below are already
    // constructed.
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::pair<double, std::string>> lines_;
};

// Zero means "not yet". The callbacks write these and main polls them from its own thread, hence
// the atomics.
std::atomic<double> g_captured{0}, g_output{0}, g_accepted{0};

void __stdcall Captured(const unsigned char*, int, int, int, int, int, int, int, int, int, int, int) {
    g_captured = Now();
}
void __stdcall Output(const unsigned char*, int, int, int, int, int, int, int, int, int, int, int, int, int, int,
                      int, int, int, int, int, int, int, int, int, int, int, float, float, float, float, float, float,
                      int) {
    // Keeps the first output after the reset; a later one leaves the time alone.
    if (g_output == 0) g_output = Now();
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
    // At least one run, because the median below needs an element; "0" or a word gives 1.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const unsigned long version = sdk == "CDSDK" ? ZRV_SDK_CDSDK : sdk == "PRSDK" ? ZRV_SDK_PRSDK : ZRV_SDK_EDSDK;
    const std::wstring bin = BinFolder();

    TimedTrace trace;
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
    init(&record);

    // The simulated camera's still at 18 Mpx, whatever the SDK's own default.
    HMODULE sim = LoadLibraryW((bin + L"\\" + std::wstring(sdk.begin(), sdk.end()) + L".dll").c_str());
    using LoadScenario = int(__stdcall*)(const char*);
    if (auto load = reinterpret_cast<LoadScenario>(GetProcAddress(sim, "ZrvSim_LoadScenario")))
        load(sdk == "CDSDK" ? "[Still]\nWidth = 5184\nHeight = 3456\nQuality = 25\n"
                            : "[Still]\nWidth = 5184\nHeight = 3456\n");

    // The map orders by name, so the figures print alphabetically and not in the order they were
    // measured.
    std::map<std::string, std::vector<double>> figures;
    for (int run = 0; run < runs; ++run) {
        g_captured = g_output = g_accepted = 0;
        // The launch has its own thread so that this one can look for the window, press the
        // buttons and wait for the callbacks meanwhile.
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
        // Read with the live video already running, so that the difference to the peak leaves out
        // what the open dialog holds.
        const SIZE_T base = Committed();
        std::thread sampler([&] {
            while (sampling) {
                const SIZE_T c = Committed();
                if (c > peak) peak = c;
                Sleep(2);
            }
        });
        // Cleared right before the press, since When returns the first match and would otherwise
        // find lines of the run before.
        trace.Clear();
        const double pressed = Now();
        click(ZRV_BUTTON_CAPTURE);
        const bool gotOutput = WaitFor(g_output, 60000);
        Sleep(300);
        sampling = false;
        sampler.join();
        // The sampler is already joined here; Cancel ends the dialog so that its thread can be
        // joined too, as destroying a joinable std::thread terminates the program.
        if (!gotOutput) {
            std::printf("no output for %s\n", sdk.c_str());
            click(ZRV_BUTTON_CANCEL);
            dialog.join();
            return 1;
        }
        auto at = [&](const char* line) { return trace.When(line); };
        const double still = sdk == "CDSDK" ? at("m_pCamera->Capture... returned") : at(">> CCaptureDlg::OnStillArrived");
        // For CDSDK both moments are the same trace line, so its decode_ms is 0 and the decoding
        // is not split off.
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
        // SIZE_T is unsigned, so a peak below the base is turned into 0 instead of a huge number.
        // 157286400 bytes more give 150.0.
        figures["peak_added_committed_mb"].push_back((peak > base ? peak - base : 0) / 1048576.0);

        Sleep(200);
        const double accept = Now();
        click(ZRV_BUTTON_ACCEPT);
        WaitFor(g_accepted, 30000);
        figures["accept_encoding_ms"].push_back(at(">> DeliverAcceptedResult ") - accept);
        figures["accept_to_accepted_callback_ms"].push_back(g_accepted - accept);
        dialog.join();
    }
    for (auto& f : figures) {
        // Sorted, then element size / 2: the middle one of 3 runs, the upper of the two middle
        // ones of 4.
        std::sort(f.second.begin(), f.second.end());
        std::printf("%s %s median=%.1f\n", sdk.c_str(), f.first.c_str(), f.second[f.second.size() / 2]);
    }
    return 0;
}
