#pragma once
// The library's one camera object: the chosen SDK's library and entry points, the connection,
// the windows and threads it reports to, and the live-view state.

#include <windows.h>

#include <atomic>
#include <map>
#include <string>

#include "camera/CameraSdk.h"
#include "camera/CameraProperty.h"
#include "base/ScopedWin.h"

#include "camera/CameraAppLink.h"
#include "camera/CameraDialogLink.h"

namespace zrv::imaging {
class CImageObject;
class CImageView;
class CEyePair;
}  // namespace zrv::imaging
using ZrvVideoControl = zrv::imaging::CImageView;

struct LiveMeasures {
    float faceness;
    float centered;
    float resolution;
};

class BCamera {
public:
    // The application the camera belongs to; it outlives the camera.
    explicit BCamera(CameraAppLink& app);
    ~BCamera();
    BCamera(const BCamera&) = delete;
    BCamera& operator=(const BCamera&) = delete;

    bool IsSdkLoaded() const;
    bool IsConnected() const { return m_bConnected; }
    const wchar_t* GetModelName();
    void SetSettingsWindow(HWND hwnd) { m_hWndSettings = hwnd; }
    void SetVideoTarget(HWND hwndCapture, ZrvVideoControl* control, HWND videoWnd);
    void SetLiveFaceFinding(bool on) { m_live.findFaces = on; }
    LiveMeasures GetLiveMeasures() const;

    bool Connect();
    bool DisConnect();

    bool BeginViewFinder();
    bool EndViewFinder(bool clearVideo);

    // EDSDK: for a caller that starts live view by connecting and goes on once the camera has
    // confirmed it (the settings dialog). Arm before Connect (false when there is no event to
    // wait on), then await after it: worker::WaitForLiveView's bound applies.
    bool ExpectLiveView();
    void AwaitLiveView();

    // Takes a still picture: 1 when delivered (PRSDK, CDSDK), 0 on failure and always with
    // EDSDK, whose picture arrives later (WM_USER+2 to the notify thread). CDSDK also loads the
    // picture into `output` when given.
    uint32_t Capture(zrv::imaging::CImageObject* output, bool restartLiveView);

    // Overlays into the live-video view's window, on the capture dialog's thread.
    void DrawLiveFaceBox();
    // The same box into `dc`, a device context in the view's own pixels (its back buffer).
    void DrawLiveFaceBox(HDC dc);
    void DrawFaceOverlay(const zrv::imaging::CEyePair& eyes);

    // Camera worker thread handlers (EDSDK).
    void OnConnectCamera(WPARAM result, LPARAM event);
    void OnDisconnectCamera(LPARAM event);
    bool OnBeginViewFinder(LONG* result, HANDLE* event);
    void OnEndViewFinder(WPARAM result, LPARAM event);
    void OnDownloadEvfImage();
    void OnCaptureImage();
    void OnSetAutoFocus(WPARAM result, LPARAM event);

    // EDSDK events, on the camera worker thread.
    static EdsError EDSCALLBACK OnEdsPropertyEvent(EdsPropertyEvent event, EdsPropertyID property,
                                                   EdsUInt32 parameter, EdsVoid* context);
    static EdsError EDSCALLBACK OnEdsObjectEvent(EdsObjectEvent event, EdsBaseRef object,
                                                 EdsVoid* context);

    // Live frames, on the SDK's thread (PRSDK, CDSDK) or the worker (EDSDK).
    static prResponse PRAPI HandleLiveFrame(prHandle camera, prContext context, prUInt32 size,
                                            void* data);
    static cdUInt32 CDAPI HandleCdLiveFrame(const void* data, cdUInt32 size, cdUInt32 format,
                                            cdContext context);

    // Camera error texts.
    const wchar_t* FormatSdkError(uint32_t code);
    void ReportError(const wchar_t* text);
    const wchar_t* LastError() const { return m_szLastError; }

    // Image-quality code to string id of its display text, chosen at EDSDK connection.
    const std::map<int32_t, int32_t>& QualityMapNew() const { return m_qualityMaps.newer; }
    const std::map<int32_t, int32_t>& QualityMapLegacy() const { return m_qualityMaps.legacy; }

