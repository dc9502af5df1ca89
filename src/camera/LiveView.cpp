// Live view: starting and stopping the view finder per SDK, the EDSDK frame loop, and the
// hand-off of every frame.

#include "api/TollmarkCaptureApp.h"
#include "api/TraceLog.h"
#include "camera/BCamera.h"
#include "camera/CameraErrors.h"
#include "camera/SehGuard.h"
#include "camera/Worker.h"

namespace {

constexpr EdsUInt64 kEvfStreamSize = 0x200000;

class CameraLockScope {
public:
    CameraLockScope() : lock_(App().CameraLock()) {
        if (lock_) EnterCriticalSection(lock_);
    }
    ~CameraLockScope() {
        if (lock_) LeaveCriticalSection(lock_);
    }
    CameraLockScope(const CameraLockScope&) = delete;
    CameraLockScope& operator=(const CameraLockScope&) = delete;

private:
    CRITICAL_SECTION* lock_;
};

EdsError GetUInt32(EdsCameraRef camera, EdsPropertyID property, EdsUInt32* value) {
    return EDSDK_FN(EdsGetPropertyData)(camera, property, 0, sizeof *value, value);
}

EdsError SetUInt32(EdsCameraRef camera, EdsPropertyID property, EdsUInt32 value) {
    return EDSDK_FN(EdsSetPropertyData)(camera, property, 0, sizeof value, &value);
}

}  // namespace

bool BCamera::BeginViewFinder() {
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: {
            auto cameraHandle = static_cast<prHandle>(m_hPrCamera);
            if (PRSDK_FN(PR_RC_StartViewFinder)(cameraHandle, reinterpret_cast<prContext>(this),
                                                HandleLiveFrame) != 0) {
                PRSDK_FN(PR_TerminateReleaseControl)(cameraHandle);
                return false;
            }
            ResetLiveState();
            return true;
        }
        case CameraSdk::CDSDK: {
            auto src = static_cast<cdHSource>(m_hCdSource);
            cdError e = CDSDK_FN(CDStartViewfinder)(src, cdVF_OPTION_JPEG, HandleCdLiveFrame,
                                                    reinterpret_cast<cdContext>(this));
            if (!CdSucceeded(e)) {
                CDSDK_FN(CDExitReleaseControl)(src);
                ReportError(FormatSdkError(e));
                return false;
            }
            ResetLiveState();
            return true;
        }
        case CameraSdk::EDSDK: {
            m_hLiveViewEvent = CreateEventW(nullptr, FALSE, FALSE, L"WM_USER_THREAD_BEGIN_VIEW_FINDER");
            if (!m_hLiveViewEvent) trace::Line("Event creation error...");
            LONG result = 0;
            if (worker::Post(WM_USER_THREAD_BEGIN_VIEW_FINDER, reinterpret_cast<WPARAM>(&result),
                             reinterpret_cast<LPARAM>(&m_hLiveViewEvent))) {
                trace::Line("WM_USER_THREAD_BEGIN_VIEW_FINDER msg posted wait for event");
                if (HANDLE event = m_hLiveViewEvent) WaitForSingleObject(event, INFINITE);
            }
            if (m_hLiveViewEvent) CloseHandle(m_hLiveViewEvent);
            m_hLiveViewEvent = nullptr;
            trace::Line("<< BeginViewFinder");
            return result != 0;
        }
        default:
            return false;
    }
}

// Camera worker thread; also run directly by OnConnectCamera, without event.
bool BCamera::OnBeginViewFinder(LONG* result, HANDLE* event) {
    trace::Line(">> OnBeginViewFinder");
    auto cameraRef = static_cast<EdsCameraRef>(m_edsCamera);
    SetUInt32(cameraRef, kEdsPropID_Evf_AFMode, 0);
    SetUInt32(cameraRef, kEdsPropID_AEMode, 0);
    EdsUInt32 mode = 0;
    if (GetUInt32(cameraRef, kEdsPropID_Evf_Mode, &mode) == 0 && mode == 0)
        SetUInt32(cameraRef, kEdsPropID_Evf_Mode, 1);

    EdsUInt32 device = 0;
    EdsError rc = GetUInt32(cameraRef, kEdsPropID_Evf_OutputDevice, &device);
    if (rc == 0) {
        EdsError write = SetUInt32(cameraRef, kEdsPropID_Evf_OutputDevice, device | kEdsEvfOutputDevice_PC);
        if (write == 0) {
            m_Outdevice = kEdsEvfOutputDevice_PC;
            trace::Line("_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) Success....");
        } else {
            trace::Format("_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) to PC failed....Error = %d",
                          static_cast<int>(write));
        }
    } else {
        trace::Format("_edsGetPropertyData(kEdsPropID_Evf_OutputDevice) failed....Error = %d",
                      static_cast<int>(rc));
    }
    // The result is written before the event is set: the requester's variable lives only until
    // its wait ends.
    if (result) *result = rc == 0;
    if (event && rc != 0) {
        trace::Line("OnBeginViewFinder failed... set Event");
        if (*event) SetEvent(*event);
    }
    trace::Line("<< OnBeginViewFinder");
    return rc == 0;
}

