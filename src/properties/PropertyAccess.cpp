// Reading and writing the shooting properties: the current value as its display text, and a
// display text back into the camera. PRSDK and CDSDK are called on the calling thread; EDSDK
// requests go to the camera worker thread while the caller waits.

#include <cstring>
#include <cwchar>

#include "camera/BCamera.h"
#include "camera/CameraErrors.h"
#include "properties/CdValueWalk.h"
#include "properties/EdsRequests.h"
#include "properties/PropertyTraces.h"
#include "properties/PropertyValues.h"

namespace {

using P = CameraProperty;

// Settings CDSDK reads as a pair of values: flash (mode, compensation) and image format
// (quality, size).
struct CdPairPart {
    CdAccess access;
    FARPROC CdSdkTable::*get;
    int index;  // of the property's value in the pair
};

// Both parts of a pair use the same getter and differ only in index. If the image format reads as
// quality 3 and size 1, CompressionQuality takes 3 and ImageSize takes 1.
constexpr CdPairPart kCdPairParts[] = {
    {CdAccess::FlashMode, &CdSdkTable::CDGetFlashSetting, 0},
    {CdAccess::FlashCompensation, &CdSdkTable::CDGetFlashSetting, 1},
    {CdAccess::CompressionQuality, &CdSdkTable::CDGetImageFormatAttribute, 0},
    {CdAccess::ImageSize, &CdSdkTable::CDGetImageFormatAttribute, 1},
};

// Null tells GetCdProperty that the setting is not half of a pair and must be read another way.
const CdPairPart* CdPairPartOf(CdAccess access) {
    for (const CdPairPart& part : kCdPairParts)
        if (part.access == access) return &part;
    return nullptr;
}

// The target must hold kTextLength characters, because wcsncpy pads short texts with zeros up to
// its limit. It writes no terminator when it cuts a long text, so the last character is set by
// hand. A null source gives an empty text.
void CopyText(wchar_t* to, const wchar_t* from) {
    std::wcsncpy(to, from ? from : L"", BCamera::kTextLength - 1);
    to[BCamera::kTextLength - 1] = L'\0';
}

// Casts a g_cdSdk slot to a typed function without any check, so Fn must fit the slot's real
// signature.
template <class Fn>
Fn CdCall(FARPROC CdSdkTable::*slot) {
    return reinterpret_cast<Fn>(g_cdSdk.*slot);
}
using CdGetFn = decltype(&::CDGetAvValue);
using CdGetPairFn = decltype(&::CDGetFlashSetting);
using CdSetFn = decltype(&::CDSetAvValue);

// Size of the buffer a release setting is written from, and so also the largest size passed to the
// SDK.
constexpr uint32_t kReleaseValueBytes = 256;

cdHSource Source(void* handle) { return static_cast<cdHSource>(handle); }
prHandle PrCamera(void* handle) { return static_cast<prHandle>(handle); }

}  // namespace

void BCamera::ReportNotConnected() { ReportError(camera_errors::kNotConnected); }

void BCamera::ReportCdFailure(uint32_t result) { ReportError(FormatSdkError(result)); }

// EDSDK image sizes are looked up through m_pQualityMap instead of PropertyValueText. The lambda
// supplies resource strings from m_app for the display text.
bool BCamera::EdsImageSizeTextOf(uint32_t code, std::wstring* text) const {
    return EdsImageSizeText(m_pQualityMap, code, [this](int id) { return m_app.ResourceString(id); }, text);
}

// The reverse lookup, using the same map and strings. When it returns false the setter has no code
// to write.
bool BCamera::EdsImageSizeCodeOf(const wchar_t* text, uint32_t* code) const {
    return EdsImageSizeCode(m_pQualityMap, text, [this](int id) { return m_app.ResourceString(id); }, code);
}

// ---------------------------------------------------------------------------------------------
// Getters

