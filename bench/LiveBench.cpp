// Live-view and capture figures of the camera core under Wine (scripts/bench.sh live):
//   live_frame_960x640 median_ms=T   one EDSDK-sized frame through the whole frame hand-off,
//                                    eyes and live measures on; then its steps one by one
//   evf_loop_fps=F                   frames the EDSDK pull loop sustains (simulator at 100/s)
//   capture_to_wm_app8_ms=T          EDSDK shot to picture in the capture window, 5184x3456

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "ImageView.h"
#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"

using namespace zrv::imaging;

namespace {

constexpr UINT kMsgCapturedPicture = WM_APP + 8;

// The link a camera core needs to a capture dialog, without the dialog: measures are dropped, and
// a live video window is reported as present. Its engine serves the frame hand-off and the single
// stages below alike.
struct BenchDialog : CameraDialogLink {
    void SetQualityMeasure(int, int, float) override {}
    float GetQualityMeasure(int, int) override { return -1.0f; }
    float ResolutionMeasure(int d) override { return d / 12.0f; }
    void ShowCameraNotConnected() override {}
    bool HasLiveVideoWindow() override { return true; }
    CFaceEngine* FaceEngine() override { return &engine; }
    CFaceEngine engine;
};

// A plain bool is enough, because CaptureProc runs on the main thread, from the DispatchMessageW
// in Pump.
bool g_pictureArrived = false;

LRESULT CALLBACK CaptureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kMsgCapturedPicture) {
        g_pictureArrived = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

std::wstring BinFolder() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.find_last_of(L'\\'));
}

// Empty when the file cannot be opened.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    DWORD size = GetFileSize(f, nullptr), read = 0;
    bytes.resize(size);
    ReadFile(f, bytes.data(), size, &read, nullptr);
    CloseHandle(f);
    return bytes;
}

// A 960x640 JPEG of the sample portrait, as the EDSDK camera sends them.
std::vector<uint8_t> LiveFrame() {
    wchar_t samples[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ZRV_SAMPLE_DIR", samples, MAX_PATH);
    std::vector<uint8_t> file = ReadFileBytes(std::wstring(samples) + L"\\astronaut.png");
    CImageObject source;
    source.ReadMemory(file.data(), file.size());
    // Fits the height and centres the width. A source of 512 x 512 gets scale 1.25, becomes 640
    // wide and starts at (960 - 640) / 2 = 160.
    const double scale = 640.0 / source.Height();
    PixelBuffer pixels;
    const double shift = (960 - source.Width() * scale) / 2;
    // The two ends of the source's top edge fix the mapping: with 512 x 512, (0, 0) goes to (160,
    // 0) and (512, 0) to (800, 0). Both lie at height 0, so nothing is turned.
    source.MapTwoPoints(960, 640, 24, {0, 0}, {static_cast<double>(source.Width()), 0}, {shift, 0},
                        {shift + source.Width() * scale, 0}, pixels);
    CImageObject frame;
    frame.LoadPixels(pixels, 960, 640, 24);
    return frame.ExportJpeg(80);
}

// Handles this thread's messages at least once, then for `milliseconds`.
void Pump(DWORD milliseconds) {
    // With 0 the unsigned comparison fails at once and one pass is made without sleeping.
    // Otherwise the Sleep(1) keeps the loop from taking a whole core away from the work being
    // measured.
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (milliseconds) Sleep(1);
    } while (GetTickCount() - start < milliseconds);
}

}  // namespace

