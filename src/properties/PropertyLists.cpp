// Listing the values a camera offers for each property: every value goes to the settings
// window as its code and display text, one synchronous fill message each, so the list is
// complete when the operation returns.

#include <cstring>
#include <set>
#include <vector>

#include "base/TraceLog.h"
#include "camera/BCamera.h"
#include "properties/CdValueWalk.h"
#include "properties/EdsRequests.h"
#include "properties/PropertyTraces.h"
#include "properties/PropertyValues.h"

namespace {

using P = CameraProperty;

namespace lines = property_traces;

// The EDSDK photo effects a camera with the property can take.
constexpr uint32_t kEdsPhotoEffects[] = {0x00, 0x05};

// The EDSDK metering list shows the PRSDK texts up to this code.
constexpr uint32_t kEdsMeteringWithPrsdkText = 0x07;

// Capacity of the description buffer. RetrievePrProperty passes it to the SDK as the size and
// later uses it to limit how many values it reads.
constexpr uint32_t kPrDescriptionSize = 1024;

// Reads a little-endian 16-bit value byte by byte, so p needs no alignment. Bytes 0x34, 0x12 give
// 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One value as the lists see it: its text, or null when a list that skips such values should
// skip it.
const wchar_t* ListText(P property, CameraSdk sdk, uint32_t code, const wchar_t* text) {
    if (text) return text;
    // Null makes the calling loop pass over the value, so it gets no entry at all.
    if (PropertyRowOf(property).Has(kListSkipsUnknownValues)) return nullptr;
    // Without the skip flag an unknown value stays in the list with whatever PropertyValueText
    // gives for it.
    return PropertyValueText(property, sdk, code);
}

}  // namespace

// SendMessageW returns after the window has handled the message, so text has to live only for the
// duration of this call. Callers test m_hWndSettings first; it is not tested here.
void BCamera::SendPropertyValue(CameraProperty property, uint32_t code, const wchar_t* text) {
    // The two trace lines bracket the send: a first line without the second means the window's
    // handler has not returned.
    const bool whiteBalance = property == P::WhiteBalance;
    if (whiteBalance) trace::Line(lines::kWhiteBalanceSending);
    SendMessageW(m_hWndSettings, PropertyRowOf(property).fillMessage, code,
                 reinterpret_cast<LPARAM>(text));
    if (whiteBalance) trace::Line(lines::kWhiteBalanceSent);
}

// Checks the connection of the active SDK, then hands over to that SDK's own listing method. With
// no known SDK active it does nothing.
void BCamera::RetrieveProperty(CameraProperty property) {
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK:
            if (!m_hPrCamera) {
                ReportNotConnected();
                return;
            }
            RetrievePrProperty(property);
            return;
        case CameraSdk::CDSDK:
            if (!m_hCdSource) {
                ReportNotConnected();
                return;
            }
            RetrieveCdProperty(property);
            return;
        case CameraSdk::EDSDK:
            // This comes before the connection test, so a property EDSDK cannot reach ends
            // silently even with no camera connected.
            if (!HasEdsPath(property)) return;
            // Rows with kEdsListsWithoutCamera, shooting mode and flash compensation, go on
            // without a camera, and their request then carries a null camera reference.
            if (!PropertyRowOf(property).Has(kEdsListsWithoutCamera) && !m_edsCamera) {
                ReportNotConnected();
                return;
            }
            RetrieveEdsProperty(property);
            return;
        default: return;
    }
}

// Fetches the property's PTP description as raw bytes, checks the header fields the row asks for,
// then walks the enumerated values. A description that fails a check leaves the list empty and
// reports nothing to the user.
void BCamera::RetrievePrProperty(CameraProperty property) {
    const PropertyRow& row = PropertyRowOf(property);
    const bool shootingMode = property == P::ShootingMode;
    std::vector<uint8_t> desc(kPrDescriptionSize, 0);
    prUInt32 size = kPrDescriptionSize;
    prResponse e = PRSDK_FN(PR_GetDevicePropDesc)(static_cast<prHandle>(m_hPrCamera), row.pr.code,
                                                  &size, desc.data());
    if (shootingMode) trace::Line(lines::kInsideShootingMode);
    if (e != prOK) return;
    // The first word repeats the property code, so a description of another property is dropped
    // before its values are read.
    if (Word(&desc[0]) != row.pr.code) {
        if (shootingMode) trace::Line(lines::kShootingModeCodeMismatch);
        return;
    }
    if (row.Has(kPrTestsDataType) && Word(&desc[2]) != prPTP_TYPE_UINT16) return;
    // A property that can be read but not set has no choices to offer.
    if (row.Has(kPrTestsGetSet) && desc[4] != prPTP_GET_SET) return;
    // The values in a description are as wide as the property is written.
    const uint32_t width = row.pr.writeBytes;
    const uint32_t form = prPTP_DESC_FORM_OFFSET(width);
    // The count and values below are laid out this way only in an enumeration; a range form has
    // other fields there.
    if (row.Has(kPrTestsFormFlag) && desc[form] != prPTP_FORM_ENUM) {
        if (shootingMode) trace::Line(lines::kShootingModeFormFlag);
        return;
    }
    // A 16-bit count follows the one-byte form flag, which puts the first value three bytes after
    // the flag.
    const uint32_t count = Word(&desc[form + 1]);
    if (shootingMode && count == 0) trace::Line(lines::kShootingModeNoElements);
    const uint32_t first = form + 3;
    // Whole values that fit behind the header. With first at 12 and a width of 2 this is (1024 -
    // 12) / 2 = 506, so a count of 65535 still cannot lead the loop past the buffer.
    const uint32_t fits = (kPrDescriptionSize - first) / width;

    std::set<uint32_t> sent;
    for (uint32_t i = 0; i < count && i < fits; ++i) {
        const uint8_t* p = &desc[first + i * width];
        // Values are widened without sign: a one-byte -2 travels on as 0xFE.
        const uint32_t code = width == 1 ? p[0] : Word(p);
        const wchar_t* text =
            ListText(property, CameraSdk::PRSDK, code,
                     FindPropertyValueText(property, CameraSdk::PRSDK, code));
        if (!text) continue;
        // insert reports false for a code already in the set, so a repeated ISO speed is listed
        // once. Other properties keep the camera's list as it is, repeats included.
        if (property == P::ISOSpeed && !sent.insert(code).second) continue;
        if (!m_hWndSettings) {
            if (shootingMode) trace::Line(lines::kNoSettingsWindow);
            continue;
        }
        SendPropertyValue(property, code, text);
    }
}

