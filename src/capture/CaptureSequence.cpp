// The capture sequence of the capture dialog: the Capture and Accept commands, the still's
// arrival, the face and eye-mark paths, the quality and background check and a picture
// supplied by the host. Everything here runs on the dialog's thread.

#include <windows.h>

#include <cmath>
#include <memory>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "ImageView.h"
#include "capture/CaptureAppLink.h"
#include "localisation/Localisation.h"
#include "base/TraceLog.h"
#include "camera/BCamera.h"
#include "camera/CameraSdk.h"
#include "capture/BackgroundCheck.h"
#include "capture/CCaptureDlg.h"
#include "capture/CaptureMessages.h"
#include "capture/CaptureTexts.h"
#include "capture/FrontalOutput.h"
#include "capture/OutputFormats.h"
#include "resources/CaptureDlgIds.h"
#include "settings/SettingsStore.h"
#include "ui/DialogBase.h"
#include "base/ScopedWin.h"

using zrv::imaging::CEyePair;
using zrv::imaging::CImageObject;

namespace {

namespace msg = capture::message;

constexpr DWORD kStillWaitMs = 15000;
// The image view's own "live frame waiting" message (posted by its CopyImage).
constexpr UINT kViewFrameArrived = WM_APP + 0x51;

constexpr UINT kStringCancel = 501;
constexpr UINT kStringClose = 503;

// Live frames the view has been handed but not yet shown would replace the still once the
// dialog's thread gets to them: they are dropped. A quit request comes out of any filtered
// peek; it is handed on to the loops further out.
void DropPendingFrames(HWND view) {
    MSG m;
    bool quit = false;
    int quitCode = 0;
    while (PeekMessageW(&m, view, kViewFrameArrived, kViewFrameArrived, PM_REMOVE)) {
        if (m.message != WM_QUIT) continue;
        quit = true;
        quitCode = static_cast<int>(m.wParam);
    }
    if (quit) PostQuitMessage(quitCode);
}

}  // namespace

namespace {

// The EDSDK still arrives while this thread waits: messages are dispatched (the still itself
// comes as a sent 0x8008) until the download path's WM_USER+2, a quit request or the time
// limit, which holds even when no message comes at all, or the dialog's closing. A quit request
// ends the wait only: the capture goes on, and the request is handed on to the loops further
// out once it is done.
enum class StillWait { Ended, Quit };

StillWait WaitForEdsdkStill(const CCaptureDlg& dialog, int* quitCode) {
    const DWORD start = GetTickCount();
    for (;;) {
        // Also a close inside a message another thread sent, which the peek handles.
        if (dialog.LoopEnded()) return StillWait::Ended;
        const DWORD waited = GetTickCount() - start;
        if (waited >= kStillWaitMs) return StillWait::Ended;
        HANDLE ended = dialog.LoopEndedEvent();
        MsgWaitForMultipleObjectsEx(ended ? 1 : 0, ended ? &ended : nullptr, kStillWaitMs - waited, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == capture::kMsgCaptureFinished && !m.hwnd) {
                trace::Line(capture::kStillDownloaded);
                return StillWait::Ended;
            }
            if (m.message == WM_QUIT) {
                *quitCode = static_cast<int>(m.wParam);
                return StillWait::Quit;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
            if (dialog.LoopEnded()) return StillWait::Ended;
            if (GetTickCount() - start >= kStillWaitMs) return StillWait::Ended;
        }
    }
}

}  // namespace

OutputResult CCaptureDlg::ResultOf(const std::vector<uint8_t>& jpeg, const int32_t eyes[4]) {
    OutputResult r;
    r.jpeg = jpeg.data();
    r.length = static_cast<int>(jpeg.size());
    for (int i = 0; i < 4; ++i) r.eyes[i] = eyes[i];
    r.captureTime = captureTime_;
    r.outputTime = outputTime_;
    r.captureClock = captureClock_;
    r.manualAlignment = manualAlignment_;
    for (int i = 0; i < capture::kStillMeasures; ++i) r.measures[i] = GetQualityMeasure(kStillGroup, i);
    r.backgroundOk = backgroundOk_;
    return r;
}

void CCaptureDlg::DeliverOutput(const int32_t eyes[4]) {
    const std::vector<uint8_t> jpeg = outputView_->Image().ExportJpeg(100);
    app_.DeliverOutputImage(ResultOf(jpeg, eyes));
}

