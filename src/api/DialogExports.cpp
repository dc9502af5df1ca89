// The capture dialog's launch and steering exports. A launch runs the dialog on the calling
// thread until it ends. The steering exports work on the dialog's window handle only, by
// messages sent to it: a request from another thread is carried out on the dialog's thread, and
// one that arrives while the dialog goes finds either a live window (whose object is deleted
// only after the window is destroyed) or none, never a freed object.

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <mutex>
#include <string>

#include "FaceEngine.h"
#include "ZrvPelorin.h"
#include "api/ApiTexts.h"
#include "api/DialogClaim.h"
#include "api/ExportFrame.h"
#include "api/TollmarkCaptureApp.h"
#include "base/TraceLog.h"
#include "camera/BCamera.h"
#include "capture/CCaptureDlg.h"
#include "capture/CaptureMessages.h"
#include "resources/CaptureDlgIds.h"
#include "ui/DialogLayout.h"
#include "base/ScopedWin.h"

namespace {

using api::SdkGuardPasses;
using api::WithWideText;

enum class Variant { Plain, Ex, Ex2 };

struct LaunchArguments {
    // The arguments every launch has, as the exports take them.
    LaunchArguments(void* parentWindow, int left, int top, int nWidth, int nHeight, unsigned long dwStyle,
                    unsigned long wFontSize, unsigned long dwFlags, int bFrontalFace, int bKeepConnected,
                    int nOutputFormat, int bShowCancel)
        : parent(static_cast<HWND>(parentWindow)),
          x(left),
          y(top),
          width(nWidth),
          height(nHeight),
          style(dwStyle),
          fontSize(wFontSize),
          flags(dwFlags),
          frontalFace(bFrontalFace != 0),
          keepConnected(bKeepConnected != 0),
          outputFormat(nOutputFormat),
          showCancel(bShowCancel != 0) {}