    HMODULE SdkLibrary() const;
    // The application's camera lock, for CameraLockScope.
    CRITICAL_SECTION* CameraLock() const { return m_app.CameraLock(); }
    DWORD NotifyThreadId() const { return m_dwNotifyThreadId; }

    static constexpr int kTextLength = 256;
    static constexpr int kPropertyTexts = 20;

    // Who writes what: "the caller" is the thread of the export or dialog driving the camera,
    // "the worker" the EDSDK camera worker, "frame" and "event" threads are the SDKs' own.

    // Attached by the capture dialog on its thread (SetVideoTarget, m_pCaptureDlg) and detached
    // by it under the camera lock; frame and event threads use them only under that lock.
    HWND m_hWndCapture = nullptr;
    CameraDialogLink* m_pCaptureDlg = nullptr;
    ZrvVideoControl* m_pctrlVideo = nullptr;
    HWND m_pVideoWnd = nullptr;
    // The settings dialog's window, which receives the property values; set by the caller.
    HWND m_hWndSettings = nullptr;
    // The thread that built the camera; EDSDK's capture-finished message goes to it. Set once.
    DWORD m_dwNotifyThreadId = 0;
    // Why the EDSDK capture under way brings no picture: the failing SDK code, 0 while none
    // failed. Cleared by the caller as the capture starts, set by the worker.
    std::atomic<uint32_t> m_dwCaptureError{0};

    // The open session, one handle per SDK, null while none is open. Written by Connect and
    // DisConnect on the caller (EDSDK: on the worker); read by the property operations.
    void* m_hPrCamera = nullptr;
    // PRSDK refused to finish at the last disconnection; the next connection finishes it first.
    bool m_prSdkUnfinished = false;
    void* m_hCdSource = nullptr;
    void* m_edsCamera = nullptr;
    // Written with the session, and cleared by CDSDK's event thread when the camera goes away.
    bool m_bConnected = false;

    // EDSDK session, written on the worker only.
    struct EdsSession {
        bool sdkStarted = false;  // this connection's EdsInitializeSDK succeeded
        uint32_t deviceSubType = 0;  // chooses the quality map
        char modelName[kTextLength] = {};
        // Where live view goes (kEdsEvfOutputDevice_*; "m_Outdevice" in the trace); read by
        // DisConnect on the caller too.
        uint32_t outputDevice = 0;
        bool evfLoopRunning = false;  // one WM_USER_THREAD_DOWNLOAD_EVF_IMAGE on its way
    };
    EdsSession m_eds;

    // Live view, whichever SDK: written by the frame threads (EDSDK: the worker) and cleared by
    // the caller when live view starts or the session closes; findFaces is the capture dialog's.
    // DrawLiveFaceBox reads the eyes on the dialog's thread without lock: a frame may be drawn
    // with the eyes of the next.
    struct LiveState {
        bool findFaces = true;
        int32_t eyes[4] = {};  // x1, y1, x2, y2 in the live frame; 0 when no face
        // Per measure (faceness, centring, resolution): the newest raw value, then the previous.
        float history[6] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    };
    LiveState m_live;

    // Texts. The model name is written at connection (EDSDK: by GetModelName), the error texts
    // by whichever thread reports, the property texts by the property getters on the caller.
    wchar_t m_szModelName[kTextLength] = {};
    wchar_t m_szLastError[kTextLength] = {};
    wchar_t m_szErrorText[kTextLength] = {};
    wchar_t m_szPropertyText[kPropertyTexts][kTextLength] = {};
    // The quality map of the connected EDSDK camera; chosen by Connect on the caller.
    const std::map<int32_t, int32_t>* m_pQualityMap = nullptr;

