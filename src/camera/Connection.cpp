// Opening and closing the session with the camera, per SDK, and the SDKs' event handlers.

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/TraceLog.h"
#include "camera/CameraTraces.h"
#include "camera/BCamera.h"
#include "camera/CameraLock.h"
#include "camera/CameraErrors.h"
#include "camera/SdkOwners.h"
#include "camera/SehGuard.h"
#include "camera/Worker.h"

namespace {

// The PRSDK picture announced by the camera's last release event; Capture fetches it.
prObjectHandle g_prReleasedObject = 0;

struct DeviceMessage {
    EdsError code;
    const char* text;
};
constexpr DeviceMessage kDeviceMessages[] = {
    {0x81, "Device Busy"},
    {0x80, "Device Not Found"},
    {0x85, "Device Internal Error"},
    {0x89, "Device Error: Gate Changed"},
    {0x8A, "Device Error: Dial Changed"},
    {0x8B, "Device Not Installed"},
    {0x8C, "Device Error: Stay Awake"},
    {0x8D, "Device Not Released"},
};

const char* DeviceMessageText(EdsError rc) {
    for (const DeviceMessage& m : kDeviceMessages)
        if (m.code == rc) return m.text;
    return "Device Error";
}

void StoreModelName(wchar_t (&target)[BCamera::kTextLength], const std::wstring& name) {
    if (!ModelNameAccepted(name)) return;
    wcsncpy(target, name.c_str(), BCamera::kTextLength - 1);
    target[BCamera::kTextLength - 1] = L'\0';
}

// PRSDK event callback, on the SDK's event thread.
prResponse PRAPI PrEventHandler(prHandle, prContext, void* eventData) {
    if (!eventData) return 0;
    const auto* block = static_cast<const prPtpEventBlock*>(eventData);
    printf(camera_trace::kPrEventCode, block->EventCode);
    fflush(stdout);
    if (block->EventCode == prPTP_EVENT_RELEASED_DATA_READY) g_prReleasedObject = block->Parameter[0];
    return 0;
}

// CDSDK event callback, on the SDK's event thread.
cdUInt32 CDAPI CdEventHandler(cdUInt32 event, const void*, cdUInt32, cdContext context) {
    if (event & cdEVENT_INTERNAL) return 0;
    if ((event & cdEVENT_CATEGORY_MASK) == cdEVENT_CATEGORY_SHUTDOWN) {
        auto* camera = reinterpret_cast<BCamera*>(context);
        if (camera) {
            camera->m_bConnected = false;
            // The dialog may be detaching on its own thread: it does so under the camera lock.
            CameraLockScope lock(camera->CameraLock());
            if (camera->m_pCaptureDlg) camera->m_pCaptureDlg->ShowCameraNotConnected();
        }
    }
    return 0;
}

cdUInt32 CDAPI CdReleaseEventHandler(cdUInt32, const void*, cdUInt32, cdContext) { return 0; }

}  // namespace

prObjectHandle PrReleasedObject() { return g_prReleasedObject; }

bool ModelNameAccepted(const std::wstring& name) {
    std::wstring prefix = name.substr(0, 10);
    if (prefix.size() <= 5) return false;
    return prefix.substr(0, 5) != prefix.substr(prefix.size() - 5);
}

void BCamera::ResetLiveState() {
    for (int32_t& e : m_live.eyes) e = 0;
    for (float& h : m_live.history) h = -1.0f;
}

bool BCamera::Connect() {
    switch (ActiveCameraSdk()) {
        case CameraSdk::EDSDK: return ConnectEds();
        case CameraSdk::PRSDK: return ConnectPr();
        case CameraSdk::CDSDK: return ConnectCd();
        default:
            trace::Line(camera_trace::kConnectFailedNoSdk);
            return false;
    }
}

bool BCamera::DisConnect() {
    if (InTransfer()) {
        m_transfer.disconnect = true;  // ended by Capture once the SDK's call has returned
        return true;
    }
    switch (ActiveCameraSdk()) {
        case CameraSdk::EDSDK: return DisConnectEds();
        case CameraSdk::PRSDK: return DisConnectPr();
        case CameraSdk::CDSDK: return DisConnectCd();
        default:
            trace::Line(camera_trace::kDisconnectEnd);
            return false;
    }
}

// --- EDSDK -------------------------------------------------------------------------------