const wchar_t* BCamera::GetProperty(CameraProperty property) {
    // Each property has its own slot, so texts of different properties can be held side by side.
    // The next read of the same property overwrites its text, so a caller that needs the old one
    // must copy it.
    wchar_t* text = m_szPropertyText[static_cast<int>(property)];
    // Cleared before anything can fail, so a failed read returns an empty text and not the
    // previous one.
    text[0] = L'\0';
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: return GetPrProperty(property, text);
        case CameraSdk::CDSDK: return GetCdProperty(property, text);
        case CameraSdk::EDSDK:
            switch (PropertyRowOf(property).eds.route) {
                case EdsRoute::Own: return GetEdsProperty(property, text);
                case EdsRoute::CdsdkBranch: return GetCdProperty(property, text);
                case EdsRoute::Silent: return text;
            }
            return text;
        // With no SDK in force the text is empty and nothing is reported.
        default: return text;
    }
}

const wchar_t* BCamera::GetPrProperty(CameraProperty property, wchar_t* text) {
    if (!m_hPrCamera) {
        ReportNotConnected();
        return text;
    }
    const PropertyRow& row = PropertyRowOf(property);
    // Starts at zero because the camera fills only readBytes of it. A one-byte read of 5 therefore
    // gives 5, with no stray upper bytes.
    uint32_t value = 0;
    // The size is passed by address, so it needs a variable of its own and cannot point into the
    // constant row.
    prUInt32 size = row.pr.readBytes;
    // A failed PRSDK read gives an empty text without a report, unlike a failed CDSDK read.
    if (PRSDK_FN(PR_GetDevicePropValue)(PrCamera(m_hPrCamera), row.pr.code, &size, &value) != prOK)
        return text;
    CopyText(text, PropertyValueText(property, CameraSdk::PRSDK, value));
    return text;
}

const wchar_t* BCamera::GetCdProperty(CameraProperty property, wchar_t* text) {
    if (!m_hCdSource) {
        ReportNotConnected();
        return text;
    }
    const PropertyRow& row = PropertyRowOf(property);
    const uint16_t marker = row.cd.marker;
    cdHSource source = Source(m_hCdSource);
    uint32_t value = marker;
    cdError e = cdOK;
    // The pair test comes first because the flash and image-format settings have no single-value
    // getter. Both halves start from the marker, and the part's index then picks the one that
    // belongs to this property.
    if (const CdPairPart* part = CdPairPartOf(row.cd.access)) {
        cdUInt16 pair[2] = {marker, marker};
        e = CdCall<CdGetPairFn>(part->get)(source, &pair[0], &pair[1]);
        value = pair[part->index];
    } else if (row.cd.access == CdAccess::ValueCalls) {
        cdUInt16 v = marker;
        // The lookup result is used without a null test, so every property whose access is
        // ValueCalls needs an entry with a getter in kValueCalls.
        e = CdCall<CdGetFn>(CdValueCallsOf(property)->get)(source, &v);
        value = v;
    } else {  // CdAccess::ReleaseSetting
        // Asked first so that a setting the camera does not have gives an empty text without an
        // error. HasReleaseSetting reports SDK failures itself.
        if (!HasReleaseSetting(row.cd.setting)) return text;
        // Two bytes are read into a 32-bit value. The marker is 16 bits wide, so the upper half is
        // already zero: a marker of 0xFFFF followed by a read of 2 gives 2.
        e = CDSDK_FN(CDGetRelCamSettingData)(source, row.cd.setting, 2, &value);
    }
    if (!CdSucceeded(e)) {
        ReportCdFailure(e);
        return text;
    }
    CopyText(text, PropertyValueText(property, CameraSdk::CDSDK, value));
    return text;
}

