#pragma once
// The nineteen shooting properties and how each one is reached in each camera SDK.

#include <cstddef>
#include <cstdint>

// In the order the stored camera settings are applied.
enum class CameraProperty : int {
    ShootingMode,
    TvValue,
    AvValue,
    WhiteBalance,
    AutoFocusDistance,
    AutoFocusLight,
    ExposureCompensation,
    FlashCompensation,
    FlashMode,
    ISOSpeed,
    PhotoEffect,
    FocusPoint,
    ColorGain,
    Contrast,
    Beep,
    ImageSize,
    CompressionQuality,
    Sharpness,
    MeteringMode,
};

constexpr int kCameraPropertyCount = 19;

constexpr CameraProperty kAllCameraProperties[kCameraPropertyCount] = {
    CameraProperty::ShootingMode,       CameraProperty::TvValue,
    CameraProperty::AvValue,            CameraProperty::WhiteBalance,
    CameraProperty::AutoFocusDistance,  CameraProperty::AutoFocusLight,
    CameraProperty::ExposureCompensation, CameraProperty::FlashCompensation,
    CameraProperty::FlashMode,          CameraProperty::ISOSpeed,
    CameraProperty::PhotoEffect,        CameraProperty::FocusPoint,
    CameraProperty::ColorGain,          CameraProperty::Contrast,
    CameraProperty::Beep,               CameraProperty::ImageSize,
    CameraProperty::CompressionQuality, CameraProperty::Sharpness,
    CameraProperty::MeteringMode,
};

// How the CDSDK reaches a property.
enum class CdAccess {
    ValueCalls,          // CDGet<X>, CDEnum<X>Reset/Next/Release, CDSet<X>
    FlashMode,           // mode part of CDGetFlashSetting / CDSetFlashSetting
    FlashCompensation,   // compensation part of CDGetFlashSetting / CDSetFlashSetting
    ImageSize,           // size part of the image-format attribute
    CompressionQuality,  // quality part of the image-format attribute
    ReleaseSetting,      // release-camera setting (CDGetRelCamSettingData ...)
};

// Fill messages: one offered value of a property for the settings window, sent synchronously;
// wParam the value's code, lParam its display text (valid during the call only).
constexpr unsigned WM_CAMERA_POPULATE_SHOOTING_MODE = 0x800A;
constexpr unsigned WM_CAMERA_POPULATE_AV_VALUE = 0x800B;
constexpr unsigned WM_CAMERA_POPULATE_TV_VALUE = 0x800C;
constexpr unsigned WM_CAMERA_POPULATE_WHITE_BALANCE = 0x800D;
constexpr unsigned WM_CAMERA_POPULATE_AUTO_FOCUS_DISTANCE = 0x800E;
constexpr unsigned WM_CAMERA_POPULATE_AUTO_FOCUS_LIGHT = 0x800F;
constexpr unsigned WM_CAMERA_POPULATE_EXPOSURE_COMPENSATION = 0x8010;
constexpr unsigned WM_CAMERA_POPULATE_FLASH_COMPENSATION = 0x8011;
constexpr unsigned WM_CAMERA_POPULATE_FLASH_MODE = 0x8012;
constexpr unsigned WM_CAMERA_POPULATE_ISO_SPEED = 0x8013;
constexpr unsigned WM_CAMERA_POPULATE_PHOTO_EFFECT = 0x8014;
constexpr unsigned WM_CAMERA_POPULATE_FOCUS_POINT = 0x8015;
constexpr unsigned WM_CAMERA_POPULATE_COLOR_GAIN = 0x8016;
constexpr unsigned WM_CAMERA_POPULATE_CONTRAST = 0x8017;
constexpr unsigned WM_CAMERA_POPULATE_BEEP = 0x8018;
constexpr unsigned WM_CAMERA_POPULATE_IMAGE_SIZE = 0x8019;
constexpr unsigned WM_CAMERA_POPULATE_COMPRESSION_QUALITY = 0x801A;
constexpr unsigned WM_CAMERA_POPULATE_SHARPNESS = 0x801B;
constexpr unsigned WM_CAMERA_POPULATE_METERING_MODE = 0x801C;

constexpr uint32_t kNoEdsProperty = 0xFFFFFFFF;

struct PropertyAccess {
    CameraProperty property;
    const wchar_t* key;        // settings key, also the property's name
    uint16_t prCode;           // PRSDK device property code
    uint8_t prReadBytes;
    uint8_t prWriteBytes;      // also the width of the values in its description
    uint32_t edsId;            // kNoEdsProperty: no EDSDK path
    CdAccess cdAccess;
    uint32_t cdSetting;        // release-camera setting id, for CdAccess::ReleaseSetting
    unsigned fillMessage;      // sent to the settings window for every offered value
};

// The property's row; every property has one.
const PropertyAccess& AccessOf(CameraProperty property);

inline bool HasEdsPath(CameraProperty property) {
    return AccessOf(property).edsId != kNoEdsProperty;
}
