#pragma once
// The library's one camera object: the chosen SDK's library and entry points, the connection,
// the windows and threads it reports to, and the live-view state.

#include <windows.h>

#include <map>
#include <string>

#include "camera/CameraSdk.h"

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
    BCamera();
    ~BCamera();
    BCamera(const BCamera&) = delete;
    BCamera& operator=(const BCamera&) = delete;

    bool IsSdkLoaded() const;
    bool IsConnected() const { return m_bConnected; }
    const wchar_t* GetModelName();
    void SetSettingsWindow(HWND hwnd) { m_hWndSettings = hwnd; }
    void SetVideoTarget(HWND hwndCapture, ZrvVideoControl* control, HWND videoWnd);
    void SetLiveFaceFinding(bool on) { m_bFindFacesLive = on; }
    LiveMeasures GetLiveMeasures() const;

    bool Connect();
    bool DisConnect();

    bool BeginViewFinder();
    bool EndViewFinder(bool clearVideo);

    // Takes a still picture: 1 when delivered (PRSDK, CDSDK), 0 on failure and always with
    // EDSDK, whose picture arrives later (WM_USER+2 to the notify thread). CDSDK also loads the
    // picture into `output` when given.
    uint32_t Capture(zrv::imaging::CImageObject* output, bool restartLiveView);

    // Overlays into the live-video view's window, on the capture dialog's thread.
    void DrawLiveFaceBox();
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
    const std::map<int32_t, int32_t>& QualityMapNew() const { return m_mapQualityNew; }
    const std::map<int32_t, int32_t>& QualityMapLegacy() const { return m_mapQualityLegacy; }

    HMODULE SdkLibrary() const;
    DWORD NotifyThreadId() const { return m_dwNotifyThreadId; }

    static constexpr int kTextLength = 256;
    static constexpr int kPropertyTexts = 20;

    // Members in the order the camera code thinks of them; read and written by the calling
    // thread, the camera worker and the SDKs' callback threads.
    HWND m_hWndCapture = nullptr;
    HWND m_hWndSettings = nullptr;
    uint32_t m_Outdevice = 0;
    CameraDialogLink* m_pCaptureDlg = nullptr;
    HANDLE m_hLiveViewEvent = nullptr;
    DWORD m_dwNotifyThreadId = 0;
    bool m_bFindFacesLive = true;
    wchar_t m_szModelName[kTextLength] = {};
    char m_szEdsModelName[kTextLength] = {};
    uint32_t m_nDeviceSubType = 0;
    wchar_t m_szLastError[kTextLength] = {};
    wchar_t m_szPropertyText[kPropertyTexts][kTextLength] = {};
    wchar_t m_szErrorText[kTextLength] = {};
    ZrvVideoControl* m_pctrlVideo = nullptr;
    HWND m_pVideoWnd = nullptr;
    uint32_t m_nCdDeviceFlags = 0;
    uint32_t m_nCdEventCookie = 0;
    void* m_hCdSource = nullptr;
    void* m_hPrCamera = nullptr;
    void* m_edsCamera = nullptr;
    bool m_bConnected = false;
    int32_t m_ptEyes[4] = {};
    // Per measure (faceness, centring, resolution): the newest raw value, then the previous.
    float m_fLiveHistory[6] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    HMODULE m_hPrSdk = nullptr;
    HMODULE m_hCdSdk = nullptr;
    HMODULE m_hEdSdk = nullptr;
    std::map<int32_t, int32_t> m_mapQualityNew;
    std::map<int32_t, int32_t> m_mapQualityLegacy;
    const std::map<int32_t, int32_t>* m_pQualityMap = nullptr;

private:
    bool ConnectEds();
    bool ConnectPr();
    bool ConnectCd();
    bool DisConnectEds();
    bool DisConnectPr();
    bool DisConnectCd();
    void ResetLiveState();
    void RouteLiveViewToCamera();
    void ResetVideoView();
    void ProcessLiveFrame(const void* data, uint32_t size, bool cdsdk);
    void UpdateLiveMeasures(const zrv::imaging::CImageObject& frame, const zrv::imaging::CEyePair& eyes);
    uint32_t CapturePr(bool restartLiveView);
    uint32_t CaptureCd(zrv::imaging::CImageObject* output, bool restartLiveView);
    uint32_t CaptureEds();
    EdsError DownloadCapturedImage(EdsDirectoryItemRef item);
    void FillQualityMaps();
    void FreeSdkLibraries();
};

// The camera SDK selected by the init record or the registry.
CameraSdk ChooseCameraSdk();

// A model name is taken only when its first ten characters do not repeat their first five,
// which names of five characters or fewer never pass.
bool ModelNameAccepted(const std::wstring& name);

// The PRSDK picture announced by the camera's last release event.
prObjectHandle PrReleasedObject();