const wchar_t* BCamera::GetEdsProperty(CameraProperty property, wchar_t* text) {
    // Properties with this trait go on without a camera reference and leave the refusal to the
    // SDK, so no missing camera is reported here.
    if (!PropertyRowOf(property).Has(kEdsGetsWithoutCamera) && !m_edsCamera) {
        ReportNotConnected();
        return text;
    }
    EdsPropertyRequest& r = eds_requests::ReadRecord();
    EdsUInt32& value = eds_requests::ReadValue();
    // The value is shared by all EDSDK reads, so what the previous property left there has to be
    // cleared.
    value = 0;
    // The record carries the address of the shared value, which is how the worker hands the data
    // back to this thread.
    r = {static_cast<EdsCameraRef>(m_edsCamera), PropertyRowOf(property).eds.id, 0, sizeof value,
         &value, EDS_ERR_OK};
    eds_requests::PostAndWait(WM_USER_THREAD_GET_EDS_PROPERTY_DATA, reinterpret_cast<WPARAM>(&r),
                              property_traces::kEventCreationError);
    if (r.result != EDS_ERR_OK) return text;
    // Image size is the one property whose EDSDK text comes from the quality map and not from the
    // value rows.
    if (property == P::ImageSize) {
        std::wstring imageSize;
        EdsImageSizeTextOf(value, &imageSize);
        CopyText(text, imageSize.c_str());
    } else
        CopyText(text, PropertyValueText(property, CameraSdk::EDSDK, value));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Setters

bool BCamera::SetProperty(CameraProperty property, const wchar_t* text) {
    // A null text is handled as an empty one, so the setters below can compare and look it up
    // without testing for null.
    if (!text) text = L"";
    // The choice mirrors GetProperty, so a property is written through the same SDK it is read
    // from.
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: return SetPrProperty(property, text);
        case CameraSdk::CDSDK: return SetCdProperty(property, text);
        case CameraSdk::EDSDK:
            switch (PropertyRowOf(property).eds.route) {
                case EdsRoute::Own: return SetEdsProperty(property, text);
                case EdsRoute::CdsdkBranch: return SetCdProperty(property, text);
                case EdsRoute::Silent: return false;
            }
            return false;
        default: return false;
    }
}

bool BCamera::SetPrProperty(CameraProperty property, const wchar_t* text) {
    if (!m_hPrCamera) {
        ReportNotConnected();
        return false;
    }
    const PropertyRow& row = PropertyRowOf(property);
    // The write takes only the low writeBytes of this value. With a width of 2, code 0x0102 goes
    // out as the bytes 02 01.
    uint32_t value = PropertyValueCode(property, CameraSdk::PRSDK, text);
    // The camera confirms a write with a property-change event, not with the result.
    PRSDK_FN(PR_SetDevicePropValue)(PrCamera(m_hPrCamera), row.pr.code, row.pr.writeBytes, &value);
    return true;
}