// Camera worker thread.
EdsError EDSCALLBACK BCamera::OnEdsPropertyEvent(EdsPropertyEvent event, EdsPropertyID property,
                                                 EdsUInt32, EdsVoid* context) {
    auto* camera = static_cast<BCamera*>(context);
    if (!camera || event != kEdsPropertyEvent_PropertyChanged ||
        property != kEdsPropID_Evf_OutputDevice || camera->m_Outdevice != kEdsEvfOutputDevice_PC)
        return 0;
    trace::Line("********Live VDO Start*********");
    if (camera->m_pCaptureDlg && camera->m_pCaptureDlg->HasLiveVideoWindow()) {
        if (HANDLE event = camera->m_hLiveViewEvent) SetEvent(event);
        trace::Format("Post message WM_USER_THREAD_DOWNLOAD_EVF_IMAGE to thread %d",
                      static_cast<int>(worker::ThreadId()));
        worker::Post(WM_USER_THREAD_DOWNLOAD_EVF_IMAGE);
    }
    return 0;
}

// Camera worker thread: one frame, then the request for the next.
void BCamera::OnDownloadEvfImage() {
    trace::Line(">> OnDownloadEvfImage ");
    if (!(m_Outdevice & kEdsEvfOutputDevice_PC)) {
        trace::Line("m_Outdevice is not set to kEdsEvfOutputDevice_PC");
        trace::Line("<< OnDownloadEvfImage ");
        return;
    }
    auto cameraRef = static_cast<EdsCameraRef>(m_edsCamera);
    EdsStreamRef stream = nullptr;
    EdsEvfImageRef image = nullptr;
    EdsError rc = EDSDK_FN(EdsCreateMemoryStream)(kEvfStreamSize, &stream);
    if (rc != 0) trace::Line("_edsCreateMemoryStream failed...");
    if (rc == 0) {
        rc = EDSDK_FN(EdsCreateEvfImageRef)(stream, &image);
        if (rc != 0) trace::Line("_edsCreateEvfImageRef failed...");
    }
    if (rc == 0) rc = EDSDK_FN(EdsDownloadEvfImage)(cameraRef, image);
    if (rc == 0) {
        EdsVoid* pointer = nullptr;
        rc = EDSDK_FN(EdsGetPointer)(stream, &pointer);
        if (pointer) {
            EdsUInt64 length = 0;
            EDSDK_FN(EdsGetLength)(stream, &length);
            HandleLiveFrame(reinterpret_cast<prHandle>(cameraRef), reinterpret_cast<prContext>(this),
                            static_cast<prUInt32>(length), pointer);
        } else {
            trace::Line("_edsGetPointer failed...");
        }
    }
    if (stream) EDSDK_FN(EdsRelease)(stream);
    if (image) EDSDK_FN(EdsRelease)(image);

    if (rc == EDS_ERR_OBJECT_NOTREADY) {
        trace::Line("_edsDownloadEvfImage failed...EDS_ERR_OBJECT_NOTREADY retry (Sleep)...");
    } else if (rc != 0) {
        trace::Format("_edsDownloadEvfImage failed Error = %d1", static_cast<int>(rc));
        if (rc == EDS_ERR_DEVICE_BUSY) trace::Line("_edsDownloadEvfImage failed, Device busy...");
        return;
    }
    trace::Format("Post message WM_USER_THREAD_DOWNLOAD_EVF_IMAGE to thread id %d",
                  static_cast<int>(worker::ThreadId()));
    worker::Post(WM_USER_THREAD_DOWNLOAD_EVF_IMAGE);
    trace::Line("<< OnDownloadEvfImage ");
}