// Quality boxes 3-8 and the background check on the output picture.
void CCaptureDlg::CheckQualityAndBackground(bool backgroundCheck) {
    zrv::imaging::CImageView& output = *outputView_;
    zrv::imaging::CImageView& still = *liveView_;
    CEyePair eyes;
    eyes.CopyFrom(outputEyes_);
    MeasureOutput(output.Image(), eyes);
    if (zrv::imaging::CFaceEngine* engine = FaceEngine())
        SetQualityMeasure(kStillGroup, capture::kStillCentring,
                            static_cast<float>(engine->Measure(still.Image(), sourceEyes_, zrv::imaging::kMeasureCentring)));
    const double dx = sourceEyes_.X1() - sourceEyes_.X2(), dy = sourceEyes_.Y1() - sourceEyes_.Y2();
    SetQualityMeasure(kStillGroup, capture::kStillResolution, ResolutionValue(static_cast<int>(std::sqrt(dx * dx + dy * dy))));
    if (!backgroundCheck) return;

    CImageObject& picture = output.Image();
    const int bpp = picture.BitsPerPixel();
    const uint8_t* planes = bpp == 24 ? picture.ReadPlanes() : nullptr;
    const capture::BackgroundResult result = capture::CheckBackground(picture.Width(), picture.Height(), bpp, planes);
    if (planes) picture.ReturnPlanes();
    for (int i = 0; i < CCaptureDlg::kBackgroundSquares; ++i) {
        const capture::BackgroundSquare& s = result.squares[i];
        backgroundSquares_[i] = BackgroundSquare{s.code, s.left, s.top, s.right, s.bottom};
    }
    if (!result.passed) {
        backgroundOk_ = false;
        if (app_.Settings().displayBackgroundCheckMessage) ShowMessageEntry(msg::kBackgroundWarning);
    }
}

// The output picture from the still and the source eyes; a failed normalisation clears the
// output and names its problem on the message line.
bool CCaptureDlg::MakeFrontalOutput() {
    const capture::FrontalOutcome outcome =
        capture::MakeFrontalOutput(options_.outputFormat, liveView_->Image(), sourceEyes_, outputView_->Image(),
                                   outputEyes_);
    if (outcome.normalisationFailed) {
        ClearOutput();
        const int entry = capture::MessageEntryForProblem(outcome.problem);
        SetMessage(entry ? app_.Resources().Message(entry) : std::wstring());
    }
    return outcome.made;
}

// Frontal mode after a still has come: find the face, make, measure and deliver the output.
void CCaptureDlg::FacePath() {
    trace::Line(capture::kFindingFace);
    zrv::imaging::CImageView& still = *liveView_;
    zrv::imaging::CFaceEngine* engine = FaceEngine();
    bool found = false;
    if (engine) {
        engine->SetParameter(zrv::imaging::kParamSearchDepth, 0);
        engine->SetParameter(zrv::imaging::kParamRollLimit, 1);
        engine->SetParameter(zrv::imaging::kParamLargestRoll, 90);
        found = engine->FindFace(still.Image(), sourceEyes_);
    }
    if (!found) {
        ShowMessageEntry(msg::kNoFace);
        still.EyeMarking(true);
        return;
    }
    trace::Line(capture::kFaceFound);
    trace::Line(capture::kNormalising);
    if (!MakeFrontalOutput()) {
        ShowMessageEntry(msg::kHeadTilted);
        still.EyeMarking(true);
        return;
    }
    trace::Line(capture::kNormalised);
    eyeClicks_ = 1;
    manualAlignment_ = false;
    outputView_->Redraw();
    EnableWindow(Item(IDC_ACCEPT), TRUE);
    ShowPictureSize(IDC_OUTPUT_SIZE, outputView_);
    ShowMessageEntry(msg::kCaptured);
    trace::Line(capture::kCheckingQuality);
    if (app_.Settings().checkQuality) CheckQualityAndBackground(options_.outputFormat != 100);
    const CEyePair& e = sourceEyes_;
    still.SetEyeMarks(e.X1(), e.Y1(), e.X2(), e.Y2());
    still.EyeMarking(true);
    outputTime_ = LocalTimeRecord();
    trace::Line(capture::kDeliveringOutput);
    const int32_t eyes[4] = {outputEyes_.X1(), outputEyes_.Y1(), outputEyes_.X2(), outputEyes_.Y2()};
    DeliverOutput(eyes);
}

// The work on a still once the left view holds it (or the picture supplied): its size, the
// cropping region or the face path.
void CCaptureDlg::WorkOnStill() {
    zrv::imaging::CImageView& still = *liveView_;
    stillShown_ = true;
    // Repainted once the command has run (a still that came as JPEG is on the screen already):
    // an 18-Mpx picture takes a noticeable time to scale into the view, and the output
    // picture is not to wait for it.
    InvalidateRect(still.Window(), nullptr, FALSE);
    ShowPictureSize(IDC_STILL_SIZE, &still);
    app_.Settings().videoToCaptureFactor = landscape_ ? still.ImageWidth() / 320.0f : still.ImageHeight() / 240.0f;
    manualAlignment_ = true;
    backgroundOk_ = true;
    if (!options_.frontalFace) {
        RegionToImage();
        ShowMessageEntry(msg::kAdjustRegion);
    } else {
        FacePath();
    }
}