int main() {
    CreateApp(GetModuleHandleW(nullptr));
    CTollmarkCaptureApp& app = App();
    app.moduleDirectory = BinFolder();
    CImageView::RegisterClass();
    WNDCLASSW wc{};
    wc.lpfnWndProc = CaptureProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZrvBenchCapture";
    RegisterClassW(&wc);
    HWND capture = CreateWindowExW(0, L"ZrvBenchCapture", L"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr,
                                   nullptr, nullptr, nullptr);
    HWND videoWnd = CreateWindowExW(0, kImageViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, capture,
                                    nullptr, nullptr, nullptr);
    BenchDialog dialog;

    // The frame hand-off alone, on a camera without SDK.
    app.initRecordPresent = true;
    app.initRecord.SDKVER = 7;
    app.InitBCamera();
    {
        BCamera& camera = *app.camera;
        camera.m_pCaptureDlg = &dialog;
        camera.SetVideoTarget(capture, CImageView::FromWindow(videoWnd), videoWnd);
        std::vector<uint8_t> frame = LiveFrame();
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            BCamera::HandleLiveFrame(reinterpret_cast<prHandle>(1), reinterpret_cast<prContext>(&camera),
                                     static_cast<prUInt32>(frame.size()), frame.data());
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            Pump(0);
        }
        std::sort(times.begin(), times.end());
        printf("live_frame_960x640 median_ms=%.1f\n", times[times.size() / 2]);
        // The frame's stages one by one, on the same frame.
        CImageObject image;
        CImageView* view = CImageView::FromWindow(videoWnd);
        CEyePair eyes;
        auto stage = [&](const char* name, auto&& work) {
            std::vector<double> t;
            for (int i = 0; i < 40; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                work();
                t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                Pump(0);
            }
            std::sort(t.begin(), t.end());
            printf("live_%s_960x640 median_ms=%.2f\n", name, t[t.size() / 2]);
        };
        stage("decode", [&] { image.ReadMemoryReusing(frame.data(), frame.size(), image.Exchange({})); });
        stage("show", [&] { view->CopyImage(image); });
        bool found = false;
        stage("findface", [&] { found = dialog.engine.FindFaceLive(image, eyes); });
        // As the frame hand-off runs it with the live measures on.
        double faceness = 0;
        stage("findface_with_faceness", [&] { found = dialog.engine.FindFaceLive(image, eyes, &faceness); });
        printf("live_face_found=%d eye_distance=%d\n", found ? 1 : 0, eyes.EyeDistance());
        stage("measures", [&] {
            (void)dialog.engine.Measure(image, eyes, 256);
            (void)dialog.engine.Measure(image, eyes, 2048);
        });
        camera.m_pCaptureDlg = nullptr;
        camera.SetVideoTarget(nullptr, nullptr, nullptr);
    }
    app.ReleaseCamera();

    // The EDSDK pull loop and a capture, against the simulated EDSDK beside this program.
    SetEnvironmentVariableW(L"ZRV_SIM_SCENARIO", nullptr);
    app.initRecord.SDKVER = 2;
    app.InitBCamera();
    BCamera& camera = *app.camera;
    HMODULE sim = GetModuleHandleW(L"EDSDK.dll");
    auto load = reinterpret_cast<int(__stdcall*)(const char*)>(GetProcAddress(sim, "ZrvSim_LoadScenario"));
    auto count = reinterpret_cast<uint32_t(__stdcall*)(const char*)>(GetProcAddress(sim, "ZrvSim_GetCallCount"));
    if (load) load("[LiveView]\nRate = 100\nNotReadyFrames = 0\n");
    camera.m_pCaptureDlg = &dialog;
    camera.SetVideoTarget(capture, CImageView::FromWindow(videoWnd), videoWnd);
    if (!camera.Connect()) {
        printf("evf_loop_fps=0 (no connection)\n");
        return 1;
    }
    Pump(500);
    const uint32_t first = count ? count("EdsDownloadEvfImage") : 0;
    Pump(3000);
    const uint32_t last = count ? count("EdsDownloadEvfImage") : 0;
    printf("evf_loop_fps=%.1f\n", (last - first) / 3.0);

    // The first shot makes the simulator render and encode its still; the second one, timed,
    // finds it ready, as a camera has its picture ready when it is taken.
    double ms = 0;
    for (int shot = 0; shot < 2; ++shot) {
        g_pictureArrived = false;
        auto t0 = std::chrono::steady_clock::now();
        camera.Capture(nullptr, false);
        while (!g_pictureArrived && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) Pump(1);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        Pump(300);
    }
    printf("capture_to_wm_app8_ms=%.0f\n", ms);
    camera.DisConnect();
    camera.m_pCaptureDlg = nullptr;
    camera.SetVideoTarget(nullptr, nullptr, nullptr);
    app.ReleaseCamera();
    return 0;
}