    // Shooting properties ------------------------------------------------------------------
    // Implemented in src/properties. Getters return the current value's display text (empty
    // when it cannot be read) in the property's text buffer, valid until the same getter runs
    // again; setters take a display text and answer false when the write failed or there is
    // no camera. Retrieve sends every value the camera offers to m_hWndSettings, one fill
    // message each, and returns when the last one has been handled. With EDSDK the work is done
    // on the camera worker thread while the caller waits.
    const wchar_t* GetShootingMode();
    const wchar_t* GetTvValue();
    const wchar_t* GetAvValue();
    const wchar_t* GetWhiteBalance();
    const wchar_t* GetAutoFocusDistance();
    const wchar_t* GetAutoFocusLight();
    const wchar_t* GetExposureCompensation();
    const wchar_t* GetFlashCompensation();
    const wchar_t* GetFlashMode();
    const wchar_t* GetISOSpeed();
    const wchar_t* GetPhotoEffect();
    const wchar_t* GetFocusPoint();
    const wchar_t* GetColorGain();
    const wchar_t* GetContrast();
    const wchar_t* GetBeep();
    const wchar_t* GetImageSize();
    const wchar_t* GetCompressionQuality();
    const wchar_t* GetSharpness();
    const wchar_t* GetMeteringMode();

    bool SetShootingMode(const wchar_t* text);
    bool SetTvValue(const wchar_t* text);
    bool SetAvValue(const wchar_t* text);
    bool SetWhiteBalance(const wchar_t* text);
    bool SetAutoFocusDistance(const wchar_t* text);
    bool SetAutoFocusLight(const wchar_t* text);
    bool SetExposureCompensation(const wchar_t* text);
    bool SetFlashCompensation(const wchar_t* text);
    bool SetFlashMode(const wchar_t* text);
    bool SetISOSpeed(const wchar_t* text);
    bool SetPhotoEffect(const wchar_t* text);
    bool SetFocusPoint(const wchar_t* text);
    bool SetColorGain(const wchar_t* text);
    bool SetContrast(const wchar_t* text);
    bool SetBeep(const wchar_t* text);
    bool SetImageSize(const wchar_t* text);
    bool SetCompressionQuality(const wchar_t* text);
    bool SetSharpness(const wchar_t* text);
    bool SetMeteringMode(const wchar_t* text);

    void RetrieveShootingMode();
    void RetrieveTvValue();
    void RetrieveAvValue();
    void RetrieveWhiteBalance();
    void RetrieveAutoFocusDistance();
    void RetrieveAutoFocusLight();
    void RetrieveExposureCompensation();
    void RetrieveFlashCompensation();
    void RetrieveFlashMode();
    void RetrieveISOSpeed();
    void RetrievePhotoEffect();
    void RetrieveFocusPoint();
    void RetrieveColorGain();
    void RetrieveContrast();
    void RetrieveBeep();
    void RetrieveImageSize();
    void RetrieveCompressionQuality();
    void RetrieveSharpness();
    void RetrieveMeteringMode();

    // The same operations by property, for code that goes through all of them in turn.
    const wchar_t* GetProperty(CameraProperty property);
    bool SetProperty(CameraProperty property, const wchar_t* text);
    void RetrieveProperty(CameraProperty property);

    // Whether the CDSDK camera lists the release-camera setting; always true for PRSDK, EDSDK.
    bool HasReleaseSetting(uint32_t settingId);

    // Zoom and auto-focus for the capture dialog. Outputs read -1 until a value is known.
    bool GetZoomRange(int32_t* first, int32_t* second);
    bool GetZoomPosition(int32_t* position);
    bool GetDigitalZoomMagnification(float* factor);
    bool SetZoomPosition(int32_t position);
    // EDSDK live-view auto-focus; 0x80004001 when not asked for (flag true) or not EDSDK.
    uint32_t SendAutoFocus(bool flag);

