// Live view: starting and stopping the view finder per SDK, the EDSDK frame loop, and the
// hand-off of every frame.

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "ImageObject.h"
#include "ImageView.h"
#include "FaceEngine.h"
#include "base/TraceLog.h"
#include "camera/CameraTraces.h"
#include "camera/BCamera.h"
#include "camera/CameraLock.h"
#include "camera/CameraOrientation.h"
#include "camera/CameraErrors.h"
#include "camera/SdkOwners.h"
#include "camera/SehGuard.h"
#include "camera/Worker.h"
#include "base/ScopedWin.h"

namespace {

constexpr EdsUInt64 kEvfStreamSize = 0x200000;
// Pause before asking again for a live frame the camera had not ready.
constexpr DWORD kNotReadyPauseMs = 20;

EdsError GetUInt32(EdsCameraRef camera, EdsPropertyID property, EdsUInt32* value) {
    return EDSDK_FN(EdsGetPropertyData)(camera, property, 0, sizeof *value, value);
}

EdsError SetUInt32(EdsCameraRef camera, EdsPropertyID property, EdsUInt32 value) {
    return EDSDK_FN(EdsSetPropertyData)(camera, property, 0, sizeof value, &value);
}

}  // namespace

bool BCamera::BeginViewFinder() {
    if (InTransfer()) {
        m_transfer.liveView = true;  // started by Capture once the SDK's call has returned
        return true;
    }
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
            // The wait is bounded and handles messages sent to this thread's windows: the
            // camera may never confirm (no live-video window), and the worker may be sending
            // a still to the capture dialog of this very thread. Without a confirmation the
            // result written at once stands.
            LONG result = 0;
            worker::RequestLiveView(&result, camera_trace::kBeginViewFinderPosted);
            trace::Line(camera_trace::kBeginViewFinderEnd);
            return result != 0;
        }
        default:
            return false;
    }
}

bool BCamera::ExpectLiveView() {
    if (!m_liveViewAwaited.Get()) m_liveViewAwaited.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_liveViewAwaited.Get()) return false;
    ResetEvent(m_liveViewAwaited.Get());
    m_liveViewArmed = true;
    return true;
}

void BCamera::AwaitLiveView() {
    if (m_liveViewArmed) worker::WaitForLiveView(m_liveViewAwaited.Get());
    m_liveViewArmed = false;
}

// Camera worker thread; also run directly by OnConnectCamera, without event.
bool BCamera::OnBeginViewFinder(LONG* result, HANDLE* event) {
    trace::Line(camera_trace::kOnBeginViewFinderBegin);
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
            m_eds.outputDevice = kEdsEvfOutputDevice_PC;
            trace::Line(camera_trace::kOutputToPc);
        } else {
            trace::Format(camera_trace::kOutputToPcFailed,
                          static_cast<int>(write));
            rc = write;  // not routed: no live view, and no confirmation will come
        }
    } else {
        trace::Format(camera_trace::kOutputDeviceUnread,
                      static_cast<int>(rc));
    }
    // The result is written before the event is set: the requester's variable lives only until
    // its wait ends.
    if (result) *result = rc == 0;
    if (event && rc != 0) {
        trace::Line(camera_trace::kOnBeginViewFinderFailed);
        if (*event) SetEvent(*event);
    }
    trace::Line(camera_trace::kOnBeginViewFinderEnd);
    return rc == 0;
}

