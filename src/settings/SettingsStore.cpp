#include "settings/SettingsStore.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>

#include "base/RegistryValues.h"
#include "camera/BCamera.h"
#include "camera/CameraProperty.h"
#include "settings/SettingsAppLink.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace settings {

namespace {

struct RatioEntry {
    int outputFormat;
    float ratio;
};
// Formats not listed use the 4:3 ratio.
constexpr float kDefaultRatio = 4.0f / 3.0f;
constexpr RatioEntry kRatios[] = {
    {0, 1.25f}, {4, 1.25f}, {1, 4.0f / 3.0f}, {2, 4.0f / 3.0f}, {3, 4.0f / 3.0f},
    {5, 4.0f / 3.0f}, {6, 1.0f}, {7, 1.1129943f}, {8, 1.1129943f}, {100, 12345.0f},
};

constexpr int kDefaultJpegQuality = 100;

std::wstring Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring Printf(const char* format, ...) {
    char text[64] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::wstring(text, text + strlen(text));
}

std::wstring CroppingKey(const wchar_t* prefix, float ratio) {
    return prefix + Printf(kRatioFormat, static_cast<double>(ratio));
}

int IntegerValue(const std::wstring& text) { return static_cast<int>(wcstol(text.c_str(), nullptr, 10)); }

// Numbers from the file are held to what the program can work with; every value a stored file
// holds in use (view pixels, zoom steps, factors of a few units) stays as it is.
constexpr int kLargestCroppingEdge = 32767;  // view pixels
constexpr int kLowestZoomPosition = -1;      // not known
constexpr int kHighestZoomPosition = 0xFFFF;
constexpr double kLargestFactor = 1000.0;

int Clamped(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The factor stored, or `current` when the text is no finite number.
float FactorValue(const std::wstring& text, float current) {
    const double value = wcstod(text.c_str(), nullptr);
    if (!std::isfinite(value)) return current;
    return static_cast<float>(value < -kLargestFactor ? -kLargestFactor : value > kLargestFactor ? kLargestFactor : value);
}

void ReadInteger(const CSettingsFile& file, const wchar_t* key, int* value) {
    std::wstring text = file.ReadSetting(kGenericSection, key);
    if (!text.empty()) *value = IntegerValue(text);
}

void ReadFlag(const CSettingsFile& file, const wchar_t* key, bool* flag) {
    std::wstring text = file.ReadSetting(kGenericSection, key);
    if (!text.empty()) *flag = IntegerValue(text) != 0;
}

void ApplyStoredProperties(const CSettingsFile& file, const wchar_t* section, BCamera& camera) {
    for (CameraProperty property : kAllCameraProperties) {
        std::wstring stored = file.ReadSetting(section, PropertyRowOf(property).key);
        if (stored.empty()) continue;
        const wchar_t* current = camera.GetProperty(property);
        if (!current || stored != current) camera.SetProperty(property, stored.c_str());
    }
}

}  // namespace

void LoadCameraSettings(BCamera* camera) {
    if (!camera) return;
    CSettingsFile file;
    GenericSettings& memory = SettingsApp().Settings();

    const std::wstring model = camera->GetModelName();
    if (!file.SectionHasKeys(model.c_str())) {
        if (!model.empty()) file.AppendSectionHeader(model.c_str());
    } else {
        std::wstring factor = file.ReadSetting(model.c_str(), kVideoToCaptureFactor);
        if (!factor.empty()) memory.videoToCaptureFactor = FactorValue(factor, memory.videoToCaptureFactor);
        ApplyStoredProperties(file, model.c_str(), *camera);
    }

    if (!file.SectionHasKeys(kGenericSection)) {
        file.AppendSectionHeader(kGenericSection);
        return;
    }
    ReadInteger(file, kCameraRotated, &memory.cameraRotated);
    ReadInteger(file, kZoomPosition, &memory.zoomPosition);
    memory.zoomPosition = Clamped(memory.zoomPosition, kLowestZoomPosition, kHighestZoomPosition);
    ReadFlag(file, kEnableZoom, &memory.enableZoom);
    ReadFlag(file, kFindFacesInVideo, &memory.findFacesInVideo);
    ReadFlag(file, kCheckQuality, &memory.checkQuality);
    ReadFlag(file, kDisplayBkGrndCheckMessage, &memory.displayBackgroundCheckMessage);
    ReadFlag(file, kGrayAnalysisMode, &memory.grayAnalysisMode);
}

float CropAspectRatio(int outputFormat) {
    for (const RatioEntry& entry : kRatios)
        if (entry.outputFormat == outputFormat) return entry.ratio;
    return kDefaultRatio;
}

CroppingKeys CroppingKeysFor(int outputFormat) {
    const CroppingPrefixes& prefixes = SettingsApp().SmtMode() ? kSmtCroppingPrefixes : kCroppingPrefixes;
    const float ratio = CropAspectRatio(outputFormat);
    return {CroppingKey(prefixes.left, ratio), CroppingKey(prefixes.top, ratio),
            CroppingKey(prefixes.right, ratio), CroppingKey(prefixes.bottom, ratio)};
}

void ReadCroppingRect(int outputFormat, RECT* rect) {
    CSettingsFile file;
    const CroppingKeys keys = CroppingKeysFor(outputFormat);
    if (!rect || !file.SectionHasKeys(kGenericSection)) return;
    const std::pair<const std::wstring*, LONG*> edges[] = {
        {&keys.left, &rect->left}, {&keys.top, &rect->top},
        {&keys.right, &rect->right}, {&keys.bottom, &rect->bottom}};
    for (const auto& edge : edges) {
        std::wstring text = file.ReadSetting(kGenericSection, edge.first->c_str());
        if (!text.empty()) *edge.second = Clamped(IntegerValue(text), -kLargestCroppingEdge, kLargestCroppingEdge);
    }
}

void WriteCroppingRect(POINT leftTop, POINT rightBottom, int outputFormat) {
    CSettingsFile file;
    const CroppingKeys keys = CroppingKeysFor(outputFormat);
    const std::pair<const std::wstring*, LONG> edges[] = {{&keys.left, leftTop.x},
                                                          {&keys.top, leftTop.y},
                                                          {&keys.right, rightBottom.x},
                                                          {&keys.bottom, rightBottom.y}};
    for (const auto& edge : edges)
        file.WriteSetting(kGenericSection, edge.first->c_str(),
                          Printf(kIntegerFormat, static_cast<int>(edge.second)).c_str());
}

void WriteDetachSettings(const wchar_t* modelName, float videoToCaptureFactor, int zoomPosition) {
    CSettingsFile file;
    if (modelName && *modelName)
        file.WriteSetting(modelName, kVideoToCaptureFactor,
                          Printf(kFactorFormat, static_cast<double>(videoToCaptureFactor)).c_str());
    file.WriteSetting(kGenericSection, kZoomPosition, Printf(kIntegerFormat, zoomPosition).c_str());
}

bool AllowForceAutoFocus() {
    if (const ZRV_SDK_INIT* init = SettingsApp().InitRecord()) return init->ShowAFButton != 0;
    uint32_t value = 0;
    return registry::ReadCaptureSdkDword(registry::kAllowForceAutoFocus, &value) && value == 1;
}

int JpegQuality() {
    if (const ZRV_SDK_INIT* init = SettingsApp().InitRecord())
        return static_cast<int>(init->JpegQuality & 0xFFFF);
    uint32_t value = 0;
    if (!registry::ReadCaptureSdkDword(registry::kJpegQuality, &value)) return kDefaultJpegQuality;
    return static_cast<int>(value & 0xFFFF);
}

}  // namespace settings
