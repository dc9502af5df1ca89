// The work behind Capture and Accept: the still, the face, the output picture and the
// deliveries to the host. What is here so far is the part the dialog itself relies on: the
// capture command's camera check and its resume of live video, and a still's arrival.

#include "capture/CCaptureDlg.h"

#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"
#include "resources/CaptureDlgIds.h"

namespace {
constexpr UINT kCancelString = 501;
constexpr UINT kCloseString = 503;
constexpr int kUploadingEntry = 8;
}  // namespace

void CCaptureDlg::OnCaptureCommand() {
    if (camera) camera->m_dwNotifyThreadId = GetCurrentThreadId();
    SetDlgItemTextW(Hwnd(), IDCANCEL, App().GetResourceString(kCloseString).c_str());
    sourceEyes = zrv::imaging::CEyePair();
    if (LiveView()) {
        LiveView()->SetEyeMarks(0, 0, 0, 0);
        LiveView()->EyeMarking(false);
    }
    if (!camera || !camera->IsConnected()) {
        ShowCameraNotConnected();
        return;
    }
    if (ui::WindowText(Item(IDC_CAPTURE)) != captureCaption) {
        SetDlgItemTextW(Hwnd(), IDCANCEL, App().GetResourceString(kCancelString).c_str());
        ResumeVideo();
        return;
    }
}

void CCaptureDlg::OnAcceptCommand() { Close(); }

void CCaptureDlg::OnStillArrived(const uint8_t* jpeg, int length) {
    HideQualityGroup(kLiveGroup);
    if (!LiveView() || !jpeg || length <= 0) return;
    LiveView()->Image().ReadMemory(jpeg, static_cast<size_t>(length));
    stillShown = true;
    LiveView()->Redraw();
    ShowPictureSize(IDC_STILL_SIZE, LiveView());
    ShowMessageEntry(kUploadingEntry);
    PumpPendingMessages();
}

void CCaptureDlg::OnSuppliedPicture(LPARAM /*lParam*/) {}

void CCaptureDlg::OnEyesMarked(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) {}