// Camera worker thread.
EdsError EDSCALLBACK BCamera::OnEdsPropertyEvent(EdsPropertyEvent event, EdsPropertyID property,
                                                 EdsUInt32, EdsVoid* context) {
    auto* camera = static_cast<BCamera*>(context);
    if (!camera || event != kEdsPropertyEvent_PropertyChanged ||
        property != kEdsPropID_Evf_OutputDevice || camera->m_eds.outputDevice != kEdsEvfOutputDevice_PC)
        return 0;
    trace::Line(camera_trace::kLiveVideoStart);
    bool videoWindow = false;
    {
        // The dialog may be detaching on its own thread; it does so under the camera lock.
        CameraLockScope lock(camera->CameraLock());
        videoWindow = camera->m_pCaptureDlg && camera->m_pCaptureDlg->HasLiveVideoWindow();
    }
    if (videoWindow) {
        if (camera->m_liveViewArmed) SetEvent(camera->m_liveViewAwaited.Get());
        worker::ConfirmLiveView();
        // Every switch to the computer is confirmed, also one while frames already flow: one
        // frame loop is enough.
        if (!camera->m_eds.evfLoopRunning) {
            trace::Format(camera_trace::kFrameLoopPosted,
                          static_cast<int>(worker::ThreadId()));
            camera->m_eds.evfLoopRunning = worker::Post(WM_USER_THREAD_DOWNLOAD_EVF_IMAGE);
        }
    }
    return 0;
}

// Camera worker thread: one frame, then the request for the next.
void BCamera::OnDownloadEvfImage() {
    trace::Line(camera_trace::kOnDownloadEvfBegin);
    if (!(m_eds.outputDevice & kEdsEvfOutputDevice_PC)) {
        trace::Line(camera_trace::kOutputNotPc);
        trace::Line(camera_trace::kOnDownloadEvfEnd);
        m_eds.evfLoopRunning = false;
        return;
    }
    const EdsError rc = DownloadEvfFrame();
    if (rc == EDS_ERR_OBJECT_NOTREADY) {
        trace::Line(camera_trace::kEvfNotReady);
        // A camera that stays not ready would otherwise be asked again at once, for ever.
        Sleep(kNotReadyPauseMs);
    } else if (rc != 0) {
        trace::Format(camera_trace::kEvfFailed, static_cast<int>(rc));
        if (rc == EDS_ERR_DEVICE_BUSY) trace::Line(camera_trace::kEvfBusy);
        m_eds.evfLoopRunning = false;
        return;
    }
    trace::Format(camera_trace::kNextFramePosted,
                  static_cast<int>(worker::ThreadId()));
    m_eds.evfLoopRunning = worker::Post(WM_USER_THREAD_DOWNLOAD_EVF_IMAGE);
    trace::Line(camera_trace::kOnDownloadEvfEnd);
}

// Camera worker thread: one frame from the camera to HandleLiveFrame. The stream and the image
// are let go, in that order, when this returns.
EdsError BCamera::DownloadEvfFrame() {
    auto cameraRef = static_cast<EdsCameraRef>(m_edsCamera);
    EdsRef image;
    EdsRef stream;
    EdsError rc = EDSDK_FN(EdsCreateMemoryStream)(kEvfStreamSize, stream.Out());
    if (rc != 0) {
        trace::Line(camera_trace::kEvfStreamFailed);
        return rc;
    }
    rc = EDSDK_FN(EdsCreateEvfImageRef)(stream.Get(), image.Out());
    if (rc != 0) {
        trace::Line(camera_trace::kEvfImageRefFailed);
        return rc;
    }
    rc = EDSDK_FN(EdsDownloadEvfImage)(cameraRef, image.Get());
    if (rc != 0) return rc;
    EdsVoid* pointer = nullptr;
    rc = EDSDK_FN(EdsGetPointer)(stream.Get(), &pointer);
    if (!pointer) {
        trace::Line(camera_trace::kEvfPointerFailed);
        return rc;
    }
    EdsUInt64 length = 0;
    EDSDK_FN(EdsGetLength)(stream.Get(), &length);
    HandleLiveFrame(reinterpret_cast<prHandle>(cameraRef), reinterpret_cast<prContext>(this),
                    static_cast<prUInt32>(length), pointer);
    return rc;
}

