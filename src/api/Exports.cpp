// The flat stdcall interface of ZrvPelorin.dll. Nothing throws across it.

#include <windows.h>

#include <cstring>
#include <string>

#include "ZrvPelorin.h"
#include "api/TollmarkCaptureApp.h"
#include "api/TraceLog.h"
#include "camera/BCamera.h"

namespace {

std::wstring WideFromSystemCodePage(const char* text) {
    if (!text || !*text) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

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

ZRVRESULT SetCulture(const char* name, std::wstring culture) {
    return GuardedExport(name, ZRV_E_UNEXPECTED, [&](CTollmarkCaptureApp& app) {
        app.culture = std::move(culture);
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
        wide = WideFromSystemCodePage(culture);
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

}  // extern "C"
