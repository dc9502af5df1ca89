#include "api/TollmarkCaptureApp.h"

#include <commctrl.h>
#include <ole2.h>

#include "api/ApiTexts.h"
#include "api/Deliveries.h"
#include "api/DialogClaim.h"
#include "base/Paths.h"
#include "base/TraceLog.h"
#include "FaceEngine.h"
#include "camera/BCamera.h"

namespace {
CTollmarkCaptureApp* g_app = nullptr;

constexpr DWORD kModulePathLength = 1024;

// The module's full path (at most 1024 units) cut before its last backslash.
std::wstring DirectoryOf(HINSTANCE module) {
    wchar_t path[kModulePathLength] = {};
    DWORD n = GetModuleFileNameW(module, path, kModulePathLength);
    return paths::FolderOf(std::wstring(path, n < kModulePathLength ? n : kModulePathLength));
}
}  // namespace

CTollmarkCaptureApp& App() { return *g_app; }
SettingsAppLink& SettingsApp() { return *g_app; }
void CreateApp(HINSTANCE module) { g_app = new CTollmarkCaptureApp(module); }
void DestroyApp() {
    delete g_app;
    g_app = nullptr;
}

// Runs under the loader lock: nothing here may load a library, start a thread or touch COM.
CTollmarkCaptureApp::CTollmarkCaptureApp(HINSTANCE module) : resources(module), module_(module) {}

CTollmarkCaptureApp::~CTollmarkCaptureApp() = default;

void CTollmarkCaptureApp::EnsureInstanceInitialised() {
    if (instanceInitialised_) return;
    instanceInitialised_ = true;
    // The capture dialog hosts the image views and the imaging objects live in this thread's
    // apartment. The initialisation is kept for the thread's life: undoing it at unload would
    // run COM shutdown under the loader lock.
    oleInitialised_ = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

int CTollmarkCaptureApp::InitBCamera() {
    trace::Scope scope(api::kInitBCameraScope);
    // Exports on two threads at once build one camera object, and none while a launch builds
    // its own or a release takes it away.
    std::lock_guard<std::recursive_mutex> hold(api::DialogLock());
    if (cameraCreated) return 1;
    CreateCamera();

    lastLiveQuality[0] = lastLiveQuality[1] = lastLiveQuality[2] = -1.0f;
    const int orientation = settings.cameraRotated;
    settings = GenericSettings{};
    settings.cameraRotated = orientation;

    moduleDirectory = DirectoryOf(module_);
    return 1;
}

void CTollmarkCaptureApp::CreateCamera() {
    // The SDK and culture libraries are looked up beside this module, so its folder is known
    // before the camera object loads them.
    if (moduleDirectory.empty()) moduleDirectory = DirectoryOf(module_);
    // A camera built by a launch is the one later exports use: InitBCamera does not build a
    // second one over it, and the live frames find the camera lock also then.
    cameraCreated = true;
    if (!cameraLockCreated_) {
        InitializeCriticalSection(&cameraLock_);
        cameraLockCreated_ = true;
    }
    camera = std::make_unique<BCamera>(*this);
}

void CTollmarkCaptureApp::ReleaseCamera() {
    if (camera) {
        camera->DisConnect();
        camera.reset();
    }
    cameraCreated = false;
}

std::wstring CTollmarkCaptureApp::SettingsFilePath() {
    if (initRecordPresent) {
        wchar_t field[261] = {};
        wmemcpy(field, initRecord.INIPath, 260);
        std::wstring iniPath(field);
        if (paths::IsDirectory(iniPath)) return iniPath + L"\\ZrvPelorin.ini";
        if (paths::IsFile(iniPath)) return iniPath;
        trace::Format(api::kIniNotFoundFormat, iniPath.c_str());
    }
    std::wstring path = moduleDirectory + L"\\ZrvPelorin.ini";
    trace::Format(api::kDefaultIniFormat, path.c_str());
    return path;
}

void CTollmarkCaptureApp::ExitInstance() {
    // Runs at unload, under the loader lock.
    callbacks = CallbackSlots{};
    rawBuffer.clear();
    if (camera) {
        camera->DisConnect();
        camera.reset();
    }
    if (cameraLockCreated_) {
        DeleteCriticalSection(&cameraLock_);
        cameraLockCreated_ = false;
    }
    resources.Unload();
}

// --- What the camera needs of the application -------------------------------------------------

bool CTollmarkCaptureApp::InitRecordSdk(uint32_t* sdkver) {
    if (!initRecordPresent) return false;
    *sdkver = initRecord.SDKVER;
    return true;
}

std::wstring CTollmarkCaptureApp::ModuleDirectory() { return moduleDirectory; }

void CTollmarkCaptureApp::ReloadCulture() {
    resources.ClearMessages();
    LoadResourcesForCulture();
}

std::wstring CTollmarkCaptureApp::ResourceString(UINT id) { return resources.String(id); }

int CTollmarkCaptureApp::CameraRotation() { return settings.cameraRotated; }
bool CTollmarkCaptureApp::FindFacesInVideo() { return settings.findFacesInVideo; }
bool CTollmarkCaptureApp::CheckQuality() { return settings.checkQuality; }
float CTollmarkCaptureApp::VideoToCaptureFactor() { return settings.videoToCaptureFactor; }

void CTollmarkCaptureApp::KeepRawPicture(const std::vector<uint8_t>& bytes) {
    if (rawRequest) rawBuffer = bytes;
}

const float* CTollmarkCaptureApp::LastLiveQuality() { return lastLiveQuality; }

void CTollmarkCaptureApp::DeliverLiveQuality(float faceness, float centered, float resolution) {
    ::DeliverLiveQuality(faceness, centered, resolution);
}

zrv::imaging::CFaceEngine* CTollmarkCaptureApp::FaceEngine() { return faceEngine.get(); }

void CTollmarkCaptureApp::RunSettingsDialog(HWND parent, int width, int height, unsigned fontSize,
                                            bool keepConnected) {
    ZrvLaunchPelorinSettingsDialog(parent, 0, 0, width, height, fontSize, keepConnected ? 1 : 0);
}

void CTollmarkCaptureApp::DeliverCapturedImage(std::shared_ptr<const std::vector<uint8_t>> jpeg, const TimeRecord& captureTime,
                                               int32_t captureClock) {
    ::DeliverCapturedImage(std::move(jpeg), captureTime, captureClock);
}

void CTollmarkCaptureApp::DeliverOutputImage(const OutputResult& result) { ::DeliverOutputImage(result); }

void CTollmarkCaptureApp::DeliverAcceptedResult(const OutputResult& result) { ::DeliverAcceptedResult(result); }