bool BCamera::EndViewFinder(bool clearVideo) {
    // Capture has stopped live view before the transfer began.
    if (InTransfer()) {
        m_transfer.liveView = false;
        return true;
    }
    bool result = false;
    // PRSDK and CDSDK: the terminate call may wait for a frame being delivered, and a frame
    // takes the camera lock; so the lock is not held across the call. Taken once afterwards, it
    // waits for a frame still being handled, so none is in hand when this returns.
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: {
            bool stopped = false;
            if (void* handle = m_hPrCamera) {
                prResponse rc = 0x22;
                auto cameraHandle = static_cast<prHandle>(handle);
                if (CallGuarded([&] { rc = PRSDK_FN(PR_RC_TermViewFinder)(cameraHandle); }))
                    stopped = rc == 0;
            }
            { CameraLockScope frameDone(CameraLock()); }
            if (!stopped) return false;
            result = true;
            break;
        }
        case CameraSdk::CDSDK: {
            cdError e = 0x61;
            if (void* handle = m_hCdSource) {
                auto src = static_cast<cdHSource>(handle);
                if (!CallGuarded([&] { e = CDSDK_FN(CDTermViewfinder)(src); })) e = 2;
            }
            { CameraLockScope frameDone(CameraLock()); }
            if (!CdSucceeded(e)) {
                ReportError(FormatSdkError(e));
                return false;
            }
            result = true;
            break;
        }
        case CameraSdk::EDSDK: {
            LONG reply = 0;
            worker::RequestValue(WM_USER_THREAD_END_VIEW_FINDER, &reply, camera_trace::kEndViewEventCreationError);
            result = reply != 0;
            break;
        }
        default:
            trace::Line(camera_trace::kEndViewFinderEnd);
            return false;
    }
    if (clearVideo && m_pctrlVideo) ResetVideoView();
    if (ActiveCameraSdk() == CameraSdk::EDSDK) trace::Line(camera_trace::kEndViewFinderEnd);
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
        m_eds.outputDevice = kEdsEvfOutputDevice_TFT;
        if (write != 0)
            trace::Format(camera_trace::kOutputToCameraFailed,
                          static_cast<int>(write));
    } else {
        trace::Format(camera_trace::kOutputNotLive, static_cast<int>(rc));
    }
}

// Camera worker thread.
void BCamera::OnEndViewFinder(WPARAM resultParam, LPARAM eventParam) {
    trace::Line(camera_trace::kOnEndViewFinderBegin);
    RouteLiveViewToCamera();
    trace::Line(camera_trace::kOnEndViewFinderEnd);
    if (auto* result = reinterpret_cast<LONG*>(resultParam)) *result = 1;
    if (HANDLE* event = reinterpret_cast<HANDLE*>(eventParam))
        if (*event) SetEvent(*event);
}


namespace {

using zrv::imaging::CEyePair;
using zrv::imaging::CImageObject;

// The memory of the last live frame, which the next one of the same size decodes into: a new
// frame-sized block for every frame costs a millisecond of page faults under Wine. A camera hung
// turned has two: the frame as decoded, in the camera's shape, and the frame turned upright.
enum class Spare { Decoded, Turned };
std::mutex g_spareFrameLock;
zrv::imaging::Picture g_spareFrames[2];
constexpr std::size_t kLargestSpareFrame = 16u << 20;

zrv::imaging::Picture TakeSpareFrame(Spare which) {
    std::lock_guard<std::mutex> lock(g_spareFrameLock);
    return std::move(g_spareFrames[static_cast<int>(which)]);
}

void KeepSpareFrame(Spare which, zrv::imaging::Picture picture) {
    if (picture.byteSize() > kLargestSpareFrame) return;
    std::lock_guard<std::mutex> lock(g_spareFrameLock);
    g_spareFrames[static_cast<int>(which)] = std::move(picture);
}

// The mean of the values a measure's history (newest, previous) holds; -1.0 when none.
float MeanOfHistory(const float* history) {
    float sum = 0.0f;
    int count = 0;
    for (int age = 0; age < 2; ++age)
        if (history[age] >= 0.0f) {
            sum += history[age];
            ++count;
        }
    return count ? sum / count : -1.0f;
}

float Smoothed(float raw, float average) {
    return average < 0.0f ? raw : 0.6f * raw + 0.4f * average;
}

void Age(float* history, float newest) {
    history[1] = history[0];
    history[0] = newest;
}

}  // namespace

