// The flat stdcall interface of ZrvPelorin.dll. Nothing throws across it.

#include <windows.h>

#include <cstring>
#include <string>

#include "ZrvPelorin.h"
#include "api/TollmarkCaptureApp.h"
#include "base/TextCodes.h"
#include "base/TraceLog.h"
#include "camera/BCamera.h"
#include "settings/CameraSettingsDlg.h"
#include "ui/ScopedWin.h"

namespace {

// The SDK guard: the selected SDK's library must be loaded before a guarded export does
// anything. The camera object exists by now (InitBCamera ran).
bool SdkGuardPasses(const char* exportName) {
    CTollmarkCaptureApp& app = App();
    if (!app.camera || app.camera->IsSdkLoaded()) return true;
    trace::Format("Inside %s, Required Canon Camera SDK Not Loaded......", exportName);
    return false;
}

// Shared frame of the guarded exports: instance set-up, the camera object, the guard, and the
// exception barrier.
template <typename Body>
ZRVRESULT GuardedExport(const char* name, ZRVRESULT onException, Body body) {
    try {
        CTollmarkCaptureApp& app = App();
        app.EnsureInstanceInitialised();
        app.InitBCamera();
        if (!SdkGuardPasses(name)) return ZRV_E_SDK_NOT_LOADED;
        return body(app);
    } catch (...) {
        return onException;
    }
}

// Trace texts of the settings-dialog launch.
constexpr const char* kSettingsLaunchName = "ZrvLaunchPelorinSettingsDialog";
constexpr const char* kSettingsLaunchBegin = ">> ZrvLaunchPelorinSettingsDialog ";
constexpr const char* kSettingsLaunchEnd = "<< ZrvLaunchPelorinSettingsDialog ";
constexpr const char* kLaunchWindowTrace = " ZRV_E_LAUNCH_WINDOW ";
constexpr const char* kOkTrace = " ZRVOK ";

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
        trace::Line(kSettingsLaunchBegin);
        app.InitBCamera();
        if (!SdkGuardPasses(kSettingsLaunchName)) return ZRV_E_SDK_NOT_LOADED;

        ui::WaitCursor wait;
        if (!app.settingsDialog) {
            if (!app.camera) app.CreateCamera();
            CaptureDialogDisabled captureDisabled(parent);
            SettingsDialogRecord record(parent, fontSize, keepConnected);
            if (record.Dialog().Run() == ZRV_E_LAUNCH_WINDOW) {
                trace::Line(kLaunchWindowTrace);
            } else {
                trace::Line(kOkTrace);
                result = ZRVOK;
            }
        }
    } catch (...) {
        // The result stands as it was.
    }
    trace::Line(kSettingsLaunchEnd);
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
        trace::Format("ShowAFButton(%d), SDKVER(%d), INIPath(%ls), JpegQuality(%d)",
                      static_cast<int>(app.initRecord.ShowAFButton),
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

ZRVRESULT ZRVAPI ZrvReleaseCameraSDK(void) {
    try {
        App().ReleaseCamera();
    } catch (...) {
        // The camera is gone either way; the next export builds a new one.
        App().camera.release();
        App().cameraCreated = false;
    }
    return ZRVOK;
}

ZRVRESULT ZRVAPI ZrvSetPelorinCultureA(const char* culture) {
    std::wstring wide;
    try {
        wide = textcodes::WideFromSystemCodePage(culture);
    } catch (...) {
        return ZRV_E_UNEXPECTED;
    }
    return SetCulture("ZrvSetPelorinCultureA", std::move(wide));
}

ZRVRESULT ZRVAPI ZrvSetPelorinCultureW(const wchar_t* culture) {
    std::wstring wide;
    try {
        wide = culture ? std::wstring(culture) : std::wstring();
    } catch (...) {
        return ZRV_E_UNEXPECTED;
    }
    return SetCulture("ZrvSetPelorinCultureW", std::move(wide));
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
