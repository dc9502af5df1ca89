#pragma once
// What the capture dialog is to the camera, for tests that drive the camera object in-process:
// a real window receiving pictures, a real image view for live video, the live quality boxes and
// the face engine.

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "FaceEngine.h"
#include "ImageView.h"
#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"

namespace zrvtest {

constexpr UINT kMsgCapturedPicture = WM_APP + 8;
constexpr UINT kMsgCaptureFinished = WM_USER + 2;

class TestDialog : public CameraDialogLink {
public:
    TestDialog() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ZrvTestCaptureWindow";
            RegisterClassW(&wc);
            zrv::imaging::CImageView::RegisterClass();
            registered = true;
        }
        hwnd = CreateWindowExW(0, L"ZrvTestCaptureWindow", L"capture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               700, 560, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        videoWnd = CreateWindowExW(0, zrv::imaging::kImageViewClass, L"", WS_CHILD | WS_VISIBLE, 10, 10, 640, 480,
                                   hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
        video = zrv::imaging::CImageView::FromWindow(videoWnd);
        if (!hwnd || !video) throw std::runtime_error("no window for the test dialog (is there an X display?)");
        for (volatile float& q : quality) q = -1.0f;
    }
    ~TestDialog() { DestroyWindow(hwnd); }

    void SetQualityMeasure(int group, int box, float value) override {
        if (group == 0 && box >= 0 && box < 3) quality[box] = value;
        ++measuresShown;
    }
    float GetQualityMeasure(int group, int box) override {
        return group == 0 && box >= 0 && box < 3 ? quality[box] : -1.0f;
    }
    float ResolutionMeasure(int eyeDistance) override { return eyeDistance >= 120 ? 10.0f : eyeDistance / 12.0f; }
    void ShowCameraNotConnected() override { cameraLost = true; }
    bool HasLiveVideoWindow() override { return videoWnd != nullptr; }
    zrv::imaging::CFaceEngine* FaceEngine() override { return &engine; }

    HWND hwnd = nullptr;
    HWND videoWnd = nullptr;
    zrv::imaging::CImageView* video = nullptr;
    zrv::imaging::CFaceEngine engine;
    volatile float quality[3];
    volatile int measuresShown = 0;
    volatile bool cameraLost = false;
    std::vector<std::vector<uint8_t>> pictures;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<TestDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == kMsgCapturedPicture && self) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(wp);
            self->pictures.emplace_back(bytes, bytes + lp);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
};

// Takes the dialog away from the camera as the capture dialog does when it detaches: under the
// camera lock, which the CDSDK frame callback holds for each frame.
inline void DetachFromCamera() {
    if (!App().camera) return;
    CRITICAL_SECTION* lock = App().CameraLock();
    if (lock) EnterCriticalSection(lock);
    App().camera->SetVideoTarget(nullptr, nullptr, nullptr);
    App().camera->m_pCaptureDlg = nullptr;
    if (lock) LeaveCriticalSection(lock);
}

// Releases the camera object; run on a thread of its own while the window's thread pumps, since
// the worker may be sending a picture to a window of that thread.
inline DWORD WINAPI ReleaseCameraThread(LPVOID) {
    App().ReleaseCamera();
    return 0;
}

// The library's temporary picture files currently in the temporary folder.
inline int TemporaryPictureFiles() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(folder) + L"Zrv*.tmp").c_str(), &data);
    int n = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do ++n;
        while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return n;
}

// Pumps this thread's messages until `done` holds or the time is up; notes the camera's
// capture-finished thread message (WM_USER+2) in `captureFinished`.
template <typename Done>
bool PumpMessagesUntil(Done done, DWORD milliseconds, bool& captureFinished) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > milliseconds) return false;
        MSG msg;
        // A queue that never runs dry (live frames keep coming) must not keep the time limit
        // and the condition from being looked at.
        for (int n = 0; n < 50 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            if (!msg.hwnd && msg.message == kMsgCaptureFinished) captureFinished = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
    return true;
}

}  // namespace zrvtest
