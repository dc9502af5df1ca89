// The flat stdcall interface of ZrvPelorin.dll. Nothing throws across it.

#include <windows.h>

#include <cstring>
#include <string>

#include "ZrvPelorin.h"
#include "api/ApiTexts.h"
#include "api/DialogClaim.h"
#include "api/ExportFrame.h"
#include "api/TollmarkCaptureApp.h"
#include "base/TraceLog.h"
#include "camera/BCamera.h"
#include "settings/CameraSettingsDlg.h"
#include "base/ScopedWin.h"

namespace {

using api::GuardedExport;
using api::WithWideText;

// Disables an open capture dialog (other than the settings dialog's parent) while the settings
// dialog runs, and enables it again afterwards, also when the dialog run is left by an error.
class CaptureDialogDisabled {
public:
    explicit CaptureDialogDisabled(HWND parent) {
        HWND capture = App().captureDialogWindow;
        if (capture && capture != parent) {
            window_ = capture;
            EnableWindow(window_, FALSE);
        }
    }
    ~CaptureDialogDisabled() {
        if (window_) EnableWindow(window_, TRUE);
    }
    CaptureDialogDisabled(const CaptureDialogDisabled&) = delete;
    CaptureDialogDisabled& operator=(const CaptureDialogDisabled&) = delete;

private:
    HWND window_ = nullptr;
};

// The settings dialog object, recorded in the application object while it exists.
class SettingsDialogRecord {
public:
    SettingsDialogRecord(HWND parent, unsigned fontSize, bool keepConnected)
        : dialog_(parent, fontSize, keepConnected) {
        App().settingsDialog = &dialog_;
    }
    ~SettingsDialogRecord() { App().settingsDialog = nullptr; }
    SettingsDialogRecord(const SettingsDialogRecord&) = delete;
    SettingsDialogRecord& operator=(const SettingsDialogRecord&) = delete;
    CCameraSettingsDlg& Dialog() { return dialog_; }

private:
    CCameraSettingsDlg dialog_;
};

ZRVRESULT LaunchSettingsDialog(HWND parent, unsigned fontSize, bool keepConnected) {
    ZRVRESULT result = ZRV_E_LAUNCH_WINDOW;
    try {
        CTollmarkCaptureApp& app = App();
        app.EnsureInstanceInitialised();
        trace::Line(api::kSettingsLaunchBegin);
        app.InitBCamera();
        if (!api::SdkGuardPasses(api::kSettingsLaunchName)) return ZRV_E_SDK_NOT_LOADED;

        win::WaitCursor wait;
        if (!app.settingsDialog) {
            if (!app.camera) app.CreateCamera();
            CaptureDialogDisabled captureDisabled(parent);
            SettingsDialogRecord record(parent, fontSize, keepConnected);
            if (record.Dialog().Run() == ZRV_E_LAUNCH_WINDOW) {
                trace::Line(api::kLaunchWindowTrace);
            } else {
                trace::Line(api::kOkTrace);
                result = ZRVOK;
            }
        }
    } catch (...) {
        // The result stands as it was.
    }
    trace::Line(api::kSettingsLaunchEnd);
    return result;
}

ZRVRESULT SetCulture(const char* name, std::wstring culture) {
    return GuardedExport(name, ZRV_E_UNEXPECTED, [&](CTollmarkCaptureApp& app) {
        app.resources.SetCulture(std::move(culture));
        app.LoadResourcesForCulture();
        return ZRVOK;
    });
}

}  // namespace

extern "C" {

ZRVRESULT ZRVAPI ZrvInitCameraSDK(const ZRV_SDK_INIT* pInit) {
    if (!pInit) return ZRV_E_INVALID_ARG;
    try {
        CTollmarkCaptureApp& app = App();
        app.EnsureInstanceInitialised();
        std::memcpy(&app.initRecord, pInit, sizeof(ZRV_SDK_INIT));
        app.initRecordPresent = true;
        wchar_t path[261] = {};
        wmemcpy(path, app.initRecord.INIPath, 260);
        trace::Format(api::kInitRecordFormat, static_cast<int>(app.initRecord.ShowAFButton),
                      static_cast<int>(app.initRecord.SDKVER), path,
                      static_cast<int>(app.initRecord.JpegQuality));
        return ZRVOK;
    } catch (...) {
        return ZRV_E_UNEXPECTED;
    }
}

int ZRVAPI ZrvInitBCamera(void) {
    try {
        CTollmarkCaptureApp& app = App();
        app.EnsureInstanceInitialised();
        return app.InitBCamera();
    } catch (...) {
        return 1;
    }
}

// While a dialog uses the camera object (also while a launch is opening one) the release is
// refused: the object stays until the host releases it after the dialogs have closed.
ZRVRESULT ZRVAPI ZrvReleaseCameraSDK(void) {
    try {
        if (!api::CaptureDialogClaim::UnlessDialogOpen([] { App().ReleaseCamera(); })) {
            trace::Line(api::kReleaseRefused);
            return ZRV_E_LAUNCH_WINDOW;
        }
    } catch (...) {
        // The camera is gone either way; the next export builds a new one.
        App().camera.release();
        App().cameraCreated = false;
    }
    return ZRVOK;
}

ZRVRESULT ZRVAPI ZrvSetPelorinCultureA(const char* culture) {
    return WithWideText(culture, [](std::wstring wide) { return SetCulture("ZrvSetPelorinCultureA", std::move(wide)); });
}

ZRVRESULT ZRVAPI ZrvSetPelorinCultureW(const wchar_t* culture) {
    return WithWideText(culture, [](std::wstring wide) { return SetCulture("ZrvSetPelorinCultureW", std::move(wide)); });
}

ZRVRESULT ZRVAPI ZrvConnectPelorinCamera(void) {
    return GuardedExport("ZrvConnectPelorinCamera", ZRV_E_CONNECT_CAMERA,
                         [](CTollmarkCaptureApp& app) {
                             if (!app.camera) return ZRV_E_CONNECT_CAMERA;
                             if (app.camera->IsConnected()) app.camera->DisConnect();
                             return app.camera->Connect() ? ZRVOK : ZRV_E_CONNECT_CAMERA;
                         });
}

ZRVRESULT ZRVAPI ZrvDisconnectPelorinCamera(void) {
    return GuardedExport("ZrvDisconnectPelorinCamera", ZRV_E_DISCONNECT_CAMERA,
                         [](CTollmarkCaptureApp& app) {
                             if (!app.camera) return ZRV_E_DISCONNECT_CAMERA;
                             return app.camera->DisConnect() ? ZRVOK : ZRV_E_DISCONNECT_CAMERA;
                         });
}

ZRVRESULT ZRVAPI ZrvLaunchPelorinSettingsDialog(void* hWndParent, int /*x*/, int /*y*/,
                                                int /*nWidth*/, int /*nHeight*/,
                                                unsigned long wFontSize, int bKeepConnected) {
    return LaunchSettingsDialog(static_cast<HWND>(hWndParent),
                                static_cast<unsigned>(wFontSize & 0xFFFF), bKeepConnected != 0);
}

}  // extern "C"
