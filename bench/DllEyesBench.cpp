// The eyes a host gets from ZrvPelorin.dll for each picture of DIR/eyes.csv, as a host gets them
// (scripts/bench.sh dll-eyes DIR), with the same summary lines as zrv_evaluate eyes:
//   zrv_bench_dll_eyes.exe DIR
// Each picture's file bytes go to ZrvLaunchPelorinDialogEx2 in host-image mode, frontal, output
// format 100 (the still's own size: the accepted result's eyes are then the eyes found on the
// host's picture, in its pixels; every other format reports where it put the eyes in the output).
// Once the dialog has worked on the picture, Accept is pressed when it is enabled (Cancel when no
// face was found) and the accepted result's eyes are taken; one dialog per picture, as a host
// opens one per sitting. ZRV_BENCH_DUMP=FILE writes one line per picture there, in zrv_evaluate's
// form (ZRV_BENCH_VERBOSE=1: to standard error). ZRV_BENCH_HALF=odd|even keeps one half;
// ZRV_BENCH_STILL_SIDE=N hands each JPEG picture enlarged to a still whose longer side is N, as
// JPEG at 92 (the eyes taken back to the picture's pixels), as zrv_evaluate does with the same
// setting.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "DebugMonitor.h"
#include "ZrvPelorin.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"
#include "native/EyeFigures.h"
#include "native/MarkedEyes.h"

namespace {

constexpr int kAcceptButton = 2008;

// The end of the dialog's work on a host's picture, as a debug monitor sees the library's trace.
class PictureWorkedOn {
public:
    PictureWorkedOn() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void Reset() { ResetEvent(done_); }
    bool Wait(DWORD ms) { return WaitForSingleObject(done_, ms) == WAIT_OBJECT_0; }

private:
    HANDLE done_;
    DebugMonitor monitor_{[this](const char* text) {
        if (std::strncmp(text, "<< CCaptureDlg::OnSuppliedPicture", 33) == 0) SetEvent(done_);
    }};
};

HANDLE g_accepted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
int g_eyes[4];

void __stdcall Accepted(ZRV_ACCEPTED_RESULT r) {
    g_eyes[0] = r.x1, g_eyes[1] = r.y1, g_eyes[2] = r.x2, g_eyes[3] = r.y2;
    SetEvent(g_accepted);
}

std::wstring BinFolder() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.find_last_of(L'\\'));
}

bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return !out.empty();
}

BOOL CALLBACK TakeDialog(HWND w, LPARAM p) {
    if (!GetDlgItem(w, kAcceptButton)) return TRUE;
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
}

// The dialog window of the launching thread, once it has one.
HWND DialogOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, TakeDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// ZRV_BENCH_STILL_SIDE=N: the picture enlarged into a camera still of longer side N (a picture
// already that large as it is), JPEG at 92, made by the library's pixel code as zrv_evaluate makes
// it; `by` the enlargement. Still x shows picture (x + 0.5) / by - 0.5.
std::vector<unsigned char> EnlargedStill(const std::vector<unsigned char>& bytes, int side, double& by) {
    using namespace zrv::imaging;
    const Picture pic = jpeg::decode(bytes.data(), bytes.size());
    by = std::max(1.0, double(side) / std::max(pic.width(), pic.height()));
    Similarity enlarge;
    enlarge.a = 1.0 / by;
    enlarge.tx = enlarge.ty = (1.0 / by - 1) / 2;
    return jpeg::encode(warp(pic, enlarge, static_cast<int>(std::lround(by * pic.width())),
                             static_cast<int>(std::lround(by * pic.height()))),
                        92);
}

struct Options {
    int half = -1;  // 1 odd only, 0 even only
    int stillSide = 0;
    FILE* dump = nullptr;
};