// Flash compensation has its own method; the other properties let WalkCdValues call back with each
// value. A release setting the camera lacks ends the operation without a report.
void BCamera::RetrieveCdProperty(CameraProperty property) {
    const PropertyRow& row = PropertyRowOf(property);
    if (property == P::FlashCompensation) {
        RetrieveCdFlashCompensation();
        return;
    }
    if (row.cd.access == CdAccess::ReleaseSetting && !HasReleaseSetting(row.cd.setting)) return;

    const bool imageFormat =
        row.cd.access == CdAccess::ImageSize || row.cd.access == CdAccess::CompressionQuality;
    // Used for image formats alone, where several formats can share one size or quality.
    std::set<uint32_t> sent;
    CdWalkResult walk =
        WalkCdValues(property, static_cast<cdHSource>(m_hCdSource), imageFormat,
                     [&](uint32_t value) {
                         // Each size or quality of the offered formats once, and never the
                         // missing value.
                         if (imageFormat && (value == cdNO_VALUE || !sent.insert(value).second))
                             return false;
                         // PropertyValueText is used directly here, without ListText, so this
                         // callback does not drop values for lack of a text.
                         if (m_hWndSettings)
                             SendPropertyValue(property, value,
                                               PropertyValueText(property, CameraSdk::CDSDK, value));
                         return false;
                     });
    // Aperture and shutter lists end quietly: a lens or mode without choices is no fault.
    if (property == P::AvValue || property == P::TvValue) return;
    // One failure is reported at most, and the reset error wins. Values sent before the failure
    // stay in the window.
    if (walk.resetFailed)
        ReportCdFailure(walk.resetError);
    else if (walk.releaseFailed)
        ReportCdFailure(walk.releaseError);
}

// CDSDK has no list of flash compensations: a camera that has one takes all of them.
void BCamera::RetrieveCdFlashCompensation() {
    const uint32_t current =
        PropertyValueCode(P::FlashCompensation, CameraSdk::CDSDK, GetFlashCompensation());
    // A camera without flash compensation gets this single entry instead of the full range.
    if (current == kCdNoFlashCompensation) {
        if (m_hWndSettings)
            SendPropertyValue(P::FlashCompensation, kCdNoFlashCompensation,
                              PropertyValueText(P::FlashCompensation, CameraSdk::CDSDK,
                                                kCdNoFlashCompensation));
        return;
    }
    if (!m_hWndSettings) return;
    for (int i = 0; i < kCdCompensationCount; ++i) {
        const uint16_t code = CdCompensationCode(i);
        SendPropertyValue(P::FlashCompensation, code,
                          PropertyValueText(P::FlashCompensation, CameraSdk::CDSDK, code));
    }
}