    HWND parent = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
    unsigned long fontSize = 0;
    DWORD flags = 0;
    bool frontalFace = true;
    bool keepConnected = false;
    int outputFormat = 0;
    bool showCancel = true;
    bool raw = false;
    CallbackSlots callbacks;
    const ZRV_LAUNCH_INPUTS* inputs = nullptr;  // Ex2
    bool hostImage = false;
};

// Dialog text 1 may be set from any thread while a launch reads it.
std::mutex g_textLock;

std::wstring DialogText1() {
    std::lock_guard<std::mutex> hold(g_textLock);
    return App().dialogText1;
}

void SetDialogText1(std::wstring text) {
    std::lock_guard<std::mutex> hold(g_textLock);
    App().dialogText1 = std::move(text);
}

// The open capture dialog's window, or null.
HWND DialogWindow() {
    HWND hwnd = App().captureDialogWindow;
    return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

// COM for the launching thread as a single-threaded apartment, balanced when the launch ends
// (also when COM was already initialised in that mode; a thread of another mode keeps it).
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

// SMT mode is on only for the time of the launch that asked for it.
class SmtModeScope {
public:
    SmtModeScope() = default;
    ~SmtModeScope() { App().smtMode = false; }
    SmtModeScope(const SmtModeScope&) = delete;
    SmtModeScope& operator=(const SmtModeScope&) = delete;
};

// The dialog object, recorded in the application object for as long as it exists. The window
// goes before the object, and the record before the window, so that another thread's request
// finds no dialog rather than a dying one.
class DialogRecord {
public:
    DialogRecord(HWND parent, CaptureLaunchOptions options)
        : dialog_(std::make_unique<CCaptureDlg>(App(), parent, std::move(options))) {
        App().captureDialog = dialog_.get();
    }
    ~DialogRecord() {
        CTollmarkCaptureApp& app = App();
        app.captureDialogWindow = nullptr;
        app.captureDialog = nullptr;
        if (HWND hwnd = dialog_->Hwnd()) DestroyWindow(hwnd);
        dialog_.reset();
    }
    DialogRecord(const DialogRecord&) = delete;
    DialogRecord& operator=(const DialogRecord&) = delete;
    CCaptureDlg& Dialog() { return *dialog_; }

private:
    std::unique_ptr<CCaptureDlg> dialog_;
};

void EnsureFaceEngine() {
    CTollmarkCaptureApp& app = App();
    if (app.faceEngine) return;
    try {
        app.faceEngine = std::make_unique<zrv::imaging::CFaceEngine>();
    } catch (...) {
        // Without its cascades the dialog still shows video and takes pictures; no face is found.
        trace::Line(api::kNoFaceEngine);
    }
}

ZRVRESULT RunCaptureDialog(Variant variant, const LaunchArguments& a) {
    CTollmarkCaptureApp& app = App();
    const bool cameraMode = !a.hostImage;
    ZRVRESULT result = ZRVOK;
    ComApartment com;
    win::WaitCursor wait;
    if (variant != Variant::Ex2) app.rawRequest = false;
    // One capture dialog at a time, also when two threads launch at once.
    api::CaptureDialogClaim claim;
    if (!claim.Held()) return variant == Variant::Ex2 ? ZRVOK : ZRV_E_LAUNCH_WINDOW;
    if (!app.camera) app.CreateCamera();
    EnsureFaceEngine();
    app.callbacks = a.callbacks;
    SmtModeScope smt;
    // The launch options; the SMT flag is the launch's own, not the dialog's.
    CaptureLaunchOptions options;
    DWORD flags = a.flags;
    if (flags & ZRV_FLAG_SMT) {
        app.smtMode = true;
        flags &= ~static_cast<DWORD>(ZRV_FLAG_SMT);
    }
    options.flags = static_cast<int32_t>(flags);
    const unsigned fontSize = static_cast<unsigned>(a.fontSize & 0xFFFF);
    options.fontSize = static_cast<uint16_t>(fontSize ? fontSize : CaptureLaunchOptions::kDefaultFontSize);
    options.frontalFace = a.frontalFace;
    options.outputFormat = a.outputFormat;
    options.additionalText = DialogText1();
    options.showCancel = a.showCancel;
    options.keepConnected = a.keepConnected;
    options.camera = variant == Variant::Ex2 ? app.camera.get() : nullptr;
    const uint16_t baseFontSize = options.fontSize;
    DialogRecord record(a.parent, std::move(options));
    CCaptureDlg& dialog = record.Dialog();
    HWND hwnd = dialog.CreateWindowFromTemplate();
    if (!hwnd) {
        trace::Line(api::kNoDialogWindow);
        return ZRV_E_LAUNCH_WINDOW;
    }
    app.captureDialogWindow = hwnd;
    dialog.ShowAdditionalText();
    bool connected = false;
    if (cameraMode) {
        connected = dialog.AttachCamera(app.camera.get());
        result = connected ? ZRVOK : ZRV_E_LAUNCH_WINDOW;
    }
    // The host's style, place and font.
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(a.style));
    if ((a.style & WS_CHILD) && a.parent) SetParent(hwnd, a.parent);
    SetWindowPos(hwnd, nullptr, a.x, a.y, a.width, a.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    win::ScopedFont font(ui::CreatePointFont(ui::kFontFace, baseFontSize));
    ui::SetFontOnDescendants(hwnd, font.Get());
    dialog.ApplyOwnFonts();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (cameraMode && !connected) dialog.ShowCameraNotConnected();
    if (a.hostImage)
        PostMessageW(hwnd, capture::kMsgSuppliedPicture, 0, reinterpret_cast<LPARAM>(&a.inputs->cbImage));
    dialog.RunMessageLoop();
    return result;
}

ZRVRESULT LaunchCaptureDialog(const char* name, Variant variant, const LaunchArguments& a) {
    try {
        CTollmarkCaptureApp& app = App();
        {
            // Two launches at once set up the instance and build the camera object once.
            std::lock_guard<std::recursive_mutex> hold(api::DialogLock());
            app.EnsureInstanceInitialised();
            // A picture from the host needs no camera SDK: only camera launches are guarded.
            if (!a.hostImage) app.InitBCamera();
        }
        if (!a.hostImage && !SdkGuardPasses(name)) return ZRV_E_SDK_NOT_LOADED;
        if (variant == Variant::Ex && a.raw) {
            trace::Line(api::kRawNotSupported);
            return ZRV_E_NOT_SUPPORTED;
        }
        return RunCaptureDialog(variant, a);
    } catch (...) {
        return ZRV_E_UNEXPECTED;
    }
}

// The steering exports' frame; `guardedName` null for the unguarded ones.
template <typename Body>
ZRVRESULT SteeringExport(const char* guardedName, Body body) {
    return api::GuardedExport(guardedName, ZRV_E_UNEXPECTED, [&](CTollmarkCaptureApp&) { return body(); });
}

ZRVRESULT SetText1(std::wstring text) {
    return SteeringExport(nullptr, [&] {
        SetDialogText1(text);
        HWND hwnd = DialogWindow();
        if (!hwnd) return ZRV_E_TEXT_WINDOW;
        SendMessageW(hwnd, capture::kMsgShowText1, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return ZRVOK;
    });
}

ZRVRESULT SetText2(const std::wstring& text) {
    return SteeringExport(nullptr, [&] {
        HWND hwnd = DialogWindow();
        if (!hwnd) return ZRV_E_TEXT_WINDOW;
        SendMessageW(hwnd, capture::kMsgShowText2, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return ZRVOK;
    });
}

}  // namespace

extern "C" {

ZRVRESULT ZRVAPI ZrvLaunchPelorinDialog(void* hWndParent, int x, int y, int nWidth, int nHeight,
                                        unsigned long dwStyle, unsigned long wFontSize,
                                        unsigned long dwFlags, int bFrontalFace, int bKeepConnected,
                                        int nOutputFormat, int bShowCancel,
                                        ZrvCapturedImageProc pfnCaptured, ZrvOutputImageProc pfnOutput,
                                        ZrvAcceptedImageProc pfnAccepted) {
    LaunchArguments a(hWndParent, x, y, nWidth, nHeight, dwStyle, wFontSize, dwFlags, bFrontalFace, bKeepConnected,
                      nOutputFormat, bShowCancel);
    a.callbacks.captured = pfnCaptured;
    a.callbacks.output = pfnOutput;
    a.callbacks.acceptedImage = pfnAccepted;
    return LaunchCaptureDialog("ZrvLaunchPelorinDialog", Variant::Plain, a);
}

ZRVRESULT ZRVAPI ZrvLaunchPelorinDialogEx(void* hWndParent, unsigned long /*dwReserved1*/, int x, int y,
                                          int nWidth, int nHeight, unsigned long dwStyle,
                                          unsigned long wFontSize, unsigned long dwFlags, int bFrontalFace,
                                          int bKeepConnected, int nOutputFormat, int bShowCancel, int bRaw,
                                          ZrvCapturedImageProc pfnCaptured, unsigned long /*dwReserved2*/,
                                          ZrvAcceptedResultProc pfnAccepted,
                                          ZrvLiveQualityProc pfnLiveQuality) {
    LaunchArguments a(hWndParent, x, y, nWidth, nHeight, dwStyle, wFontSize, dwFlags, bFrontalFace, bKeepConnected,
                      nOutputFormat, bShowCancel);
    a.raw = bRaw != 0;
    a.callbacks.captured = pfnCaptured;
    a.callbacks.acceptedResult = pfnAccepted;
    a.callbacks.liveQuality = pfnLiveQuality;
    return LaunchCaptureDialog("ZrvLaunchPelorinDialogEx", Variant::Ex, a);
}

ZRVRESULT ZRVAPI ZrvLaunchPelorinDialogEx2(void* hWndParent, const ZRV_LAUNCH_INPUTS* lpInputs) {
    try {
        // The record is checked before anything else, before any camera object exists.
        if (!lpInputs) {
            trace::Line(api::kNoLaunchInputs);
            return ZRV_E_INVALID_ARG;
        }
        if (lpInputs->dwSize != sizeof(ZRV_LAUNCH_INPUTS)) {
            trace::Line(api::kBadLaunchInputsSize);
            return ZRV_E_INVALID_ARG;
        }
        const ZRV_LAUNCH_INPUTS& in = *lpInputs;
        App().rawRequest = in.bRaw != 0;
        LaunchArguments a(hWndParent, in.x, in.y, in.nWidth, in.nHeight, in.dwStyle, in.wFontSize, in.dwFlags,
                          in.bFrontalFace, in.bKeepConnected, in.nOutputFormat, in.bShowCancel);
        a.raw = in.bRaw != 0;
        a.callbacks.captured = in.pfnCaptured;
        a.callbacks.acceptedResult = in.pfnAccepted;
        a.callbacks.liveQuality = in.pfnLiveQuality;
        a.inputs = lpInputs;
        a.hostImage = in.cbImage != 0 && in.pImage != nullptr;
        return LaunchCaptureDialog("ZrvLaunchPelorinDialogEx2", Variant::Ex2, a);
    } catch (...) {
        return ZRV_E_UNEXPECTED;
    }
}

ZRVRESULT ZRVAPI ZrvDestroyPelorinDialog(void) {
    return SteeringExport("ZrvDestroyPelorinDialog", [] {
        if (HWND hwnd = DialogWindow()) SendMessageW(hwnd, capture::kMsgDestroy, 0, 0);
        return ZRVOK;
    });
}

ZRVRESULT ZRVAPI ZrvMovePelorinDialog(int x, int y, int nWidth, int nHeight) {
    return SteeringExport(nullptr, [&] {
        HWND hwnd = DialogWindow();
        if (!hwnd) return ZRV_E_MOVE_WINDOW;
        MoveWindow(hwnd, x, y, nWidth, nHeight, TRUE);
        return ZRVOK;
    });
}

ZRVRESULT ZRVAPI ZrvShowPelorinDialogAcceptButton(int bShow) {
    return SteeringExport(nullptr, [&] {
        App().acceptButtonVisible = (bShow & 0xFF) != 0;
        return ZRVOK;
    });
}

ZRVRESULT ZRVAPI ZrvSetPelorinDialogInvisibleControls(unsigned long dwMask) {
    return SteeringExport(nullptr, [&] {
        App().invisibleControls = static_cast<uint32_t>(dwMask);
        return ZRVOK;
    });
}

ZRVRESULT ZRVAPI ZrvResumePelorinDialogVideo(void) {
    return SteeringExport("ZrvResumePelorinDialogVideo", [] {
        if (HWND hwnd = DialogWindow()) SendMessageW(hwnd, capture::kMsgResumeVideo, 0, 0);
        return ZRVOK;
    });
}

ZRVRESULT ZRVAPI ZrvClearPelorinDialogOutputImage(void) {
    return SteeringExport(nullptr, [] {
        if (HWND hwnd = DialogWindow()) SendMessageW(hwnd, capture::kMsgClearOutput, 0, 0);
        return ZRVOK;
    });
}

// Any thread. Neither builds the camera object nor takes any lock: it reads the window handle
// and sends the click, which the dialog's thread carries out.
ZRVRESULT ZRVAPI ZrvClickPelorinButton(int nButton) {
    try {
        HWND hwnd = DialogWindow();
        if (!hwnd) return ZRV_E_NOT_SUPPORTED;
        int id = 0;
        switch (nButton) {
            case ZRV_BUTTON_CAPTURE: id = IDC_CAPTURE; break;
            case ZRV_BUTTON_ACCEPT: id = IDC_ACCEPT; break;
            case ZRV_BUTTON_CANCEL: id = IDCANCEL; break;
            default: return ZRVOK;
        }
        HWND button = GetDlgItem(hwnd, id);
        if (!button || !IsWindowEnabled(button)) return ZRVOK;
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return ZRVOK;
    } catch (...) {
        return ZRV_E_UNEXPECTED;
    }
}

ZRVRESULT ZRVAPI ZrvSetPelorinDialogText1A(const char* text) { return WithWideText(text, SetText1); }

ZRVRESULT ZRVAPI ZrvSetPelorinDialogText1W(const wchar_t* text) { return WithWideText(text, SetText1); }

ZRVRESULT ZRVAPI ZrvSetPelorinDialogText2A(const char* text, int /*bFlag*/) { return WithWideText(text, SetText2); }

ZRVRESULT ZRVAPI ZrvSetPelorinDialogText2W(const wchar_t* text, int /*bFlag*/) { return WithWideText(text, SetText2); }

}  // extern "C"
