#pragma once
// The capture dialog's window messages. The numbers other windows send are fixed; the private
// ones carry the exports' requests to the dialog's own thread.

#include <windows.h>

namespace capture {

// From the settings dialog.
constexpr UINT kMsgEnableZoomChanged = WM_APP + 1;
constexpr UINT kMsgFindFacesChanged = WM_APP + 2;
constexpr UINT kMsgCheckQualityChanged = WM_APP + 3;
constexpr UINT kMsgBackgroundWarningsChanged = WM_APP + 4;
constexpr UINT kMsgOrientationChanged = WM_APP + 5;
constexpr UINT kMsgGrayAnalysisChanged = WM_APP + 6;
// A still's JPEG bytes (wParam) and length (lParam), sent by the download path.
constexpr UINT kMsgStillPicture = WM_APP + 8;
// A picture the host supplied (lParam: its length, then its bytes).
constexpr UINT kMsgSuppliedPicture = WM_APP + 10;
// From any window, acted on when wParam is 0.
constexpr UINT kMsgAboutBox = 0x1001;
constexpr UINT kMsgDestroy = 0x1002;
constexpr UINT kMsgOpenSettings = 0x1003;
// The camera's download path posts this thread message when an EDSDK still is in.
constexpr UINT kMsgCaptureFinished = WM_USER + 2;

// Private: the steering exports, which work on the window handle only, so that a request from
// another thread is carried out on the dialog's thread (or not at all once the window is gone).
constexpr UINT kMsgResumeVideo = WM_APP + 0x40;
constexpr UINT kMsgClearOutput = WM_APP + 0x41;
constexpr UINT kMsgShowText1 = WM_APP + 0x42;  // lParam: the text, valid for the call
constexpr UINT kMsgShowText2 = WM_APP + 0x43;  // lParam: the text, valid for the call
// The camera went away; posted from an SDK thread.
constexpr UINT kMsgCameraLost = WM_APP + 0x44;

}  // namespace capture