Options FromEnvironment() {
    Options o;
    if (const char* v = std::getenv("ZRV_BENCH_HALF"))
        o.half = std::strcmp(v, "odd") == 0 ? 1 : std::strcmp(v, "even") == 0 ? 0 : -1;
    if (const char* v = std::getenv("ZRV_BENCH_STILL_SIDE")) o.stillSide = std::max(0, std::atoi(v));
    const char* path = std::getenv("ZRV_BENCH_DUMP");
    if (path && *path) o.dump = std::fopen(path, "w");
    const char* verbose = std::getenv("ZRV_BENCH_VERBOSE");
    if (!o.dump && verbose && *verbose == '1') o.dump = stderr;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zrv_bench_dll_eyes DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<zrv::bench::MarkedEyes> marked;
    if (!zrv::bench::readMarkedEyes(dir, marked)) {
        std::fprintf(stderr, "no %s/eyes.csv\n", dir.c_str());
        return 2;
    }
    const Options options = FromEnvironment();

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"zrv_bench_dll_eyes";
    CreateDirectoryW(folder.c_str(), nullptr);
    DeleteFileW((folder + L"\\ZrvPelorin.ini").c_str());
    HMODULE library = LoadLibraryW((BinFolder() + L"\\ZrvPelorin.dll").c_str());
    if (!library) {
        std::fprintf(stderr, "cannot load ZrvPelorin.dll\n");
        return 1;
    }
    auto init = reinterpret_cast<PFN_ZrvInitCameraSDK>(GetProcAddress(library, "ZrvInitCameraSDK"));
    auto launch = reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx2>(GetProcAddress(library, "ZrvLaunchPelorinDialogEx2"));
    auto click = reinterpret_cast<PFN_ZrvClickPelorinButton>(GetProcAddress(library, "ZrvClickPelorinButton"));
    auto release = reinterpret_cast<PFN_ZrvReleaseCameraSDK>(GetProcAddress(library, "ZrvReleaseCameraSDK"));
    if (!init || !launch || !click || !release) return 1;
    ZRV_SDK_INIT record{};
    record.SDKVER = 7;  // no camera SDK: host pictures only
    record.JpegQuality = 90;
    wcsncpy(record.INIPath, folder.c_str(), 259);
    init(&record);

    PictureWorkedOn workedOn;
    zrv::bench::EyeFigures figures;
    const DWORD self = GetCurrentThreadId();
    const DWORD start = GetTickCount();
    for (const zrv::bench::MarkedEyes& m : marked) {
        if (options.half >= 0 && zrv::bench::nameParity(m.name) != options.half) continue;
        const double t[4] = {m.at[0], m.at[1], m.at[2], m.at[3]};
        std::vector<unsigned char> bytes;
        if (!ReadFileBytes(dir + "/" + m.name, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", m.name.c_str());
            figures.add(m.name, t, false, t);
            continue;
        }
        double by = 1;
        if (options.stillSide > 0) {
            try {
                bytes = EnlargedStill(bytes, options.stillSide, by);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", m.name.c_str(), e.what());
                figures.add(m.name, t, false, t);
                continue;
            }
        }

        workedOn.Reset();
        ResetEvent(g_accepted);
        bool accepted = false;
        // Beside the dialog, as a host's other thread: Accept once the picture is worked on.
        std::thread steer([&] {
            if (!workedOn.Wait(60000)) {
                std::fprintf(stderr, "%s: the dialog did not finish the picture\n", m.name.c_str());
                click(ZRV_BUTTON_CANCEL);
                return;
            }
            HWND dialog = DialogOf(self);
            if (dialog && IsWindowEnabled(GetDlgItem(dialog, kAcceptButton))) {
                accepted = true;
                click(ZRV_BUTTON_ACCEPT);
            } else {
                click(ZRV_BUTTON_CANCEL);
            }
        });
        ZRV_LAUNCH_INPUTS inputs{};
        inputs.dwSize = sizeof inputs;
        inputs.x = 0, inputs.y = 0, inputs.nWidth = 900, inputs.nHeight = 600;
        inputs.dwStyle = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        inputs.bFrontalFace = 1;
        inputs.nOutputFormat = 100;
        inputs.bShowCancel = 1;
        inputs.pfnAccepted = Accepted;
        inputs.cbImage = static_cast<int>(bytes.size());
        inputs.pImage = bytes.data();
        const ZRVRESULT result = launch(nullptr, &inputs);
        steer.join();
        const bool ok = result == ZRVOK && accepted && WaitForSingleObject(g_accepted, 20000) == WAIT_OBJECT_0;
        // Back to the picture's own pixels from an enlarged still's: its pixel centres.
        double eyes[4];
        for (int k = 0; k < 4; ++k) eyes[k] = ok ? (g_eyes[k] + 0.5) / by - 0.5 : 0;
        const double err = figures.add(m.name, t, ok, eyes);
        if (options.dump)
            std::fprintf(options.dump, "%s %s e=%.3f d=%.0f found=(%.2f,%.2f,%.2f,%.2f) true=(%.2f,%.2f,%.2f,%.2f)\n",
                         m.name.c_str(), ok ? "found" : "none", err, std::hypot(t[2] - t[0], t[3] - t[1]), eyes[0],
                         eyes[1], eyes[2], eyes[3], t[0], t[1], t[2], t[3]);
    }
    figures.print();
    std::printf(" dialogs_s=%.1f\n", (GetTickCount() - start) / 1000.0);
    if (options.dump && options.dump != stderr) std::fclose(options.dump);
    release();
    return 0;
}
