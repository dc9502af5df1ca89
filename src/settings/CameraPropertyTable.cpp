#include "settings/CameraPropertyTable.h"

#include "camera/BCamera.h"

namespace settings {

#define ZRV_PROPERTY_OPERATIONS(key)                                                \
    [](BCamera& camera) { return camera.Get##key(); },                              \
        [](BCamera& camera, const wchar_t* text) { return camera.Set##key(text); }, \
        [](BCamera& camera) { camera.Retrieve##key(); }

#define ZRV_WIDE(text) L##text
#define ZRV_PROPERTY(key, list, label, string, message) \
    {ZRV_WIDE(#key), list, label, string, message, ZRV_PROPERTY_OPERATIONS(key)}

const CameraPropertyEntry kCameraProperties[kPropertyCount] = {
    ZRV_PROPERTY(ShootingMode, 2016, 2015, 105, 0x800A),
    ZRV_PROPERTY(AvValue, 2018, 2017, 107, 0x800B),
    ZRV_PROPERTY(TvValue, 2020, 2019, 106, 0x800C),
    ZRV_PROPERTY(WhiteBalance, 2038, 2037, 117, 0x800D),
    ZRV_PROPERTY(AutoFocusDistance, 2022, 2021, 108, 0x800E),
    ZRV_PROPERTY(AutoFocusLight, 2061, 2062, 134, 0x800F),
    ZRV_PROPERTY(ExposureCompensation, 2033, 2032, 114, 0x8010),
    ZRV_PROPERTY(FlashCompensation, 2031, 2030, 113, 0x8011),
    ZRV_PROPERTY(FlashMode, 2029, 2028, 112, 0x8012),
    ZRV_PROPERTY(ISOSpeed, 2046, 2045, 121, 0x8013),
    ZRV_PROPERTY(PhotoEffect, 2048, 2047, 122, 0x8014),
    ZRV_PROPERTY(FocusPoint, 2024, 2023, 109, 0x8015),
    ZRV_PROPERTY(ColorGain, 2040, 2039, 118, 0x8016),
    ZRV_PROPERTY(Contrast, 2036, 2035, 116, 0x8017),
    ZRV_PROPERTY(Beep, 0, 0, 0, 0x8018),
    ZRV_PROPERTY(ImageSize, 2042, 2041, 119, 0x8019),
    ZRV_PROPERTY(CompressionQuality, 2044, 2043, 135, 0x801A),
    ZRV_PROPERTY(Sharpness, 2026, 2025, 110, 0x801B),
    ZRV_PROPERTY(MeteringMode, 2064, 2063, 120, 0x801C),
};

// ShootingMode, TvValue, AvValue, WhiteBalance, AutoFocusDistance, AutoFocusLight,
// ExposureCompensation, FlashCompensation, FlashMode, ISOSpeed, PhotoEffect, FocusPoint,
// ColorGain, Contrast, Beep, ImageSize, CompressionQuality, Sharpness, MeteringMode.
const int kStoredPropertyOrder[kPropertyCount] = {0,  2,  1,  3,  4,  5,  6,  7,  8, 9,
                                                  10, 11, 12, 13, 14, 15, 16, 17, 18};

const CameraPropertyEntry* PropertyForFillMessage(UINT message) {
    for (const CameraPropertyEntry& entry : kCameraProperties)
        if (entry.fillMessage == message) return &entry;
    return nullptr;
}

}  // namespace settings
