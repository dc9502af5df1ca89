#include "api/TollmarkCaptureApp.h"

#include <commctrl.h>
#include <ole2.h>

#include "api/Deliveries.h"
#include "base/TraceLog.h"
#include "FaceEngine.h"
#include "camera/BCamera.h"
#include "localisation/Localisation.h"

namespace {
CTollmarkCaptureApp* g_app = nullptr;

constexpr DWORD kModulePathLength = 1024;

bool IsDirectory(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The module's full path (at most 1024 units) cut before its last backslash.
std::wstring DirectoryOf(HINSTANCE module) {
    wchar_t path[kModulePathLength] = {};
    DWORD n = GetModuleFileNameW(module, path, kModulePathLength);
    std::wstring full(path, n < kModulePathLength ? n : kModulePathLength);
    size_t slash = full.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
}
}  // namespace

CTollmarkCaptureApp& App() { return *g_app; }
void CreateApp(HINSTANCE module) { g_app = new CTollmarkCaptureApp(module); }
void DestroyApp() {
    delete g_app;
    g_app = nullptr;
}

// Runs under the loader lock: nothing here may load a library, start a thread or touch COM.
CTollmarkCaptureApp::CTollmarkCaptureApp(HINSTANCE module) : module_(module) {}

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
    trace::Line(">> CTollmarkCaptureApp::InitBCamera ");
    if (cameraCreated) {
        trace::Line("<< CTollmarkCaptureApp::InitBCamera ");
        return 1;
    }
    cameraCreated = true;
    CreateCamera();

    lastLiveQuality[0] = lastLiveQuality[1] = lastLiveQuality[2] = -1.0f;
    if (!cameraLockCreated_) {
        InitializeCriticalSection(&cameraLock_);
        cameraLockCreated_ = true;
    }
    const int orientation = settings.cameraRotated;
    settings = GenericSettings{};
    settings.cameraRotated = orientation;

    moduleDirectory = DirectoryOf(module_);

    trace::Line("<< CTollmarkCaptureApp::InitBCamera ");
    return 1;
}

void CTollmarkCaptureApp::CreateCamera() {
    // The SDK and culture libraries are looked up beside this module, so its folder is known
    // before the camera object loads them.
    if (moduleDirectory.empty()) moduleDirectory = DirectoryOf(module_);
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
        if (IsDirectory(iniPath)) return iniPath + L"\\ZrvPelorin.ini";
        if (IsFile(iniPath)) return iniPath;
        trace::Format(" INI file not found at location %ls", iniPath.c_str());
    }
    std::wstring path = moduleDirectory + L"\\ZrvPelorin.ini";
    trace::Format("Use Default INI file %ls", path.c_str());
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
    if (resourceLibrary) {
        const std::string path8 = NarrowPath(resourceLibraryPath);
        trace::Format("Inside ExitInstance-----Path and Name of resource dll is----=\t%s",
                      path8.c_str());
        trace::Format("Inside ExitInstance-----The Version of resource dll is------=  %s",
                      FileVersionText(path8).c_str());
        FreeLibrary(resourceLibrary);
        resourceLibrary = nullptr;
    }
}

// --- What the camera needs of the application -------------------------------------------------

bool CTollmarkCaptureApp::InitRecordSdk(uint32_t* sdkver) {
    if (!initRecordPresent) return false;
    *sdkver = initRecord.SDKVER;
    return true;
}

std::wstring CTollmarkCaptureApp::ModuleDirectory() { return moduleDirectory; }

void CTollmarkCaptureApp::ReloadCulture() {
    ResetMessageCache();
    LoadResourcesForCulture();
}

std::wstring CTollmarkCaptureApp::ResourceString(UINT id) { return GetResourceString(id); }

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