// PRSDK's frame thread, or the worker (EDSDK).
prResponse PRAPI BCamera::HandleLiveFrame(prHandle camera, prContext context, prUInt32 size, void* data) {
    auto* self = reinterpret_cast<BCamera*>(context);
    if (size == 0 || !data || !self || !camera) return 0;
    try {
        self->ProcessLiveFrame(data, size, false);
    } catch (...) {
        // A frame that cannot be handled is skipped; the stream goes on.
    }
    return 0;
}

// CDSDK's frame thread. The camera lock is held for the whole frame, so ending the view finder
// waits for a frame in progress.
cdUInt32 CDAPI BCamera::HandleCdLiveFrame(const void* data, cdUInt32 size, cdUInt32 format, cdContext context) {
    auto* self = reinterpret_cast<BCamera*>(context);
    if (!self || format != cdVF_FORMAT_JPEG) return 0;
    CameraLockScope lock(self->CameraLock());
    try {
        self->ProcessLiveFrame(data, size, true);
    } catch (...) {
    }
    return 0;
}

float* BCamera::LiveHistory(int measure) { return &m_live.history[measure * 2]; }

LiveMeasures BCamera::GetLiveMeasures() const {
    const float* history = m_live.history;
    return {MeanOfHistory(&history[CameraDialogLink::kFacenessBox * 2]),
            MeanOfHistory(&history[CameraDialogLink::kCenteredBox * 2]),
            MeanOfHistory(&history[CameraDialogLink::kResolutionBox * 2])};
}

void BCamera::ProcessLiveFrame(const void* data, uint32_t size, bool cdsdk) {
    if (!m_pctrlVideo) {
        for (int32_t& e : m_live.eyes) e = 0;
        return;
    }
    if (!data || size == 0) return;

    CImageObject frame;
    try {
        frame.ReadMemoryReusing(data, size, TakeSpareFrame(Spare::Decoded));
    } catch (...) {
        if (cdsdk) throw;
        trace::Line(camera_trace::kFrameUnreadable);
    }
    const int turns = QuarterTurnsToUpright(m_app.CameraRotation());
    // What the frame holds at the end goes back as the spare of its shape.
    const Spare shown = turns ? Spare::Turned : Spare::Decoded;
    if (turns) KeepSpareFrame(Spare::Decoded, frame.TurnReusing(turns, TakeSpareFrame(Spare::Turned)));

    // The view and the dialog are used under the camera lock, which the capture dialog takes to
    // detach: neither can go away halfway through a frame (PRSDK frames and EDSDK frames come
    // without the lock; CDSDK frames hold it already).
    CameraLockScope lock(CameraLock());
    ZrvVideoControl* const video = m_pctrlVideo;
    if (!video) {
        for (int32_t& e : m_live.eyes) e = 0;
        KeepSpareFrame(shown, frame.Exchange({}));
        return;
    }

    bool found = false;
    if (m_live.findFaces && m_app.FindFacesInVideo()) {
        CEyePair eyes;
        CameraDialogLink* dialog = m_pCaptureDlg;
        zrv::imaging::CFaceEngine* engine = dialog ? dialog->FaceEngine() : nullptr;
        // The search also gives the faceness of what it found, more cheaply than measuring it.
        const bool measuring = m_app.CheckQuality();
        double faceness = 0;
        if (frame.Width() > 0 && frame.Height() > 0 && engine)
            found = engine->FindFaceLive(frame, eyes, measuring ? &faceness : nullptr);
        if (found) {
            if (measuring) UpdateLiveMeasures(frame, eyes, faceness);
            m_live.eyes[0] = eyes.X1();
            m_live.eyes[1] = eyes.Y1();
            m_live.eyes[2] = eyes.X2();
            m_live.eyes[3] = eyes.Y2();
        } else if (dialog) {
            for (int k = 0; k < CameraDialogLink::kLiveMeasures; ++k) {
                dialog->SetQualityMeasure(CameraDialogLink::kLiveMeasureGroup, k, MeanOfHistory(LiveHistory(k)));
                Age(LiveHistory(k), -1.0f);
            }
        }
        if (!cdsdk) {
            const LiveMeasures now = GetLiveMeasures();
            const float* last = m_app.LastLiveQuality();
            if (std::fabs(now.faceness - last[0]) > 0.09f && std::fabs(now.centered - last[1]) > 0.09f)
                m_app.DeliverLiveQuality(now.faceness, now.centered, now.resolution);
        }
    }
    if (!found)
        for (int32_t& e : m_live.eyes) e = 0;

    // Shown once searched: the view paints each frame once, and with the face box of this
    // frame's own eyes. The view takes the frame itself, not a copy.
    try {
        video->ShowFrame(frame);
    } catch (...) {
        if (cdsdk) throw;
        trace::Line(camera_trace::kFrameNotShown);
    }
    KeepSpareFrame(shown, frame.Exchange({}));
}