// The captured still: the bytes it was read from when it came as JPEG, else the left view's
// picture encoded at quality 100.
void CCaptureDlg::DeliverStill() {
    std::shared_ptr<const std::vector<uint8_t>> jpeg =
        stillJpeg_ ? std::move(stillJpeg_)
                   : std::make_shared<const std::vector<uint8_t>>(liveView_->Image().ExportJpeg(100));
    stillJpeg_.reset();
    app_.DeliverCapturedImage(std::move(jpeg), captureTime_, captureClock_);
}

void CCaptureDlg::SetCaption(int id, UINT stringId) {
    SetDlgItemTextW(Hwnd(), id, app_.Resources().String(stringId).c_str());
}

// A press that comes while a capture runs (its waits and its dropping of live frames dispatch
// messages, and with them other threads' clicks) is carried out after it, on the state that
// capture leaves: each press is whole, as if the presses had come one after the other.
void CCaptureDlg::OnCaptureCommand() {
    if (capturing_) {
        ++pendingPresses_;
        return;
    }
    // Also when a press ends in an error: a quit request seen meanwhile goes on outwards.
    struct Running {
        CCaptureDlg& d;
        explicit Running(CCaptureDlg& dialog) : d(dialog) {
            d.capturing_ = true;
            d.quitRequested_ = false;
        }
        ~Running() {
            d.capturing_ = false;
            d.pendingPresses_ = 0;
            if (d.quitRequested_) PostQuitMessage(d.quitCode_);
        }
    } running(*this);
    CapturePress();
    while (pendingPresses_ > 0 && !quitRequested_ && !LoopEnded()) {
        --pendingPresses_;
        CapturePress();
    }
}

void CCaptureDlg::CapturePress() {
    trace::Scope scope("CCaptureDlg::OnCaptureCommand");
    if (camera_) camera_->m_dwNotifyThreadId = GetCurrentThreadId();
    SetCaption(IDCANCEL, kStringClose);
    sourceEyes_ = CEyePair();
    if (!liveView_ || !outputView_) return;
    liveView_->SetEyeMarks(0, 0, 0, 0);
    liveView_->EyeMarking(false);
    if (!camera_ || !camera_->IsConnected()) {
        ShowCameraNotConnected();
        return;
    }
    if (state_ == State::StillShown || state_ == State::CameraLost) {
        SetCaption(IDCANCEL, kStringCancel);
        ResumeVideo();
        return;
    }
    win::WaitCursor wait;
    ClearOutput();
    SetState(State::Capturing);
    ShowMessageEntry(msg::kCaptureInitiated);
    captureTime_ = LocalTimeRecord();
    captureClock_ = ProcessClockMs();
    stillJpeg_.reset();
    // The camera file kept for the host is this capture's or none: a download that fails must
    // not leave the previous capture's file to be handed over as this one's.
    app_.DropRawPicture();
    const uint32_t captured = camera_->Capture(&liveView_->Image(), false);
    trace::Format(capture::kCaptureReturnedFormat, captured);
    // Closed while the still came over (its delivery to this dialog runs the dialog's
    // messages): nothing more reaches the host.
    if (LoopEnded()) return;
    if (ActiveCameraSdk() == CameraSdk::EDSDK) {
        trace::Line(capture::kWaitingForDownload);
        trace::Format(capture::kMainThreadFormat, static_cast<int>(GetCurrentThreadId()));
        if (camera_) camera_->m_dwNotifyThreadId = GetCurrentThreadId();
        if (WaitForEdsdkStill(*this, &quitCode_) == StillWait::Quit) quitRequested_ = true;
        // Closed meanwhile: nothing is shown or delivered any more.
        if (LoopEnded()) return;
    }
    trace::Line(capture::kWaitEnded);
    // The camera took no picture: nothing was captured, so nothing is delivered; live video
    // runs again and the message line names the camera's error.
    if (camera_ && camera_->m_dwCaptureError != 0 && !stillJpeg_) {
        SetCaption(IDCANCEL, kStringCancel);
        EnableWindow(Item(IDCANCEL), TRUE);
        ResumeVideo();
        SetMessage(camera_->LastError());
        return;
    }
    DropPendingFrames(liveView_->Window());
    DeliverStill();
    WorkOnStill();
    SetState(State::StillShown);
}

