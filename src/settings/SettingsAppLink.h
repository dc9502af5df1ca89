#pragma once
// What the settings store and the settings dialog need from the application they belong to.
// The application object implements it; SettingsApp() answers with it. The settings reach no
// further into the application than this.

#include <windows.h>

#include <string>

#include "ZrvPelorin.h"

class BCamera;
namespace localisation {
class CultureResources;
}

// In-memory copies of the model-independent settings; other subsystems read these, never the
// settings file.
struct GenericSettings {
    bool enableZoom = true;
    bool findFacesInVideo = true;
    bool checkQuality = true;
    bool displayBackgroundCheckMessage = true;
    bool grayAnalysisMode = false;
    int cameraRotated = 0;
    int zoomPosition = 0;
    float videoToCaptureFactor = -1.0f;
};

class SettingsAppLink {
public:
    // The in-memory settings the application holds.
    virtual GenericSettings& Settings() = 0;
    // The host's init record, which replaces the registry values; null when the host gave none.
    virtual const ZRV_SDK_INIT* InitRecord() = 0;
    // Full path of the settings file, resolved afresh on every call.
    virtual std::wstring SettingsFilePath() = 0;
    // Whether the SMT cropping keys are in force.
    virtual bool SmtMode() = 0;
    virtual localisation::CultureResources& Resources() = 0;
    // The camera object; null before it is built.
    virtual BCamera* Camera() = 0;
    // The open capture dialog's window; null when none is open.
    virtual HWND CaptureDialogWindow() = 0;

protected:
    ~SettingsAppLink() = default;
};

// The application's link, from library load to unload.
SettingsAppLink& SettingsApp();