void BCamera::UpdateLiveMeasures(const CImageObject& frame, const CEyePair& eyes, double faceness) {
    CameraDialogLink* dialog = m_pCaptureDlg;
    zrv::imaging::CFaceEngine* engine = dialog ? dialog->FaceEngine() : nullptr;
    if (!dialog || !engine) return;
    const struct {
        int box;
        double value;
    } measured[] = {{CameraDialogLink::kFacenessBox, faceness},
                    {CameraDialogLink::kCenteredBox, engine->Measure(frame, eyes, zrv::imaging::kMeasureCentring)}};
    for (const auto& m : measured) {
        float* history = LiveHistory(m.box);
        const float average = MeanOfHistory(history);
        const float raw = static_cast<float>(m.value);
        dialog->SetQualityMeasure(CameraDialogLink::kLiveMeasureGroup, m.box, Smoothed(raw, average));
        Age(history, raw);
    }
    float* history = LiveHistory(CameraDialogLink::kResolutionBox);
    float raw = -1.0f;
    float shown = -1.0f;
    const float factor = m_app.VideoToCaptureFactor();
    if (factor > 0.0f) {
        const float average = MeanOfHistory(history);
        const double dx = eyes.X1() - eyes.X2();
        const double dy = eyes.Y1() - eyes.Y2();
        const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
        raw = dialog->ResolutionMeasure(static_cast<int>(d * factor));
        shown = Smoothed(raw, average);
    }
    dialog->SetQualityMeasure(CameraDialogLink::kLiveMeasureGroup, CameraDialogLink::kResolutionBox, shown);
    Age(history, raw);
}

void BCamera::ResetVideoView() {
    if (m_pctrlVideo) m_pctrlVideo->ResetView();
}

// --- Overlays ------------------------------------------------------------------------------

void BCamera::DrawLiveFaceBox() { DrawLiveFaceBox(nullptr); }