bool BCamera::ConnectEds() {
    // A worker left by a connection that failed or was never closed is ended first (its SDK
    // initialisation undone): one worker and one SDK initialisation per connection.
    if (worker::ThreadId()) EndEdsWorker();
    worker::Start(this);
    LONG result = 0;
    worker::RequestValue(WM_USER_THREAD_CONNECT_CAMERA, &result, camera_trace::kEventCreationError,
                         worker::kConnectTimeoutMs);
    const bool connected = result != 0;
    m_pQualityMap = m_eds.deviceSubType ? &m_qualityMaps.newer : &m_qualityMaps.legacy;
    trace::Line(connected ? camera_trace::kEdsConnected : camera_trace::kEdsNotConnected);
    return connected;
}

// Closes the session and the SDK on the worker, then ends the worker and waits until it has
// left its loop: afterwards no request still queued can use the camera or the SDK library.
void BCamera::EndEdsWorker() {
    worker::Request(WM_USER_THREAD_DISCONNECT_CAMERA, 0);
    worker::Quit();
    m_edsCamera = nullptr;
    m_bConnected = false;
}

// Camera worker thread.
void BCamera::OnConnectCamera(WPARAM resultParam, LPARAM eventParam) {
    // The requester's result is a LONG (worker::RequestValue): 1 connected, 0 not.
    auto* result = reinterpret_cast<LONG*>(resultParam);
    HANDLE* event = reinterpret_cast<HANDLE*>(eventParam);
    auto reply = [&](bool value) {
        trace::Line(camera_trace::kOnConnectEnd);
        if (result) *result = value ? 1 : 0;
        if (event && *event) SetEvent(*event);
    };

    trace::Line(camera_trace::kOnConnectBegin);
    m_bConnected = false;

    EdsError rc = EDSDK_FN(EdsInitializeSDK)();
    m_eds.sdkStarted = rc == 0;
    if (rc != 0) ReportError(FormatSdkError(rc));
    if (rc == 0) rc = FindEdsCamera();
    if (rc == 0) rc = OpenEdsSession();
    if (rc != 0) {
        trace::Format(camera_trace::kDeviceErrorCode, static_cast<long>(rc));
        MessageBoxA(nullptr, DeviceMessageText(rc), nullptr, MB_OK);
        reply(false);
        return;
    }

    LONG liveView = 0;
    bool live = OnBeginViewFinder(&liveView, nullptr);
    trace::Line(live ? camera_trace::kConnectLiveViewStarted : camera_trace::kConnectLiveViewFailed);

    char firmware[50] = {};
    EdsError fw = EDSDK_FN(EdsGetPropertyData)(static_cast<EdsCameraRef>(m_edsCamera),
                                               kEdsPropID_FirmwareVersion, 0, sizeof firmware, firmware);
    if (fw == 0) {
        firmware[sizeof firmware - 1] = '\0';
        trace::Format(camera_trace::kEdsFirmware, firmware);
        if (live) {
            m_bConnected = true;
            reply(true);
            return;
        }
    }
    reply(false);
}

// Camera worker thread: the first camera of the list, and its model.
EdsError BCamera::FindEdsCamera() {
    EdsRef list;
    EdsError rc = EDSDK_FN(EdsGetCameraList)(list.Out());
    if (rc != 0) {
        trace::Format(camera_trace::kEdsCameraListFailed, rc);
        return rc;
    }
    EdsUInt32 count = 0;
    rc = EDSDK_FN(EdsGetChildCount)(list.Get(), &count);
    if (rc == 0 && count == 0) rc = EDS_ERR_DEVICE_NOT_FOUND;
    if (rc != 0) {
        trace::Format(camera_trace::kEdsChildFailed, rc);
        return rc;
    }
    EdsBaseRef cameraRef = nullptr;
    rc = EDSDK_FN(EdsGetChildAtIndex)(list.Get(), 0, &cameraRef);
    m_edsCamera = cameraRef;
    if (rc != 0) return rc;
    if (!cameraRef) {
        rc = EDS_ERR_DEVICE_NOT_FOUND;
        trace::Format(camera_trace::kEdsNoChild, rc);
        return rc;
    }
    EdsDeviceInfo info{};
    rc = EDSDK_FN(EdsGetDeviceInfo)(static_cast<EdsCameraRef>(m_edsCamera), &info);
    if (rc != 0) {
        trace::Format(camera_trace::kEdsDeviceInfoFailed, rc);
        return rc;
    }
    m_eds.deviceSubType = info.deviceSubType;
    memcpy(m_eds.modelName, info.szDeviceDescription, sizeof m_eds.modelName);
    m_eds.modelName[kTextLength - 1] = '\0';
    trace::Format(camera_trace::kEdsModelName, m_eds.modelName);
    return 0;
}

