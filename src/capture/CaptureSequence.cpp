// The capture sequence of the capture dialog: the Capture and Accept commands, the still's
// arrival, the face and eye-mark paths, the quality and background check and a picture
// supplied by the host. Everything here runs on the dialog's thread.

#include <windows.h>

#include <cmath>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "ImageView.h"
#include "api/Deliveries.h"
#include "api/TollmarkCaptureApp.h"
#include "api/TraceLog.h"
#include "camera/BCamera.h"
#include "camera/CameraSdk.h"
#include "capture/BackgroundCheck.h"
#include "capture/CCaptureDlg.h"
#include "capture/OutputFormats.h"
#include "settings/SettingsStore.h"

using zrv::imaging::CEyePair;
using zrv::imaging::CImageObject;

namespace {

namespace msg = capture::message;

constexpr UINT kMsgStillArrived = WM_APP + 8;
constexpr UINT kMsgCaptureFinished = WM_USER + 2;
constexpr DWORD kStillWaitMs = 15000;
// The image view's own "live frame waiting" message (posted by its CopyImage).
constexpr UINT kViewFrameArrived = WM_APP + 0x51;

constexpr UINT kStringCancel = 501;
constexpr UINT kStringClose = 503;

constexpr int kEngineRoll = 13;
constexpr int kEngineSearchMode = 11;
constexpr int kEngineMinimumSize = 12;

constexpr uint32_t kCenteredSelector = 2048;

// Live frames the view has been handed but not yet shown would replace the still once the
// dialog's thread gets to them: they are dropped.
void DropPendingFrames(HWND view) {
    MSG m;
    while (PeekMessageW(&m, view, kViewFrameArrived, kViewFrameArrived, PM_REMOVE)) {
    }
}

class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

}  // namespace
