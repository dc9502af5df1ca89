#pragma once
// The library's single application object: the holder of all process-wide library state.

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZrvPelorin.h"
#include "localisation/Localisation.h"
#include "camera/CameraAppLink.h"
#include "capture/CaptureAppLink.h"
#include "settings/SettingsAppLink.h"

class BCamera;
class CCameraSettingsDlg;
class CCaptureDlg;
namespace zrv::imaging {
class CFaceEngine;
}

// The five host callback slots, all null until a launch sets them.
struct CallbackSlots {
    ZrvCapturedImageProc captured = nullptr;       // A
    ZrvOutputImageProc output = nullptr;           // B
    ZrvAcceptedImageProc acceptedImage = nullptr;  // C
    ZrvAcceptedResultProc acceptedResult = nullptr;  // D
    ZrvLiveQualityProc liveQuality = nullptr;      // E
};

class CTollmarkCaptureApp final : public CameraAppLink, public SettingsAppLink, public CaptureAppLink {
public:
    explicit CTollmarkCaptureApp(HINSTANCE module);
    ~CTollmarkCaptureApp();
    CTollmarkCaptureApp(const CTollmarkCaptureApp&) = delete;
    CTollmarkCaptureApp& operator=(const CTollmarkCaptureApp&) = delete;

    // Runs InitInstance's work once, on the first export call rather than under the loader lock.
    void EnsureInstanceInitialised();
    void ExitInstance();

    // Builds the camera object on first use. Always returns 1.
    int InitBCamera();
    // Builds a camera object now and marks it created (also used by launches that need one
    // without the trace).
    void CreateCamera();
    // Disconnects and destroys the camera object; the next export builds a fresh one.
    void ReleaseCamera();

    // Full path of the settings file, resolved afresh on every call.
    std::wstring SettingsFilePath() override;

    // Loads the culture library the current culture names (the built-in texts when none loads).
    void LoadResourcesForCulture() { resources.Load(moduleDirectory); }
    HINSTANCE ModuleInstance() const override { return module_; }

    CRITICAL_SECTION* CameraLock() override { return cameraLockCreated_ ? &cameraLock_ : nullptr; }

    // State, in the order the rest of the library thinks of it.
    std::wstring moduleDirectory;
    localisation::CultureResources resources;
    std::unique_ptr<BCamera> camera;
    std::wstring dialogText1;
    bool rawRequest = false;
    std::vector<uint8_t> rawBuffer;
    bool initRecordPresent = false;
    ZRV_SDK_INIT initRecord{};
    CallbackSlots callbacks;
    GenericSettings settings;
    bool cameraCreated = false;
    float lastLiveQuality[3] = {-1.0f, -1.0f, -1.0f};

    // The open settings dialog, and the open capture dialog's window (null when none is open;
    // set and cleared by the capture dialog's launch).
    CCameraSettingsDlg* settingsDialog = nullptr;
    HWND captureDialogWindow = nullptr;
    CCaptureDlg* captureDialog = nullptr;
    // Created before the first capture dialog opens; kept until unload.
    std::unique_ptr<zrv::imaging::CFaceEngine> faceEngine;

    // Export-layer values steered by the dialog exports.
    bool smtMode = false;
    bool acceptButtonVisible = true;
    uint32_t invisibleControls = 0;

    // What the camera needs of the application (CameraLock above is part of it).
    bool InitRecordSdk(uint32_t* sdkver) override;
    std::wstring ModuleDirectory() override;
    void ReloadCulture() override;
    std::wstring ResourceString(UINT id) override;
    int CameraRotation() override;
    bool FindFacesInVideo() override;
    bool CheckQuality() override;
    float VideoToCaptureFactor() override;
    void KeepRawPicture(const std::vector<uint8_t>& bytes) override;
    const float* LastLiveQuality() override;
    void DeliverLiveQuality(float faceness, float centered, float resolution) override;

    // What the settings need of the application (SettingsFilePath above is part of it).
    GenericSettings& Settings() override { return settings; }
    const ZRV_SDK_INIT* InitRecord() override { return initRecordPresent ? &initRecord : nullptr; }
    bool SmtMode() override { return smtMode; }
    localisation::CultureResources& Resources() override { return resources; }
    BCamera* Camera() override { return camera.get(); }
    HWND CaptureDialogWindow() override { return captureDialogWindow; }

    // What the capture dialog needs of the application (Resources, ModuleInstance, Settings,
    // Camera, SmtMode and CameraLock above are part of it).
    zrv::imaging::CFaceEngine* FaceEngine() override;
    bool AcceptButtonVisible() override { return acceptButtonVisible; }
    uint32_t InvisibleControls() override { return invisibleControls; }
    bool SettingsDialogOpen() override { return settingsDialog != nullptr; }
    void RunSettingsDialog(HWND parent, int width, int height, unsigned fontSize, bool keepConnected) override;
    void CaptureDialogGone() override { captureDialogWindow = nullptr; }
    void DropRawPicture() override { rawBuffer.clear(); }
    void DeliverCapturedImage(std::shared_ptr<const std::vector<uint8_t>> jpeg, const TimeRecord& captureTime,
                              int32_t captureClock) override;
    void DeliverOutputImage(const OutputResult& result) override;
    void DeliverAcceptedResult(const OutputResult& result) override;

private:
    HINSTANCE module_;
    bool instanceInitialised_ = false;
    bool oleInitialised_ = false;
    CRITICAL_SECTION cameraLock_{};
    bool cameraLockCreated_ = false;
};

// The application object; exists from library load to unload.
CTollmarkCaptureApp& App();
// Used by DllMain only.
void CreateApp(HINSTANCE module);
void DestroyApp();