// Camera worker thread: the event handlers, the session, and pictures to the computer.
EdsError BCamera::OpenEdsSession() {
    auto cameraRef = static_cast<EdsCameraRef>(m_edsCamera);
    if (EdsError rc = EDSDK_FN(EdsSetPropertyEventHandler)(cameraRef, kEdsPropertyEvent_All,
                                                           BCamera::OnEdsPropertyEvent, this))
        return rc;
    if (EdsError rc = EDSDK_FN(EdsSetObjectEventHandler)(cameraRef, kEdsObjectEvent_All,
                                                         BCamera::OnEdsObjectEvent, this))
        return rc;
    if (EdsError rc = EDSDK_FN(EdsOpenSession)(cameraRef)) return rc;
    EdsUInt32 saveTo = kEdsSaveTo_Host;  // pictures come to the computer, not the card
    if (EdsError rc = EDSDK_FN(EdsSetPropertyData)(cameraRef, kEdsPropID_SaveTo, 0, sizeof saveTo, &saveTo))
        return rc;
    return EDSDK_FN(EdsSetCapacity)(cameraRef, EdsCapacity{0x7FFFFFFF, 0x1000, 1});
}

bool BCamera::DisConnectEds() {
    if (!worker::ThreadId()) {
        trace::Line(camera_trace::kDisconnectEnd);
        return false;
    }
    // Live view still routed to the computer goes back to the camera before the session closes.
    if (m_eds.outputDevice & kEdsEvfOutputDevice_PC) {
        LONG stopped = 0;
        worker::RequestValue(WM_USER_THREAD_END_VIEW_FINDER, &stopped, camera_trace::kEndViewEventCreationError);
    }
    EndEdsWorker();
    trace::Line(camera_trace::kDisconnectEnd);
    return true;
}

// Camera worker thread.
void BCamera::OnDisconnectCamera(LPARAM eventParam) {
    trace::Line(camera_trace::kOnDisconnectBegin);
    // Frame requests still queued end the loop instead of asking a closed camera.
    m_eds.outputDevice &= ~kEdsEvfOutputDevice_PC;
    auto cameraRef = static_cast<EdsCameraRef>(m_edsCamera);
    if (cameraRef) {
        EDSDK_FN(EdsCloseSession)(cameraRef);
        EDSDK_FN(EdsRelease)(cameraRef);
    }
    if (m_eds.sdkStarted) EDSDK_FN(EdsTerminateSDK)();
    m_eds.sdkStarted = false;
    RemoveLeftoverDownloads();
    m_edsCamera = nullptr;
    m_bConnected = false;
    if (HANDLE* event = reinterpret_cast<HANDLE*>(eventParam))
        if (*event) SetEvent(*event);
    trace::Line(camera_trace::kOnDisconnectEnd);
}

// Camera worker thread.
void BCamera::OnSetAutoFocus(WPARAM resultParam, LPARAM eventParam) {
    trace::Scope scope(camera_trace::kOnSetAutoFocus);
    auto cameraRef = static_cast<EdsCameraRef>(m_edsCamera);
    EDSDK_FN(EdsSendCommand)(cameraRef, kEdsCameraCommand_DoEvfAf, kEdsCameraCommand_EvfAf_OFF);
    EdsError rc = EDSDK_FN(EdsSendCommand)(cameraRef, kEdsCameraCommand_DoEvfAf, kEdsCameraCommand_EvfAf_ON);
    if (auto* result = reinterpret_cast<LONG*>(resultParam)) *result = static_cast<LONG>(rc);
    trace::Format(camera_trace::kAutoFocusSent, static_cast<int>(rc));
    if (HANDLE* event = reinterpret_cast<HANDLE*>(eventParam))
        if (*event) SetEvent(*event);
}

// --- PRSDK -------------------------------------------------------------------------------

