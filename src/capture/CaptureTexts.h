#pragma once
// The capture dialog's fixed texts: trace lines of the capture sequence and the messages that
// come from no culture library.

namespace capture {

constexpr const wchar_t* kNotConnectedText = L"Camera Not Connected or Powered OFF.";
constexpr const wchar_t* kUnreadablePictureText = L"The supplied picture cannot be read.";

// The capture command.
constexpr const char* kCaptureReturnedFormat = "m_pCamera->Capture... returned = 0x%08X";
constexpr const char* kWaitingForDownload = "Wait till call back function downloads image completely ...";
constexpr const char* kMainThreadFormat = "Current main thread %d";
constexpr const char* kStillDownloaded = "captured Image downloaded... return ";
constexpr const char* kWaitEnded = "Out of loop: Got Message WM_USER+2";

// The face path.
constexpr const char* kFindingFace = "Start to find a face and generate an output image ...";
constexpr const char* kFaceFound = "Found face ...";
constexpr const char* kNormalising = "Start to get normalized image ....";
constexpr const char* kNormalised = "Got normalized image ...";
constexpr const char* kCheckingQuality = "Start to check quality ...";
constexpr const char* kDeliveringOutput = "Trigger call-back to generate output image ...";

// A picture supplied by the host; %s: why it cannot be read.
constexpr const char* kUnreadablePictureFormat =
    "Inside CCaptureDlg::OnSuppliedPicture, the picture cannot be read: %s";

}  // namespace capture
