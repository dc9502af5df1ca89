// Zoom and auto-focus for the capture dialog.

#include <vector>

#include "camera/BCamera.h"
#include "properties/EdsRequests.h"
#include "properties/PropertyTraces.h"

namespace {

constexpr uint32_t kPrDescriptionSize = 1024;
constexpr uint32_t kPrZoomBytes = 2;
constexpr uint32_t kAutoFocusNotDone = 0x80004001;  // E_NOTIMPL

prHandle PrCamera(void* handle) { return static_cast<prHandle>(handle); }
cdHSource Source(void* handle) { return static_cast<cdHSource>(handle); }

}  // namespace

bool BCamera::GetZoomRange(int32_t* first, int32_t* second) {
    *first = -1;
    *second = -1;
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: {
            if (!m_hPrCamera) {
                ReportNotConnected();
                return false;
            }
            std::vector<uint8_t> desc(kPrDescriptionSize, 0);
            prUInt32 size = kPrDescriptionSize;
            if (PRSDK_FN(PR_GetDevicePropDesc)(PrCamera(m_hPrCamera), prPTP_DEV_PROP_ZOOM_POS,
                                               &size, desc.data()) != prOK)
                return false;
            const uint16_t code = static_cast<uint16_t>(desc[0] | (desc[1] << 8));
            if (code != prPTP_DEV_PROP_ZOOM_POS || desc[4] != prPTP_GET_SET) return false;
            // Range form: minimum, maximum, step, each as wide as the value.
            const uint32_t maximum = prPTP_DESC_FORM_OFFSET(kPrZoomBytes) + 1 + kPrZoomBytes;
            const int32_t largest = desc[maximum] | (desc[maximum + 1] << 8);
            *first = largest;
            *second = largest;
            return true;
        }
        case CameraSdk::CDSDK: {
            if (!m_hCdSource) {
                ReportNotConnected();
                return false;
            }
            cdUInt32 optical = 0, digital = 0;
            cdError e = CDSDK_FN(CDGetMaximumZoomPos)(Source(m_hCdSource), &optical, &digital);
            if (!CdSucceeded(e)) {
                ReportCdFailure(e);
                return false;
            }
            *first = static_cast<int32_t>(optical);
            *second = static_cast<int32_t>(digital);
            return true;
        }
        default: return false;
    }
}

bool BCamera::GetZoomPosition(int32_t* position) {
    *position = -1;
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: {
            if (!m_hPrCamera) {
                ReportNotConnected();
                return false;
            }
            uint16_t value = 0;
            prUInt32 size = kPrZoomBytes;
            PRSDK_FN(PR_GetDevicePropValue)(PrCamera(m_hPrCamera), prPTP_DEV_PROP_ZOOM_POS, &size,
                                            &value);
            *position = value;
            return true;
        }
        case CameraSdk::CDSDK: {
            if (!m_hCdSource) {
                ReportNotConnected();
                return false;
            }
            cdUInt32 value = 0;
            cdError e = CDSDK_FN(CDGetZoomPos)(Source(m_hCdSource), &value);
            if (!CdSucceeded(e)) {
                ReportCdFailure(e);
                return false;
            }
            *position = static_cast<int32_t>(value);
            return true;
        }
        default: return false;
    }
}

bool BCamera::GetDigitalZoomMagnification(float* factor) {
    *factor = -1.0f;
    if (ActiveCameraSdk() == CameraSdk::PRSDK) {
        if (!m_hPrCamera) {
            ReportNotConnected();
            return false;
        }
        *factor = 0.0f;
        return true;
    }
    if (!m_hCdSource) {
        ReportNotConnected();
        return false;
    }
    cdURational magnification{};
    cdError e = CDSDK_FN(CDGetDZoomMagnification)(Source(m_hCdSource), &magnification);
    if (!CdSucceeded(e)) {
        ReportCdFailure(e);
        return false;
    }
    *factor = magnification.Numerator && magnification.Denominator
                  ? static_cast<float>(magnification.Numerator) /
                        static_cast<float>(magnification.Denominator)
                  : 0.0f;
    return true;
}

bool BCamera::SetZoomPosition(int32_t position) {
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: {
            if (!m_hPrCamera) {
                ReportNotConnected();
                return false;
            }
            const uint16_t value = static_cast<uint16_t>(position);
            PRSDK_FN(PR_SetDevicePropValue)(PrCamera(m_hPrCamera), prPTP_DEV_PROP_ZOOM_POS,
                                            kPrZoomBytes, &value);
            return true;
        }
        case CameraSdk::CDSDK: {
            if (!m_hCdSource) {
                ReportNotConnected();
                return false;
            }
            cdError e = CDSDK_FN(CDSetZoomPos)(Source(m_hCdSource), static_cast<cdUInt32>(position));
            if (!CdSucceeded(e)) {
                ReportCdFailure(e);
                return false;
            }
            return true;
        }
        case CameraSdk::EDSDK: return true;  // EDSDK bodies zoom by hand
        default: return false;
    }
}

uint32_t BCamera::SendAutoFocus(bool flag) {
    uint32_t& result = eds_requests::AutoFocusResult();
    result = kAutoFocusNotDone;
    if (ActiveCameraSdk() != CameraSdk::EDSDK || flag) return result;
    eds_requests::PostAndWait(WM_USER_THREAD_SEND_CMD_AUTOFOCUS, reinterpret_cast<WPARAM>(&result),
                              property_traces::kEventCreationError);
    return result;
}