void BCamera::DrawLiveFaceBox(HDC target) {
    const int32_t x1 = m_live.eyes[0], y1 = m_live.eyes[1], x2 = m_live.eyes[2], y2 = m_live.eyes[3];
    if (x1 < 1 || y1 < 1 || x2 < 1 || y2 < 1 || !m_pctrlVideo || !m_pVideoWnd || m_pctrlVideo->ImageWidth() <= 0)
        return;
    float q = -1.0f;
    if (m_pCaptureDlg)
        for (int k = 0; k < CameraDialogLink::kLiveMeasures; ++k) {
            float v = m_pCaptureDlg->GetQualityMeasure(CameraDialogLink::kLiveMeasureGroup, k);
            if (v > -1.0f && (q == -1.0f || v < q)) q = v;
        }
    const COLORREF colour = q <= 4.0f ? RGB(204, 0, 0) : q < 7.0f ? RGB(255, 128, 64) : RGB(0, 204, 0);

    float sx = 1.0f, sy = 1.0f;
    int ox = 0, oy = 0;
    m_pctrlVideo->DisplayScale(sx, sy);
    m_pctrlVideo->DisplayOffset(ox, oy);
    const int a = static_cast<int>(x1 * sx + ox);
    const int b = static_cast<int>(x2 * sx + ox);
    const int d = std::abs(b - a);
    const int left = a - static_cast<int>(1.5 * d);
    const int top = static_cast<int>(y1 * sy + oy) - static_cast<int>(2.4f * d);
    const int right = left + 4 * d;
    const int bottom = top + static_cast<int>(16 * d / 3.0);

    // Without a target, straight onto the window.
    std::optional<win::WindowDc> window;
    if (!target) {
        window.emplace(m_pVideoWnd);
        target = window->Get();
    }
    if (!target) return;
    win::ScopedPen pen(CreatePen(PS_SOLID, 4, colour));
    win::SelectedObject selectedPen(target, pen.Get());
    win::SelectedObject hollow(target, GetStockObject(HOLLOW_BRUSH));
    const int mode = SetBkMode(target, OPAQUE);
    const COLORREF back = SetBkColor(target, colour);
    Rectangle(target, left, top, right, bottom);
    SetBkMode(target, mode);
    SetBkColor(target, back);
}

void BCamera::DrawFaceOverlay(const CEyePair& eyes) {
    if ((eyes.X1() == 0 && eyes.X2() == 0) || !eyes.FaceLeft() || !eyes.FaceTop() || !eyes.FaceRight() ||
        !eyes.FaceBottom() || !m_pctrlVideo || !m_pVideoWnd || eyes.EyeDistance() == 0)
        return;
    int dy = eyes.Y2() - eyes.Y1();
    dy = dy >= 0 ? dy + 1 : dy - 1;
    double ratio = static_cast<double>(dy) / eyes.EyeDistance();
    ratio = ratio > 1.0 ? 1.0 : ratio < -1.0 ? -1.0 : ratio;
    const double theta = -std::asin(ratio);
    const double c = std::cos(theta), s = std::sin(theta);
    const int cx = (eyes.X1() + eyes.X2()) / 2;
    const int cy = (eyes.Y1() + eyes.Y2()) / 2;
    const int w = (eyes.FaceRight() - eyes.FaceLeft() + 1) / 2;
    const int up = cy - eyes.FaceTop();
    const int down = eyes.FaceBottom() - cy + 1;

    float sx = 1.0f, sy = 1.0f;
    int ox = 0, oy = 0;
    m_pctrlVideo->DisplayScale(sx, sy);
    m_pctrlVideo->DisplayOffset(ox, oy);
    const int corners[4][2] = {{-w, -up}, {w, -up}, {w, down}, {-w, down}};
    POINT points[5];
    for (int i = 0; i < 4; ++i) {
        const double u = corners[i][0], v = corners[i][1];
        const int x = static_cast<int>(cx + u * c + v * s);
        const int y = static_cast<int>(cy - u * s + v * c);
        points[i] = {static_cast<LONG>(x * sx + ox), static_cast<LONG>(y * sy + oy)};
    }
    points[4] = points[0];

    win::WindowDc dc(m_pVideoWnd);
    if (!dc.Get()) return;
    win::ScopedPen pen(CreatePen(PS_DOT, 2, RGB(255, 0, 0)));
    win::SelectedObject selectedPen(dc.Get(), pen.Get());
    Polyline(dc.Get(), points, 5);
}