bool BCamera::SetCdProperty(CameraProperty property, const wchar_t* text) {
    if (!m_hCdSource) {
        ReportNotConnected();
        return false;
    }
    const PropertyRow& row = PropertyRowOf(property);
    cdHSource source = Source(m_hCdSource);

    // Flash compensation has no enumeration to search, so its text is turned straight into a code.
    // If that code is kCdNoFlashCompensation there is nothing to write, and the call ends with
    // true. The same constant fills the mode argument, because only the compensation is being set
    // here.
    if (row.cd.access == CdAccess::FlashCompensation) {
        uint32_t code = PropertyValueCode(property, CameraSdk::CDSDK, text);
        if (code == kCdNoFlashCompensation) return true;
        cdError e = CDSDK_FN(CDSetFlashSetting)(source, kCdNoFlashCompensation,
                                                static_cast<cdUInt16>(code));
        if (!CdSucceeded(e)) {
            ReportCdFailure(e);
            return false;
        }
        return true;
    }
    // A setting the camera lacks ends the call before any walk, without an error of its own.
    if (row.cd.access == CdAccess::ReleaseSetting && !HasReleaseSetting(row.cd.setting))
        return false;

    cdUInt16 currentQuality = 0xFFFF, currentSize = 0xFFFF;
    // The image-format call writes quality and size together, so the half that is not being
    // changed must be read first. With quality 3 and size 0 in the camera, choosing size 2 writes
    // the pair 3 and 2.
    if (row.cd.access == CdAccess::ImageSize || row.cd.access == CdAccess::CompressionQuality) {
        cdError e = CDSDK_FN(CDGetImageFormatAttribute)(source, &currentQuality, &currentSize);
        if (!CdSucceeded(e)) {
            ReportCdFailure(e);
            return false;
        }
    }

    // Offered texts are copied before comparing so that they are cut to the same length as the
    // texts the getters return. A text read earlier and passed back in then matches even if it had
    // been shortened.
    wchar_t* scratch = m_szPropertyText[kScratchPropertyText];
    bool found = false;
    uint32_t value = row.cd.marker;
    // The code is found by searching what the camera offers now, so a value it does not offer is
    // not written. The first match wins: if 0, 8 and 16 are offered and the text belongs to 8,
    // value becomes 8 and 16 is not visited. Values sharing one fall-back text resolve to the
    // first of them.
    CdWalkResult walk = WalkCdValues(property, source, false, [&](uint32_t offered) {
        CopyText(scratch, PropertyValueText(property, CameraSdk::CDSDK, offered));
        if (std::wcscmp(scratch, text) != 0) return false;
        found = true;
        value = offered;
        return true;
    });
    // A failed release stops the write even when a match was found. A reset error takes precedence
    // when choosing which one to report.
    if (walk.resetFailed || walk.releaseFailed) {
        ReportCdFailure(walk.resetFailed ? walk.resetError : walk.releaseError);
        return false;
    }
    // A text the camera does not offer counts as nothing to do: the result is true and the camera
    // keeps its value.
    if (!found) return true;

    cdError e = cdOK;
    // The value, flash and image-format setters take 16-bit arguments. The release setting below
    // copies the full 32-bit value instead.
    const cdUInt16 v16 = static_cast<cdUInt16>(value);
    switch (row.cd.access) {
        case CdAccess::ValueCalls:
            // As in the getter, the table entry must exist, and here its set member must not be
            // null.
            e = CdCall<CdSetFn>(CdValueCallsOf(property)->set)(source, v16);
            break;
        case CdAccess::FlashMode:
            // The second argument is the constant for no compensation, since only the mode was
            // chosen.
            e = CDSDK_FN(CDSetFlashSetting)(source, v16, kCdNoFlashCompensation);
            break;
        case CdAccess::ImageSize:
            e = CDSDK_FN(CDSetImageFormatAttribute)(source, currentQuality, v16);
            break;
        case CdAccess::CompressionQuality:
            e = CDSDK_FN(CDSetImageFormatAttribute)(source, v16, currentSize);
            break;
        case CdAccess::ReleaseSetting: {
            // Written in the size the camera gave for its values, from a buffer that is wide
            // enough whatever size it named.
            uint8_t data[kReleaseValueBytes] = {};
            // The buffer starts zeroed, so bytes beyond the value are zero. Value 5 goes out as 05
            // 00 when the element size is 2 and as 05 00 00 00 when it is 4. A reported size of
            // 300 is cut to 256, the length of the buffer.
            std::memcpy(data, &value, sizeof value);
            const uint32_t size = walk.elementSize < kReleaseValueBytes ? walk.elementSize
                                                                        : kReleaseValueBytes;
            e = CDSDK_FN(CDSetRelCamSettingData)(source, row.cd.setting, size, data);
            break;
        }
        // Handled before the walk and never reached here; the case only keeps the switch complete.
        case CdAccess::FlashCompensation: break;
    }
    if (!CdSucceeded(e)) {
        ReportCdFailure(e);
        return false;
    }
    return true;
}