bool BCamera::EndViewFinder(bool clearVideo) {
    bool result = false;
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: {
            bool stopped = false;
            {
                CameraLockScope lock;
                if (m_hPrCamera) {
                    prResponse rc = 0x22;
                    auto cameraHandle = static_cast<prHandle>(m_hPrCamera);
                    if (CallGuarded([&] { rc = PRSDK_FN(PR_RC_TermViewFinder)(cameraHandle); }))
                        stopped = rc == 0;
                }
            }
            if (!stopped) return false;
            result = true;
            break;
        }
        case CameraSdk::CDSDK: {
            cdError e = 0x61;
            {
                CameraLockScope lock;
                if (m_hCdSource) {
                    auto src = static_cast<cdHSource>(m_hCdSource);
                    if (!CallGuarded([&] { e = CDSDK_FN(CDTermViewfinder)(src); })) e = 2;
                }
            }
            if (!CdSucceeded(e)) {
                ReportError(FormatSdkError(e));
                return false;
            }
            result = true;
            break;
        }
        case CameraSdk::EDSDK: {
            LONG reply = 0;
            worker::Request(WM_USER_THREAD_END_VIEW_FINDER, reinterpret_cast<WPARAM>(&reply), nullptr,
                            "Event Creation Error...!");
            result = reply != 0;
            break;
        }
        default:
            trace::Line("<< EndViewFinder");
            return false;
    }
    if (clearVideo && m_pctrlVideo) ResetVideoView();
    if (ActiveCameraSdk() == CameraSdk::EDSDK) trace::Line("<< EndViewFinder");
    return result;
}

// Camera worker thread. Routes live view back to the camera; shared with the capture request.
void BCamera::RouteLiveViewToCamera() {
    auto cameraRef = static_cast<EdsCameraRef>(m_edsCamera);
    EDSDK_FN(EdsSendCommand)(cameraRef, kEdsCameraCommand_DoEvfAf, kEdsCameraCommand_EvfAf_OFF);
    EdsUInt32 device = 0;
    EdsError rc = GetUInt32(cameraRef, kEdsPropID_Evf_OutputDevice, &device);
    if (rc == 0 && (device & kEdsEvfOutputDevice_PC)) {
        EdsError write = SetUInt32(cameraRef, kEdsPropID_Evf_OutputDevice, device & ~kEdsEvfOutputDevice_PC);
        m_Outdevice = kEdsEvfOutputDevice_TFT;
        if (write != 0)
            trace::Format("_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) to CAMERA failed  ...Error = %d",
                          static_cast<int>(write));
    } else {
        trace::Format("_edsGetPropertyData(kEdsPropID_Evf_OutputDevice) failed....or camera is not in "
                      "live mode Error = %d",
                      static_cast<int>(rc));
    }
}

// Camera worker thread.
void BCamera::OnEndViewFinder(WPARAM resultParam, LPARAM eventParam) {
    trace::Line(">> OnEndViewFinder");
    RouteLiveViewToCamera();
    trace::Line("<< OnEndViewFinder");
    if (auto* result = reinterpret_cast<LONG*>(resultParam)) *result = 1;
    if (HANDLE* event = reinterpret_cast<HANDLE*>(eventParam))
        if (*event) SetEvent(*event);
}

// The frame hand-off, shared by the three SDKs: PRSDK's frame thread, the worker (EDSDK).
prResponse PRAPI BCamera::HandleLiveFrame(prHandle camera, prContext context, prUInt32 size, void* data) {
    auto* self = reinterpret_cast<BCamera*>(context);
    if (size == 0 || !data || !self || !camera) return 0;
    if (!self->m_pctrlVideo) {
        for (int32_t& e : self->m_ptEyes) e = 0;
        return 0;
    }
    return 0;
}

// CDSDK's frame thread.
cdUInt32 CDAPI BCamera::HandleCdLiveFrame(const void* data, cdUInt32 size, cdUInt32 format, cdContext context) {
    auto* self = reinterpret_cast<BCamera*>(context);
    if (!self || format != cdVF_FORMAT_JPEG) return 0;
    CameraLockScope lock;
    if (size == 0 || !data) return 0;
    if (!self->m_pctrlVideo) {
        for (int32_t& e : self->m_ptEyes) e = 0;
        return 0;
    }
    return 0;
}

void BCamera::ResetVideoView() {}