void CCaptureDlg::OnStillArrived(const uint8_t* jpeg, int length) {
    trace::Scope scope("CCaptureDlg::OnStillArrived");
    HideQualityGroup(kLiveMeasureGroup);
    // A picture after the dialog began to close (a transfer finishing during Cancel) is not
    // shown any more.
    if (!liveView_ || !jpeg || length <= 0 || LoopEnded()) return;
    DropPendingFrames(liveView_->Window());
    stillJpeg_.reset();
    liveView_->Image().ReadMemory(jpeg, static_cast<size_t>(length));
    // A still kept as JPEG holds these very bytes: they are handed on from there, not copied.
    stillJpeg_ = liveView_->Image().ReadBytes();
    if (!stillJpeg_) stillJpeg_ = std::make_shared<const std::vector<uint8_t>>(jpeg, jpeg + length);
    stillShown_ = true;
    liveView_->Redraw();
    ShowPictureSize(IDC_STILL_SIZE, liveView_);
    ShowMessageEntry(msg::kUploading);
    PumpPendingMessages();
}

void CCaptureDlg::OnSuppliedPicture(LPARAM lParam) {
    trace::Scope scope("CCaptureDlg::OnSuppliedPicture");
    if (!lParam || !liveView_ || !outputView_) return;
    // lParam: the picture's length, then a pointer to its bytes.
    const auto* supplied = reinterpret_cast<const int32_t*>(lParam);
    const int length = supplied[0];
    const auto* bytes = *reinterpret_cast<const uint8_t* const*>(supplied + 1);
    // No camera controls for a picture from the host, and no camera file with it.
    ShowWindow(Item(IDC_AUTO_FOCUS), SW_HIDE);
    app_.DropRawPicture();
    if (camera_) {
        // A camera the host connected before the launch streams live video, which would take
        // the host's picture out of the view: it is stopped as a capture stops it, until Resume.
        if (camera_->IsConnected()) camera_->EndViewFinder(false);
        camera_->SetVideoTarget(Hwnd(), liveView_, Item(IDC_LIVE_VIEW));
        // Live view after Resume reaches this dialog (EDSDK feeds frames only to a dialog).
        camera_->m_pCaptureDlg = this;
    }
    for (int id : {IDC_CAPTURE, IDC_ZOOM, IDC_ZOOM_OUT_LABEL, IDC_ZOOM_IN_LABEL}) ShowWindow(Item(id), SW_HIDE);
    std::unique_ptr<zrv::imaging::CHandedStill> still;
    try {
        if (!bytes || length <= 0) throw zrv::imaging::ImagingError("no picture bytes");
        // Its JPEG at quality 100, made without the whole picture in memory; the still's
        // arrival takes the reduced picture made on the way.
        still = std::make_unique<zrv::imaging::CHandedStill>(bytes, static_cast<size_t>(length), 100);
    } catch (const zrv::imaging::ImagingError& e) {
        // The dialog stays open and usable; nothing is delivered.
        trace::Format(capture::kUnreadablePictureFormat, e.what());
        SetMessage(capture::kUnreadablePictureText);
        return;
    }
    SendMessageW(Hwnd(), capture::kMsgStillPicture, reinterpret_cast<WPARAM>(still->Data()),
                 static_cast<LPARAM>(still->Size()));
    still.reset();
    DeliverStill();
    WorkOnStill();
    SetState(State::StillShown);
}

void CCaptureDlg::OnEyesMarked(int x1, int y1, int x2, int y2) {
    if (!liveView_ || !outputView_) return;
    outputView_->ResetView();
    if (++eyeClicks_ == 1) {
        ShowMessageEntry(msg::kSecondEye);
        return;
    }
    ShowMessageEntry(msg::kAcceptManual);
    manualAlignment_ = true;
    backgroundOk_ = true;
    sourceEyes_.SetEyes(x1, y1, x2, y2);
    if (!MakeFrontalOutput()) return;
    outputView_->Redraw();
    EnableWindow(Item(IDC_ACCEPT), TRUE);
    ShowPictureSize(IDC_OUTPUT_SIZE, outputView_);
    if (app_.Settings().checkQuality) CheckQualityAndBackground(true);
    outputTime_ = LocalTimeRecord();
    const int32_t eyes[4] = {x1, y1, x2, y2};
    DeliverOutput(eyes);
}

void CCaptureDlg::OnAcceptCommand() {
    trace::Scope scope("CCaptureDlg::OnAcceptCommand");
    // Accept is enabled only with an output picture; pressed through the export without one it
    // has nothing to hand over.
    if (!outputView_ || outputView_->ImageWidth() <= 0) return;
    // Clicks from other threads each found Accept enabled on their own thread and wait here
    // one after the other: the first delivers and disables it, and those after it, or after
    // the dialog began to close, find it so.
    if (state_ == State::Closed || !IsWindowEnabled(Item(IDC_ACCEPT))) return;
    const std::vector<uint8_t> jpeg = outputView_->Image().ExportJpeg(settings::JpegQuality());
    const int32_t eyes[4] = {outputEyes_.X1(), outputEyes_.Y1(), outputEyes_.X2(), outputEyes_.Y2()};
    app_.DeliverAcceptedResult(ResultOf(jpeg, eyes));
    Close();
}
