// A DLL that drives a simulated SDK and shuts it down from its own DllMain, as ZrvPelorin does
// when it is unloaded with a camera connected: under the loader lock, where no thread can
// finish exiting.

#include <windows.h>

#include "camera/sdk/CDSDK.h"
#include "camera/sdk/PRSDK.h"

namespace {

HMODULE g_sdk = nullptr;
int g_kind = 0;  // 1 PRSDK, 2 CDSDK
prHandle g_camera = nullptr;
cdHSource g_source = nullptr;

template <class F>
F Fn(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(g_sdk, name));
}
#define CALL(name) Fn<decltype(&::name)>(#name)

prResponse PRAPI OnPrEvent(prHandle, prContext, void*) { return 0; }
prResponse PRAPI OnPrFrame(prHandle, prContext, prUInt32, void*) { return 0; }
cdUInt32 CDAPI OnCdEvent(cdUInt32, const void*, cdUInt32, cdContext) { return 0; }
cdUInt32 CDAPI OnCdFrame(const void*, cdUInt32, cdUInt32, cdContext) { return 0; }

bool StartPrsdk() {
    if (CALL(PR_StartSDK)()) return false;
    static prUInt8 buffer[0x5000];
    prUInt32 size = sizeof buffer;
    auto* list = reinterpret_cast<prDeviceList*>(buffer);
    return CALL(PR_GetDeviceList)(&size, list) == 0 &&
           CALL(PR_CreateCameraObject)(&list->DeviceInfo[0], &g_camera) == 0 &&
           CALL(PR_SetEventCallBack)(g_camera, 0, &OnPrEvent) == 0 &&
           CALL(PR_ConnectCamera)(g_camera) == 0 && CALL(PR_InitiateReleaseControl)(g_camera) == 0 &&
           CALL(PR_RC_StartViewFinder)(g_camera, 0, &OnPrFrame) == 0 &&
           CALL(PR_RC_Release)(g_camera) == 0;  // its event runs the event thread
}

bool StartCdsdk() {
    cdVersionInfo version = {40, 7, 0, 0, {}};
    if (CALL(CDStartSDK)(&version, 0)) return false;
    cdHEnum devices = nullptr;
    cdSourceInfo info = {};
    cdHandle cookie = 0;
    cdUInt32 items = 0;
    return CALL(CDEnumDeviceReset)(1, &devices) == 0 && CALL(CDEnumDeviceNext)(devices, &info) == 0 &&
           CALL(CDEnumDeviceRelease)(devices) == 0 && CALL(CDOpenSource)(&info, &g_source) == 0 &&
           CALL(CDRegisterEventCallbackFunction)(g_source, &OnCdEvent, 0, &cookie) == 0 &&
           CALL(CDEnterReleaseControl)(g_source, nullptr, 0) == 0 &&
           CALL(CDStartViewfinder)(g_source, 1, &OnCdFrame, 0) == 0 &&
           CALL(CDRelease)(g_source, 0, nullptr, 0, 1, &items) == 0;
}

void StopUnderLoaderLock() {
    if (!g_sdk) return;
    if (g_kind == 1) {
        CALL(PR_RC_TermViewFinder)(g_camera);
        CALL(PR_TerminateReleaseControl)(g_camera);
        CALL(PR_ClearEventCallBack)(g_camera);
        CALL(PR_DisconnectCamera)(g_camera);
        CALL(PR_FinishSDK)();
    } else {
        CALL(CDTermViewfinder)(g_source);
        CALL(CDExitReleaseControl)(g_source);
        CALL(CDCloseSource)(g_source);
        CALL(CDFinishSDK)();
    }
    FreeLibrary(g_sdk);
    g_sdk = nullptr;
}

}  // namespace

// Loads the SDK at path (kind 1 PRSDK, 2 CDSDK) and connects with live view running; 0 on success.
extern "C" __declspec(dllexport) int __stdcall ProbeStart(const wchar_t* path, int kind) {
    g_sdk = LoadLibraryW(path);
    g_kind = kind;
    if (!g_sdk) return 1;
    return (kind == 1 ? StartPrsdk() : StartCdsdk()) ? 0 : 2;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) StopUnderLoaderLock();
    return TRUE;
}