bool BCamera::SetEdsProperty(CameraProperty property, const wchar_t* text) {
    // Properties with this trait are posted even without a camera reference, as with the matching
    // trait for reads.
    if (!PropertyRowOf(property).Has(kEdsSetsWithoutCamera) && !m_edsCamera) {
        ReportNotConnected();
        return false;
    }
    EdsUInt32& value = eds_requests::WriteValue();
    if (property == P::ImageSize) {
        uint32_t code = 0;
        // A text without an image-size code is treated as nothing to do, so true is returned and
        // no request is posted.
        if (!EdsImageSizeCodeOf(text, &code)) return true;
        // The value is stored before posting because the worker reads it through the pointer in
        // the record.
        value = code;
    } else {
        value = PropertyValueCode(property, CameraSdk::EDSDK, text);
    }
    EdsPropertyRequest& r = eds_requests::WriteRecord();
    r = {static_cast<EdsCameraRef>(m_edsCamera), PropertyRowOf(property).eds.id, 0, sizeof value,
         &value, EDS_ERR_OK};
    eds_requests::PostAndWait(WM_USER_THREAD_SET_EDS_PROPERTY_DATA, reinterpret_cast<WPARAM>(&r),
                              property_traces::kEventCreationError);
    return r.result == EDS_ERR_OK;
}

// ---------------------------------------------------------------------------------------------