bool BCamera::ConnectPr() {
    const CameraSdk now = ChooseCameraSdk(m_app);
    if (now != CameraSdk::PRSDK) {
        SetActiveCameraSdk(now);
        trace::Line(camera_trace::kConnectFailedNoSdk);
        return false;
    }
    // A camera object whose disconnection was refused is let go of, and the SDK start of its
    // connection finished, before a new connection starts the SDK again.
    if (m_hPrCamera) {
        auto lost = static_cast<prHandle>(m_hPrCamera);
        CallGuarded([lost] {
            PRSDK_FN(PR_DisconnectCamera)(lost);
            PRSDK_FN(PR_ClearEventCallBack)(lost);
            PRSDK_FN(PR_DestroyCameraObject)(lost);
            PRSDK_FN(PR_FinishSDK)();
        });
        m_hPrCamera = nullptr;
    }
    if (m_prSdkUnfinished) {
        prResponse rc = 1;
        CallGuarded([&rc] { rc = PRSDK_FN(PR_FinishSDK)(); });
        m_prSdkUnfinished = rc != 0;
    }
    auto unload = [this] {
        m_prSdkUnfinished = false;
        if (m_sdk.pr) FreeLibrary(m_sdk.pr);
        m_sdk.pr = nullptr;
        ClearEntryPoints(CameraSdk::PRSDK);
    };
    auto start = reinterpret_cast<decltype(&::PR_StartSDK)>(
        m_sdk.pr ? GetProcAddress(m_sdk.pr, "PR_StartSDK") : nullptr);
    if (!start) {
        trace::Line(camera_trace::kPrStartSdkMissing);
        unload();
        return false;
    }
    if (start() != 0) {
        unload();
        return false;
    }

    // A connection that fails finishes the SDK it started: a disconnection finishes it only
    // when a camera object was left, and a start left unmatched keeps the SDK's threads alive.
    UndoUnlessDone finishSdk([] { PRSDK_FN(PR_FinishSDK)(); });

    std::vector<uint8_t> buffer(0x5000);
    auto* list = reinterpret_cast<prDeviceList*>(buffer.data());
    list->DeviceInfo[0].ModelName[0] = L'\0';
    prUInt32 size = static_cast<prUInt32>(buffer.size());
    if (PRSDK_FN(PR_GetDeviceList)(&size, list) != 0) return false;

    prDeviceInfo& device = list->DeviceInfo[0];
    device.ModelName[63] = L'\0';
    std::wstring model(device.ModelName);
    trace::Format(camera_trace::kPrModelName, model.c_str());
    StoreModelName(m_szModelName, model);

    // Until the connection is complete, a failure lets go of the camera object again.
    UndoUnlessDone destroyCamera([this] {
        if (!m_hPrCamera) return;
        auto cameraHandle = static_cast<prHandle>(m_hPrCamera);
        PRSDK_FN(PR_DisconnectCamera)(cameraHandle);
        PRSDK_FN(PR_ClearEventCallBack)(cameraHandle);
        PRSDK_FN(PR_DestroyCameraObject)(cameraHandle);
        m_hPrCamera = nullptr;
    });
    prHandle cameraHandle = nullptr;
    prResponse rc = PRSDK_FN(PR_CreateCameraObject)(&device, &cameraHandle);
    m_hPrCamera = cameraHandle;
    if (rc != 0) return false;
    if (PRSDK_FN(PR_SetEventCallBack)(cameraHandle, reinterpret_cast<prContext>(this), PrEventHandler) != 0)
        return false;
    if (PRSDK_FN(PR_ConnectCamera)(cameraHandle) != 0) return false;
    if (PRSDK_FN(PR_InitiateReleaseControl)(cameraHandle) != 0) return false;

    BeginViewFinder();

    prUInt16 transferMode = prPTP_CAPTURE_TRANSFER_TO_PC;
    if (PRSDK_FN(PR_SetDevicePropValue)(cameraHandle, prPTP_DEV_PROP_CAPTURE_TRANSFER_MODE,
                                        sizeof transferMode, &transferMode) != 0)
        return false;

    prUInt32 firmware = 0;
    prUInt32 firmwareSize = sizeof firmware;
    PRSDK_FN(PR_GetDevicePropValue)(cameraHandle, prPTP_DEV_PROP_FIRMWARE_VERSION, &firmwareSize, &firmware);
    trace::Format(camera_trace::kPrFirmware, static_cast<int>(firmware));

    destroyCamera.Done();
    finishSdk.Done();
    m_bConnected = true;
    return true;
}