    // m_szPropertyText holds one buffer per property and, last, the scratch buffer in which a
    // CDSDK value is turned into text.
    static constexpr int kScratchPropertyText = kPropertyTexts - 1;

private:
    const wchar_t* GetPrProperty(CameraProperty property, wchar_t* text);
    const wchar_t* GetCdProperty(CameraProperty property, wchar_t* text);
    const wchar_t* GetEdsProperty(CameraProperty property, wchar_t* text);
    bool SetPrProperty(CameraProperty property, const wchar_t* text);
    bool SetCdProperty(CameraProperty property, const wchar_t* text);
    bool SetEdsProperty(CameraProperty property, const wchar_t* text);
    void RetrievePrProperty(CameraProperty property);
    void RetrieveCdProperty(CameraProperty property);
    void RetrieveEdsProperty(CameraProperty property);
    void RetrieveCdFlashCompensation();
    void SendPropertyValue(CameraProperty property, uint32_t code, const wchar_t* text);
    bool EdsImageSizeTextOf(uint32_t code, std::wstring* text) const;
    bool EdsImageSizeCodeOf(const wchar_t* text, uint32_t* code) const;
    void ReportCdFailure(uint32_t result);
    void ReportNotConnected();

public:
    // End of shooting properties -----------------------------------------------------------

private:
    CameraAppLink& m_app;
    // The chosen SDK's library: loaded at construction, freed by the destructor (PRSDK: also by
    // a connection that cannot start the SDK), on the caller.
    struct SdkLibraries {
        HMODULE pr = nullptr;
        HMODULE cd = nullptr;
        HMODULE ed = nullptr;
    };
    SdkLibraries m_sdk;
    // EDSDK image-quality codes to string ids, filled at construction.
    struct QualityMaps {
        std::map<int32_t, int32_t> newer;
        std::map<int32_t, int32_t> legacy;
    };
    QualityMaps m_qualityMaps;
    // CDSDK session, written by Connect and DisConnect on the caller.
    struct CdSession {
        uint32_t deviceFlags = 0;  // cdDEVICE_PROP_CAPABILITIES
        uint32_t eventCookie = 0;
    };
    CdSession m_cd;
    // A PRSDK or CDSDK still comes over inside the SDK's transfer call on the capturing thread,
    // and delivering it to the dialog there may run the dialog's closing. The session work that
    // thread asks for meanwhile waits until the transfer call has returned: nothing ends or
    // restarts the session inside the SDK's own call.
    struct Transfer {
        DWORD thread = 0;         // inside the transfer; 0 when none runs
        bool disconnect = false;  // DisConnect asked for
        bool liveView = false;    // live view asked for (BeginViewFinder after any EndViewFinder)
    };
    Transfer m_transfer;
    // The event of ExpectLiveView: made on the caller the first time, set by the worker while
    // armed, closed with the camera.
    win::ScopedHandle m_liveViewAwaited;
    std::atomic<bool> m_liveViewArmed{false};

    bool ConnectEds();
    bool ConnectPr();
    bool ConnectCd();
    EdsError FindEdsCamera();
    EdsError OpenEdsSession();
    bool DisConnectEds();
    void EndEdsWorker();
    bool DisConnectPr();
    bool DisConnectCd();
    void ResetLiveState();
    void RouteLiveViewToCamera();
    void ResetVideoView();
    EdsError DownloadEvfFrame();
    void ProcessLiveFrame(const void* data, uint32_t size, bool cdsdk);
    // The history of a live measure (CameraDialogLink's box number): newest, then previous.
    float* LiveHistory(int measure);
    // `faceness`: the live search's measure of the eyes found.
    void UpdateLiveMeasures(const zrv::imaging::CImageObject& frame, const zrv::imaging::CEyePair& eyes,
                            double faceness);
    uint32_t CapturePr(bool restartLiveView);
    uint32_t CaptureCd(zrv::imaging::CImageObject* output, bool restartLiveView);
    uint32_t CaptureEds();
    bool InTransfer() const;
    void BeginTransfer();
    Transfer EndTransfer();
    // Carries out what was asked during the transfer; `liveView` whether the caller wants live
    // view back anyway.
    void AfterTransfer(const Transfer& asked, bool liveView);
    EdsError DownloadCapturedImage(EdsDirectoryItemRef item);
    void FillQualityMaps();
    void FreeSdkLibraries();
};

// The camera SDK selected by the init record or the registry.
CameraSdk ChooseCameraSdk(CameraAppLink& app);

// A model name is taken only when its first ten characters do not repeat their first five,
// which names of five characters or fewer never pass.
bool ModelNameAccepted(const std::wstring& name);

// The PRSDK picture announced by the camera's last release event.
prObjectHandle PrReleasedObject();

// Deletes the downloads that could not be deleted while the SDK still held them open; called
// once the SDK has let go of every stream (camera worker thread).
void RemoveLeftoverDownloads();
