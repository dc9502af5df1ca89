#pragma once
// Trace texts of the exports and the application object.

namespace api {

// The SDK guard; %s: the export's name.
constexpr const char* kSdkNotLoadedFormat = "Inside %s, Required Canon Camera SDK Not Loaded......";
constexpr const char* kInitRecordFormat = "ShowAFButton(%d), SDKVER(%d), INIPath(%ls), JpegQuality(%d)";

constexpr const char* kInitBCameraScope = "CTollmarkCaptureApp::InitBCamera";
constexpr const char* kReleaseRefused = "Inside ZrvReleaseCameraSDK, a dialog still uses the camera, not released......";
constexpr const char* kIniNotFoundFormat = " INI file not found at location %ls";
constexpr const char* kDefaultIniFormat = "Use Default INI file %ls";

// The settings-dialog launch.
constexpr const char* kSettingsLaunchName = "ZrvLaunchPelorinSettingsDialog";
constexpr const char* kSettingsLaunchBegin = ">> ZrvLaunchPelorinSettingsDialog ";
constexpr const char* kSettingsLaunchEnd = "<< ZrvLaunchPelorinSettingsDialog ";
constexpr const char* kLaunchWindowTrace = " ZRV_E_LAUNCH_WINDOW ";
constexpr const char* kOkTrace = " ZRVOK ";

// The capture-dialog launches.
constexpr const char* kNoFaceEngine = "Inside LaunchCaptureDialog, the face engine could not be created";
constexpr const char* kNoDialogWindow = "Inside LaunchCaptureDialog, the dialog window could not be created";
constexpr const char* kRawNotSupported = "Inside ZrvLaunchPelorinDialogEx, RAW Not Supported......";
constexpr const char* kNoLaunchInputs = "ZrvLaunchPelorinDialogEx2 lpInputs is NULL";
constexpr const char* kBadLaunchInputsSize = "ZrvLaunchPelorinDialogEx2 invalid input structure size";

}  // namespace api