bool BCamera::DisConnectPr() {
    m_szModelName[0] = L'\0';
    if (m_hPrCamera) {
        EndViewFinder(true);
        auto cameraHandle = static_cast<prHandle>(m_hPrCamera);
        struct Step {
            const char* faultTrace;
            prResponse (*call)(prHandle);
        };
        const Step steps[] = {
            {camera_trace::kPrTerminateFault, [](prHandle h) { return PRSDK_FN(PR_TerminateReleaseControl)(h); }},
            {camera_trace::kPrClearCallbackFault, [](prHandle h) { return PRSDK_FN(PR_ClearEventCallBack)(h); }},
            {camera_trace::kPrDisconnectFault, [](prHandle h) { return PRSDK_FN(PR_DisconnectCamera)(h); }},
        };
        for (const Step& step : steps) {
            prResponse rc = 0;
            // A fault inside the SDK while letting go of the camera counts as done.
            if (!CallGuarded([&] { rc = step.call(cameraHandle); }))
                trace::Format(step.faultTrace, static_cast<unsigned>(GetLastError()));
            else if (rc != 0)
                return false;
        }
        m_hPrCamera = nullptr;
        m_prSdkUnfinished = PRSDK_FN(PR_FinishSDK)() != 0;
    }
    ResetLiveState();
    m_bConnected = false;
    return true;
}

// --- CDSDK -------------------------------------------------------------------------------

namespace {

// The first device with a camera; every failure is reported with its code.
bool FirstCdDevice(BCamera& camera, cdSourceInfo* source) {
    auto reportCode = [&camera](cdError e) {
        wchar_t text[BCamera::kTextLength];
        swprintf(text, BCamera::kTextLength, camera_errors::kSelectDeviceFailed, static_cast<unsigned>(e));
        camera.ReportError(text);
    };
    cdHEnum devices = nullptr;
    cdError e = CDSDK_FN(CDEnumDeviceReset)(cdENUM_DEVICES_WITH_CAMERA, &devices);
    if (!CdSucceeded(e)) {
        reportCode(e);
        return false;
    }
    bool listed = false;
    cdUInt32 count = 0;
    e = CDSDK_FN(CDGetDeviceCount)(devices, &count);
    if (!CdSucceeded(e)) reportCode(e);
    else if (count != 0) listed = CdSucceeded(CDSDK_FN(CDEnumDeviceNext)(devices, source));
    e = CDSDK_FN(CDEnumDeviceRelease)(devices);
    if (!CdSucceeded(e)) reportCode(e);
    return listed;
}

// Walks the volumes up to the first with a capacity.
cdError WalkCdVolumes(cdHSource src) {
    cdHEnum handle = nullptr;
    cdError e = CDSDK_FN(CDEnumVolumeReset)(src, &handle);
    if (!CdSucceeded(e)) return e;
    CdEnumeration volumes(handle, CDSDK_FN(CDEnumVolumeRelease));
    for (uint32_t n = 0;; ++n) {
        cdHVolume volume = nullptr;
        if (n == kCdEnumerationLimit) break;  // an enumeration that never ends
        e = CDSDK_FN(CDEnumVolumeNext)(volumes.Get(), &volume);
        if ((e & 0xFFFF) == cdENUM_NA) break;
        if (!CdSucceeded(e)) return e;
        cdVolumeInfo info{};
        e = CDSDK_FN(CDGetVolumeInfo)(volume, &info);
        if (!CdSucceeded(e)) return e;
        if (info.Capacity != 0) break;
    }
    return volumes.Release();
}

// Reads the capability flags (remote release required) and the model name while the device
// properties are enumerated.
cdError ReadCdCapabilities(cdHSource src, cdUInt32* flags) {
    cdHEnum handle = nullptr;
    cdError e = CDSDK_FN(CDEnumDevicePropertyReset)(src, 0, &handle);
    if (!CdSucceeded(e)) return e;
    CdEnumeration properties(handle, CDSDK_FN(CDEnumDevicePropertyRelease));
    cdUInt32 size = sizeof *flags;
    e = CDSDK_FN(CDGetDevicePropertyData)(src, cdDEVICE_PROP_CAPABILITIES, &size, flags, 0);
    if (CdSucceeded(e) && !(*flags & cdCAPABILITY_REMOTE_RELEASE)) e = cdNOT_SUPPORTED;
    if (!CdSucceeded(e)) return e;
    char cameraName[64] = {};
    size = sizeof cameraName;
    e = CDSDK_FN(CDGetDevicePropertyData)(src, cdDEVICE_PROP_MODEL_NAME, &size, cameraName, 0);
    if (!CdSucceeded(e)) return e;
    return properties.Release();
}

}  // namespace