bool BCamera::HasReleaseSetting(uint32_t settingId) {
    const CameraSdk sdk = ActiveCameraSdk();
    // The list of release settings is a CDSDK matter, so with the other two SDKs the answer is
    // true without asking any camera.
    if (sdk == CameraSdk::PRSDK || sdk == CameraSdk::EDSDK) return true;
    if (!m_hCdSource) {
        ReportNotConnected();
        return false;
    }
    cdHEnum enumeration = nullptr;
    cdError e = CDSDK_FN(CDEnumRelCamSettingReset)(Source(m_hCdSource), &enumeration);
    if (!CdSucceeded(e)) {
        // A handle filled in by a failed reset is still released, and only the reset error is
        // reported.
        if (enumeration) CDSDK_FN(CDEnumRelCamSettingRelease)(enumeration);
        ReportCdFailure(e);
        return false;
    }
    bool found = false;
    cdRelCamSettingElem item{};
    // The limit is tested before next is called, so at most 1024 settings are read even if the SDK
    // never signals the end. A failed next ends the search without an error.
    for (uint32_t n = 0; n < kCdEnumerationLimit &&
                         CdSucceeded(CDSDK_FN(CDEnumRelCamSettingNext)(enumeration, &item));
         ++n) {
        if (item.SettingId == settingId) {
            found = true;
            break;
        }
    }
    // Released whether or not the setting was found. If the release fails the answer is false,
    // even after a match.
    e = CDSDK_FN(CDEnumRelCamSettingRelease)(enumeration);
    if (!CdSucceeded(e)) {
        ReportCdFailure(e);
        return false;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// One getter and one setter per property.

const wchar_t* BCamera::GetShootingMode() { return GetProperty(CameraProperty::ShootingMode); }
// These getters return a pointer into the camera object's own text slots, so callers must not free
// it. An empty text can mean a failed read as well as a value without a text.
const wchar_t* BCamera::GetTvValue() { return GetProperty(CameraProperty::TvValue); }
const wchar_t* BCamera::GetAvValue() { return GetProperty(CameraProperty::AvValue); }
const wchar_t* BCamera::GetWhiteBalance() { return GetProperty(CameraProperty::WhiteBalance); }
const wchar_t* BCamera::GetAutoFocusDistance() {
    return GetProperty(CameraProperty::AutoFocusDistance);
}
const wchar_t* BCamera::GetAutoFocusLight() { return GetProperty(CameraProperty::AutoFocusLight); }
const wchar_t* BCamera::GetExposureCompensation() {
    return GetProperty(CameraProperty::ExposureCompensation);
}
// When CDSDK reads flash compensation and flash mode as a pair, each getter makes its own call and
// keeps only its half.
const wchar_t* BCamera::GetFlashCompensation() {
    return GetProperty(CameraProperty::FlashCompensation);
}
const wchar_t* BCamera::GetFlashMode() { return GetProperty(CameraProperty::FlashMode); }
const wchar_t* BCamera::GetISOSpeed() { return GetProperty(CameraProperty::ISOSpeed); }
const wchar_t* BCamera::GetPhotoEffect() { return GetProperty(CameraProperty::PhotoEffect); }
const wchar_t* BCamera::GetFocusPoint() { return GetProperty(CameraProperty::FocusPoint); }
const wchar_t* BCamera::GetColorGain() { return GetProperty(CameraProperty::ColorGain); }
const wchar_t* BCamera::GetContrast() { return GetProperty(CameraProperty::Contrast); }
const wchar_t* BCamera::GetBeep() { return GetProperty(CameraProperty::Beep); }
const wchar_t* BCamera::GetImageSize() { return GetProperty(CameraProperty::ImageSize); }
const wchar_t* BCamera::GetCompressionQuality() {
    return GetProperty(CameraProperty::CompressionQuality);
}
const wchar_t* BCamera::GetSharpness() { return GetProperty(CameraProperty::Sharpness); }
const wchar_t* BCamera::GetMeteringMode() { return GetProperty(CameraProperty::MeteringMode); }

// True from these setters does not prove that the camera changed: under CDSDK, a text it does not
// offer also gives true. Reading the property again shows the value in force.
bool BCamera::SetShootingMode(const wchar_t* text) {
    return SetProperty(CameraProperty::ShootingMode, text);
}
bool BCamera::SetTvValue(const wchar_t* text) { return SetProperty(CameraProperty::TvValue, text); }
bool BCamera::SetAvValue(const wchar_t* text) { return SetProperty(CameraProperty::AvValue, text); }
bool BCamera::SetWhiteBalance(const wchar_t* text) {
    return SetProperty(CameraProperty::WhiteBalance, text);
}
bool BCamera::SetAutoFocusDistance(const wchar_t* text) {
    return SetProperty(CameraProperty::AutoFocusDistance, text);
}
bool BCamera::SetAutoFocusLight(const wchar_t* text) {
    return SetProperty(CameraProperty::AutoFocusLight, text);
}
bool BCamera::SetExposureCompensation(const wchar_t* text) {
    return SetProperty(CameraProperty::ExposureCompensation, text);
}
bool BCamera::SetFlashCompensation(const wchar_t* text) {
    return SetProperty(CameraProperty::FlashCompensation, text);
}
bool BCamera::SetFlashMode(const wchar_t* text) {
    return SetProperty(CameraProperty::FlashMode, text);
}
bool BCamera::SetISOSpeed(const wchar_t* text) {
    return SetProperty(CameraProperty::ISOSpeed, text);
}
bool BCamera::SetPhotoEffect(const wchar_t* text) {
    return SetProperty(CameraProperty::PhotoEffect, text);
}
bool BCamera::SetFocusPoint(const wchar_t* text) {
    return SetProperty(CameraProperty::FocusPoint, text);
}
bool BCamera::SetColorGain(const wchar_t* text) {
    return SetProperty(CameraProperty::ColorGain, text);
}
bool BCamera::SetContrast(const wchar_t* text) {
    return SetProperty(CameraProperty::Contrast, text);
}
bool BCamera::SetBeep(const wchar_t* text) { return SetProperty(CameraProperty::Beep, text); }
// Under CDSDK, image size and compression quality each rewrite the shared pair. Setting both takes
// two calls, and the second reads the pair again, so it keeps what the first one wrote.
bool BCamera::SetImageSize(const wchar_t* text) {
    return SetProperty(CameraProperty::ImageSize, text);
}
bool BCamera::SetCompressionQuality(const wchar_t* text) {
    return SetProperty(CameraProperty::CompressionQuality, text);
}
bool BCamera::SetSharpness(const wchar_t* text) {
    return SetProperty(CameraProperty::Sharpness, text);
}
bool BCamera::SetMeteringMode(const wchar_t* text) {
    return SetProperty(CameraProperty::MeteringMode, text);
}