// Fills a request record, posts its address to the thread that makes the EDSDK call and waits for
// the answer. The record must be complete before PostAndWait.
void BCamera::RetrieveEdsProperty(CameraProperty property) {
    if (property == P::PhotoEffect) {
        // No description: a camera whose photo effect can be read takes these two.
        EdsPropertyRequest& r = eds_requests::ReadRecord();
        // The value read is not used afterwards; the read only shows whether the camera has the
        // property.
        EdsUInt32& value = eds_requests::ReadValue();
        value = 0;
        r = {static_cast<EdsCameraRef>(m_edsCamera), PropertyRowOf(property).eds.id, 0,
             sizeof value, &value, EDS_ERR_OK};
        if (!eds_requests::PostAndWait(WM_USER_THREAD_GET_EDS_PROPERTY_DATA,
                                       reinterpret_cast<WPARAM>(&r),
                                       property_traces::kListEventCreationError) ||
            r.result != EDS_ERR_OK || !m_hWndSettings)
            return;
        for (uint32_t code : kEdsPhotoEffects)
            SendPropertyValue(property, code,
                              PropertyValueText(property, CameraSdk::EDSDK, code));
        return;
    }

    EdsPropertyDesc& desc = eds_requests::Desc();
    // Clears what an earlier request may have left, so no old elements can be listed.
    std::memset(&desc, 0, sizeof desc);
    EdsDescriptionRequest& r = eds_requests::DescRecord();
    r = {static_cast<EdsCameraRef>(m_edsCamera), PropertyRowOf(property).eds.id, &desc, EDS_ERR_OK};
    // The order matters: r.result starts as EDS_ERR_OK and means something only once the wait has
    // succeeded.
    if (!eds_requests::PostAndWait(WM_USER_THREAD_GET_PROPERTY_DESC, reinterpret_cast<WPARAM>(&r),
                                   property_traces::kListEventCreationError) ||
        r.result != EDS_ERR_OK)
        return;

    // Keeps the count within the 128 elements of propDesc: -1 becomes 0 and 200 becomes 128.
    const int count = desc.numElements < 0 ? 0 : desc.numElements > 128 ? 128 : desc.numElements;
    std::set<uint32_t> sent;
    for (int i = 0; i < count; ++i) {
        const uint32_t code = static_cast<uint32_t>(desc.propDesc[i]);
        // Declared outside the switch because text may point into it until SendPropertyValue
        // returns.
        std::wstring imageSize;
        const wchar_t* text = nullptr;
        switch (property) {
            case P::ImageSize:
                if (!EdsImageSizeTextOf(code, &imageSize)) continue;
                text = imageSize.c_str();
                break;
            case P::FlashCompensation:
                // The table is keyed by the low byte: 0xFFFFFFF8 is looked up as 0xF8, \"- 1\".
                // The window still receives the full code.
                text = PropertyValueText(property, CameraSdk::EDSDK, code & 0xFF);
                break;
            case P::MeteringMode:
                // Code 0x02 has no EDSDK text but shows the PRSDK one; 0xFF is above the limit and
                // uses the EDSDK column.
                text = code <= kEdsMeteringWithPrsdkText
                           ? PropertyValueText(property, CameraSdk::PRSDK, code)
                           : PropertyValueText(property, CameraSdk::EDSDK, code);
                break;
            default:
                text = ListText(property, CameraSdk::EDSDK, code,
                                FindPropertyValueText(property, CameraSdk::EDSDK, code));
                break;
        }
        if (!text) continue;
        if (property == P::ISOSpeed && !sent.insert(code).second) continue;
        if (m_hWndSettings) SendPropertyValue(property, code, text);
    }
}

// One list operation per property.

void BCamera::RetrieveShootingMode() { RetrieveProperty(CameraProperty::ShootingMode); }
void BCamera::RetrieveTvValue() { RetrieveProperty(CameraProperty::TvValue); }
void BCamera::RetrieveAvValue() { RetrieveProperty(CameraProperty::AvValue); }
void BCamera::RetrieveWhiteBalance() { RetrieveProperty(CameraProperty::WhiteBalance); }
void BCamera::RetrieveAutoFocusDistance() { RetrieveProperty(CameraProperty::AutoFocusDistance); }
void BCamera::RetrieveAutoFocusLight() { RetrieveProperty(CameraProperty::AutoFocusLight); }
void BCamera::RetrieveExposureCompensation() {
    RetrieveProperty(CameraProperty::ExposureCompensation);
}
void BCamera::RetrieveFlashCompensation() { RetrieveProperty(CameraProperty::FlashCompensation); }
void BCamera::RetrieveFlashMode() { RetrieveProperty(CameraProperty::FlashMode); }
void BCamera::RetrieveISOSpeed() { RetrieveProperty(CameraProperty::ISOSpeed); }
// With EDSDK this offers a fixed pair of effects, sent once a trial read succeeds.
void BCamera::RetrievePhotoEffect() { RetrieveProperty(CameraProperty::PhotoEffect); }
void BCamera::RetrieveFocusPoint() { RetrieveProperty(CameraProperty::FocusPoint); }
void BCamera::RetrieveColorGain() { RetrieveProperty(CameraProperty::ColorGain); }
void BCamera::RetrieveContrast() { RetrieveProperty(CameraProperty::Contrast); }
void BCamera::RetrieveBeep() { RetrieveProperty(CameraProperty::Beep); }
void BCamera::RetrieveImageSize() { RetrieveProperty(CameraProperty::ImageSize); }
// With CDSDK, size and quality both come from the offered image formats, and each list removes its
// own repeats.
void BCamera::RetrieveCompressionQuality() { RetrieveProperty(CameraProperty::CompressionQuality); }
void BCamera::RetrieveSharpness() { RetrieveProperty(CameraProperty::Sharpness); }
void BCamera::RetrieveMeteringMode() { RetrieveProperty(CameraProperty::MeteringMode); }