bool BCamera::ConnectCd() {
    // A source whose disconnection was refused (the camera was lost under it) is closed before
    // a new one is opened; left open, the SDK keeps it, its event registration and its threads.
    if (m_hCdSource) {
        auto lost = static_cast<cdHSource>(m_hCdSource);
        if (m_cd.eventCookie) CDSDK_FN(CDUnregisterEventCallbackFunction)(lost, m_cd.eventCookie);
        m_cd.eventCookie = 0;
        CDSDK_FN(CDCloseSource)(lost);
        m_hCdSource = nullptr;
    }
    cdSourceInfo source{};
    source.Size = sizeof source;
    if (!FirstCdDevice(*this, &source)) return false;

    source.Name[sizeof source.Name - 1] = '\0';
    wchar_t name[64] = {};
    MultiByteToWideChar(CP_THREAD_ACP, 0, source.Name, -1, name, 64);
    name[63] = L'\0';
    StoreModelName(m_szModelName, name);

    // Until the connection is complete, a failure is reported and the source closed again.
    auto fail = [this](cdError code) {
        ReportError(FormatSdkError(code));
        return false;
    };
    UndoUnlessDone closeSource([this] {
        if (!m_hCdSource) return;
        auto src = static_cast<cdHSource>(m_hCdSource);
        CDSDK_FN(CDUnregisterEventCallbackFunction)(src, m_cd.eventCookie);
        m_cd.eventCookie = 0;
        CDSDK_FN(CDUnlockUI)(src);
        CDSDK_FN(CDCloseSource)(src);
        m_hCdSource = nullptr;
    });

    cdHSource src = nullptr;
    cdError e = CDSDK_FN(CDOpenSource)(&source, &src);
    m_hCdSource = src;
    if (!CdSucceeded(e)) return fail(e);
    if (!CdSucceeded(e = CDSDK_FN(CDLockUI)(src))) return fail(e);
    cdHandle cookie = 0;
    e = CDSDK_FN(CDRegisterEventCallbackFunction)(src, CdEventHandler, reinterpret_cast<cdContext>(this), &cookie);
    m_cd.eventCookie = cookie;
    if (!CdSucceeded(e)) return fail(e);
    if (!CdSucceeded(e = WalkCdVolumes(src))) return fail(e);
    cdUInt32 flags = 0;
    e = ReadCdCapabilities(src, &flags);
    m_cd.deviceFlags = flags;
    if (!CdSucceeded(e)) return fail(e);
    e = CDSDK_FN(CDEnterReleaseControl)(src, CdReleaseEventHandler, reinterpret_cast<cdContext>(this));
    if (!CdSucceeded(e)) return fail(e);

    if (m_cd.deviceFlags & cdCAPABILITY_VIEWFINDER) BeginViewFinder();

    e = CDSDK_FN(CDSelectReleaseDataKind)(src, cdREL_KIND_BOTH);
    if (CdSucceeded(e)) e = CDSDK_FN(CDUnlockUI)(src);
    if (!CdSucceeded(e)) {
        CDSDK_FN(CDExitReleaseControl)(src);
        return fail(e);
    }
    closeSource.Done();
    m_bConnected = true;
    return true;
}

bool BCamera::DisConnectCd() {
    m_szModelName[0] = L'\0';
    if (m_hCdSource) {
        EndViewFinder(true);
        auto src = static_cast<cdHSource>(m_hCdSource);
        cdError e = CDSDK_FN(CDExitReleaseControl)(src);
        if (CdSucceeded(e) && m_cd.eventCookie) {
            e = CDSDK_FN(CDUnregisterEventCallbackFunction)(src, m_cd.eventCookie);
            if (CdSucceeded(e)) m_cd.eventCookie = 0;
        }
        if (CdSucceeded(e)) e = CDSDK_FN(CDCloseSource)(src);
        if (!CdSucceeded(e)) {
            ReportError(FormatSdkError(e));
            return false;
        }
        m_hCdSource = nullptr;
    }
    ResetLiveState();
    m_bConnected = false;
    return true;
}
