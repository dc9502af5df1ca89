#pragma once
// The capture dialog's window messages. The numbers other windows send are fixed; the private
// ones carry the exports' requests to the dialog's own thread.

#include <windows.h>

#include "settings/SettingsMessages.h"

namespace capture {

// From the settings dialog.
using settings::kMsgBackgroundWarningsChanged;
using settings::kMsgCheckQualityChanged;
using settings::kMsgEnableZoomChanged;
using settings::kMsgFindFacesChanged;
using settings::kMsgGrayAnalysisChanged;
using settings::kMsgOrientationChanged;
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
