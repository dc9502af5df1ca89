#pragma once
// Section and key names of the settings file, and the forms of its values.

namespace settings {

constexpr const wchar_t* kGenericSection = L"Capture Module Generic Settings";

// Camera-model section.
constexpr const wchar_t* kVideoToCaptureFactor = L"VideoToCaptureFactor";
// The camera properties, each under its own name: the property table holds the names.

// Generic section.
constexpr const wchar_t* kCameraRotated = L"CameraRotated";
constexpr const wchar_t* kZoomPosition = L"ZoomPosition";
constexpr const wchar_t* kEnableZoom = L"EnableZoom";
constexpr const wchar_t* kFindFacesInVideo = L"FindFacesInVideo";
constexpr const wchar_t* kCheckQuality = L"CheckQuality";
constexpr const wchar_t* kDisplayBkGrndCheckMessage = L"DisplayBkGrndCheckMessage";
constexpr const wchar_t* kGrayAnalysisMode = L"GrayAnalysisMode";

// Cropping keys: a prefix and the output format's aspect ratio formatted with kRatioFormat.
struct CroppingPrefixes {
    const wchar_t* left;
    const wchar_t* top;
    const wchar_t* right;
    const wchar_t* bottom;
};
constexpr CroppingPrefixes kCroppingPrefixes{L"CroppingRectangleLeft", L"CroppingRectangleTop",
                                             L"CroppingRectangleRight",
                                             L"CroppingRectangleBottom"};
constexpr CroppingPrefixes kSmtCroppingPrefixes{
    L"SMTCroppingRectangleLeft", L"SMTCroppingRectangleTop", L"SMTCroppingRectangleRight",
    L"SMTCroppingRectangleBottom"};
constexpr const char* kRatioFormat = "%1.4f";

// Value forms.
constexpr const char* kFactorFormat = "%f";
constexpr const char* kIntegerFormat = "%d";
constexpr const wchar_t* kFlagOn = L"1";
constexpr const wchar_t* kFlagOff = L"0";

// Sizes of the buffers the platform fills.
constexpr int kKeyNamesBuffer = 4096;
constexpr int kValueBuffer = 255;

}  // namespace settings
