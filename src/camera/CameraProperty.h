#pragma once
// The nineteen shooting properties, each with one row (PropertyTable.cpp) that says how every
// camera SDK reaches it, how its values read and where the settings keep and show it.

#include <array>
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

// What a property does with EDSDK in force.
enum class EdsRoute {
    Own,          // its own EDSDK property
    CdsdkBranch,  // no EDSDK path: runs the CDSDK branch, which reports the missing camera
    Silent,       // no EDSDK path: empty text, false, nothing reported
};

// One value of a property: its code and its text in each SDK's column (null: no row there).
struct ValueRow {
    uint32_t code;
    const wchar_t* cdsdk;
    const wchar_t* prsdk;
    const wchar_t* edsdk;
};

// Ways a property departs from the common case.
enum PropertyTrait : unsigned {
    kSignedValues = 1u << 0,          // PRSDK and EDSDK values are signed
    kEdsIgnoresCase = 1u << 1,        // EDSDK texts compared without regard to case
    // EDSDK requests posted without a camera reference; the SDK then refuses the empty one.
    kEdsGetsWithoutCamera = 1u << 2,
    kEdsSetsWithoutCamera = 1u << 3,
    kEdsListsWithoutCamera = 1u << 4,
    // PRSDK description fields that must hold (besides the property code).
    kPrTestsFormFlag = 1u << 5,
    kPrTestsDataType = 1u << 6,       // must be UINT16
    kPrTestsGetSet = 1u << 7,         // must be settable
    // Offered values without a text of their own are left out of the list; otherwise they are
    // listed with the fall-back text.
    kListSkipsUnknownValues = 1u << 8,
    // CDSDK release settings whose offered values are walked only when 2 bytes wide.
    kCdWalksOnlyTwoByteValues = 1u << 9,
};

struct PropertyRow {
    CameraProperty property;
    const wchar_t* key;    // settings key, also the property's name
    unsigned fillMessage;  // sent to the settings window for every offered value
    int listPosition;      // its place in the order the settings dialog asks for the lists
    struct {
        uint16_t code;     // device property code
        uint8_t readBytes;
        uint8_t writeBytes;  // also the width of the values in its description
    } pr;
    struct {
        uint32_t id;       // kNoEdsProperty: no EDSDK path
        EdsRoute route;
    } eds;
    struct {
        CdAccess access;
        uint32_t setting;  // release-camera setting id, for CdAccess::ReleaseSetting
        uint16_t marker;   // the value a read starts from, and the start of a setter's search
    } cd;
    struct {
        const ValueRow* rows;
        size_t count;
        const wchar_t* cdFallback;  // the text of a code without a row; EDSDK's is empty
        const wchar_t* prFallback;
    } values;
    unsigned traits;  // PropertyTrait flags
    struct {
        int listId;  // 0: the dialog shows no list for it
        int labelId;
        unsigned labelString;
    } dialog;

    bool Has(PropertyTrait trait) const { return (traits & trait) != 0; }
};

// The property's row; every property has one.
const PropertyRow& PropertyRowOf(CameraProperty property);

inline bool HasEdsPath(CameraProperty property) {
    return PropertyRowOf(property).eds.id != kNoEdsProperty;
}

// The properties in the order the settings dialog asks for their lists (listPosition).
extern const std::array<CameraProperty, kCameraPropertyCount> kPropertiesInListOrder;
