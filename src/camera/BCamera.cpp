#include "camera/CameraTraces.h"
#include "camera/BCamera.h"

#include <cwchar>

#include "base/TraceLog.h"
#include "camera/SehGuard.h"
#include "base/RegistryValues.h"

namespace {

struct QualityEntry {
    int32_t code;
    int32_t stringId;
};

// EDSDK image-quality codes and the string ids of their display texts: newer bodies report the
// first set, older ones the second (chosen by device sub-type when the camera connects).
constexpr QualityEntry kQualityNew[] = {
    {0x0010FF0F, 100}, {0x0510FF0F, 101}, {0x0610FF0F, 123}, {0x0210FF0F, 139},
    {0x0013FF0F, 140}, {0x0012FF0F, 141}, {0x0113FF0F, 142}, {0x0112FF0F, 143},
    {0x0213FF0F, 144}, {0x0212FF0F, 145}, {0x0E13FF0F, 146}, {0x0E12FF0F, 147},
    {0x0F13FF0F, 148}, {0x1013FF0F, 149},
};
constexpr QualityEntry kQualityLegacy[] = {
    {0x001F000F, 195}, {0x051F000F, 196}, {0x061F000F, 197}, {0x021F000F, 198},
    {0x00130000, 199}, {0x00120000, 200}, {0x01130000, 201}, {0x01120000, 202},
    {0x02130000, 203}, {0x02120000, 204},
};

const char* LoadFailureTrace(CameraSdk sdk) {
    switch (sdk) {
        case CameraSdk::PRSDK: return camera_trace::kPrLoadFailed;
        case CameraSdk::CDSDK: return camera_trace::kCdLoadFailed;
        case CameraSdk::EDSDK: return camera_trace::kEdLoadFailed;
        default: return nullptr;
    }
}

}  // namespace

CameraSdk ChooseCameraSdk(CameraAppLink& app) {
    uint32_t sdkver = 0;
    if (app.InitRecordSdk(&sdkver)) return CameraSdkFromValue(sdkver);
    uint32_t value = 0;
    if (!registry::ReadCaptureSdkDword(registry::kCameraVersion, &value)) return CameraSdk::PRSDK;
    CameraSdk sdk = CameraSdkFromValue(value);
    return sdk == CameraSdk::None ? CameraSdk::PRSDK : sdk;
}

BCamera::BCamera(CameraAppLink& app) : m_app(app) {
    trace::Line(camera_trace::kNewInstance);
    trace::Line(camera_trace::kConstructor);

    const CameraSdk sdk = ChooseCameraSdk(m_app);
    SetActiveCameraSdk(sdk);

    m_app.ReloadCulture();

    HMODULE library = nullptr;
    if (const wchar_t* name = SdkLibraryName(sdk)) {
        library = LoadSdkLibrary(name, m_app.ModuleDirectory());
        if (!library) trace::Line(LoadFailureTrace(sdk));
    }
    switch (sdk) {
        case CameraSdk::PRSDK: m_sdk.pr = library; break;
        case CameraSdk::CDSDK: m_sdk.cd = library; break;
        case CameraSdk::EDSDK: m_sdk.ed = library; break;
        default: break;
    }

    if (sdk == CameraSdk::EDSDK) {
        m_dwNotifyThreadId = GetCurrentThreadId();
        trace::Format(camera_trace::kMainThreadId, static_cast<int>(m_dwNotifyThreadId));
        FillQualityMaps();
    }

    if (!library) {
        trace::Line(camera_trace::kNoSdkLibrary);
        return;
    }
    if (!BindEntryPoints(sdk, library)) {
        FreeSdkLibraries();
        trace::Line(camera_trace::kNoSdkLibrary);
        return;
    }

    if (sdk == CameraSdk::CDSDK) {
        cdVersionInfo version{};
        version.Size = sizeof version;
        version.MajorVersion = 7;
        cdError err = CDSDK_FN(CDStartSDK)(&version, 0);
        if (!CdSucceeded(err)) ReportError(FormatSdkError(err));
    }
}

BCamera::~BCamera() {
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK:
            if (m_sdk.pr) {
                DWORD faultCode = 0;
                if (!CallGuarded([] { PRSDK_FN(PR_FinishSDK)(); }, &faultCode))
                    trace::Format(camera_trace::kPrFinishFault,
                                  static_cast<unsigned>(GetLastError()));
            }
            break;
        case CameraSdk::CDSDK:
            if (m_sdk.cd) CallGuarded([] { CDSDK_FN(CDFinishSDK)(); });
            break;
        default: break;
    }
    FreeSdkLibraries();
    m_live.findFaces = false;
    m_pctrlVideo = nullptr;
    m_qualityMaps.newer.clear();
    m_qualityMaps.legacy.clear();
}

void BCamera::FreeSdkLibraries() {
    const CameraSdk sdk = ActiveCameraSdk();
    for (HMODULE* h : {&m_sdk.pr, &m_sdk.cd, &m_sdk.ed}) {
        if (*h) FreeLibrary(*h);
        *h = nullptr;
    }
    ClearEntryPoints(sdk);
}

void BCamera::FillQualityMaps() {
    for (const QualityEntry& e : kQualityNew) m_qualityMaps.newer[e.code] = e.stringId;
    for (const QualityEntry& e : kQualityLegacy) m_qualityMaps.legacy[e.code] = e.stringId;
}

HMODULE BCamera::SdkLibrary() const {
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: return m_sdk.pr;
        case CameraSdk::CDSDK: return m_sdk.cd;
        case CameraSdk::EDSDK: return m_sdk.ed;
        default: return nullptr;
    }
}

bool BCamera::IsSdkLoaded() const {
    return ActiveCameraSdk() == CameraSdk::None || SdkLibrary() != nullptr;
}

const wchar_t* BCamera::GetModelName() {
    if (ActiveCameraSdk() == CameraSdk::EDSDK) {
        m_szModelName[0] = L'\0';
        int n = MultiByteToWideChar(CP_ACP, 0, m_eds.modelName, -1, m_szModelName, kTextLength);
        if (n <= 0) m_szModelName[0] = L'\0';
        m_szModelName[kTextLength - 1] = L'\0';
        size_t len = wcslen(m_szModelName);
        if (len > 0) m_szModelName[len - 1] = L'\0';
    }
    return m_szModelName;
}

void BCamera::SetVideoTarget(HWND hwndCapture, ZrvVideoControl* control, HWND videoWnd) {
    m_pctrlVideo = control;
    m_pVideoWnd = control ? videoWnd : nullptr;
    m_hWndCapture = hwndCapture;
}
