#pragma once
// The camera's trace lines, word for word, in one place: the texts a reader of the log searches
// for and a test can reuse. Formats take the arguments their call sites give them.

namespace camera_trace {

// Construction and the SDK libraries.
constexpr const char* kNewInstance =
    "=================================New Instance==============================";
constexpr const char* kConstructor = "Inside BCamera Constructor";
constexpr const char* kPrLoadFailed = "Loadlibrary for PRSDK.dll failed";
constexpr const char* kCdLoadFailed = "Loadlibrary for CDSDK.dll failed";
constexpr const char* kEdLoadFailed = "Loadlibrary for EDSDK.dll failed";
constexpr const char* kMainThreadId = "Current Main Thread ID = %d";
constexpr const char* kNoSdkLibrary = "None of the SDK libs present";
constexpr const char* kPrFinishFault = "PR_FinishSDK failed LastError = 0x%08X";

// Connecting and disconnecting.
constexpr const char* kConnectFailedNoSdk = "<< Connect (FALSE)";
constexpr const char* kDisconnectEnd = "<< DisConnect";
constexpr const char* kEdsConnected = "<<--- Connect (true)";
constexpr const char* kEdsNotConnected = "<<--- Connect (false)";
constexpr const char* kOnConnectBegin = ">> OnConnectCamera";
constexpr const char* kOnConnectEnd = "<< OnConnectCamera";
constexpr const char* kDeviceErrorCode = "Device ERROR CODE = %ld";
constexpr const char* kConnectLiveViewStarted = "Live View is successful..!";
constexpr const char* kConnectLiveViewFailed = "Error in Live view.";
constexpr const char* kEdsFirmware = "-----Firmware Version-----\t=\t%s\t";
constexpr const char* kEdsCameraListFailed = "edsGetCameraList failed, error = 0x%08X";
constexpr const char* kEdsChildFailed = "_edsGetChildAtIndex failed, error = 0x%08X";
constexpr const char* kEdsNoChild = "_edsGetChildAtIndex passed but could detect device, error = 0x%08X";
constexpr const char* kEdsDeviceInfoFailed = "_edsGetDeviceInfo failed, error = 0x%08X";
constexpr const char* kEdsModelName = "-----Camera Model Name-----\t=\t%s";
constexpr const char* kOnDisconnectBegin = ">> OnDisconnectCamera";
constexpr const char* kOnDisconnectEnd = "<< OnDisconnectCamera";
constexpr const char* kOnSetAutoFocus = "OnSetAutoFocus";
constexpr const char* kPrStartSdkMissing = "GetProcAddress failed for PR_StartSDK";
constexpr const char* kPrModelName = "-----Camera Model Name----- %ls";
constexpr const char* kPrFirmware = "-----FIRMWARE VERSION----- = %d";
constexpr const char* kPrTerminateFault = "failed LastError = 0x%08X";
constexpr const char* kPrClearCallbackFault = "PR_ClearEventCallBack failed LastError = 0x%08X";
constexpr const char* kPrDisconnectFault = "PR_DisconnectCamera failed LastError = 0x%08X";
constexpr const char* kAutoFocusSent =
    "OnSetAutoFocus:: Send kEdsCameraCommand_DoEvfAf kEdsCameraCommand_EvfAf_ON command to camera, Error = %d ";

// Live view.
constexpr const char* kBeginViewFinderPosted = "WM_USER_THREAD_BEGIN_VIEW_FINDER msg posted wait for event";
constexpr const char* kBeginViewFinderEnd = "<< BeginViewFinder";
constexpr const char* kOnBeginViewFinderBegin = ">> OnBeginViewFinder";
constexpr const char* kOnBeginViewFinderEnd = "<< OnBeginViewFinder";
constexpr const char* kOutputToPc = "_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) Success....";
constexpr const char* kOutputToPcFailed =
    "_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) to PC failed....Error = %d";
constexpr const char* kOutputDeviceUnread =
    "_edsGetPropertyData(kEdsPropID_Evf_OutputDevice) failed....Error = %d";
constexpr const char* kOnBeginViewFinderFailed = "OnBeginViewFinder failed... set Event";
constexpr const char* kLiveVideoStart = "********Live VDO Start*********";
constexpr const char* kFrameLoopPosted = "Post message WM_USER_THREAD_DOWNLOAD_EVF_IMAGE to thread %d";
constexpr const char* kOnDownloadEvfBegin = ">> OnDownloadEvfImage ";
constexpr const char* kOnDownloadEvfEnd = "<< OnDownloadEvfImage ";
constexpr const char* kOutputNotPc = "m_Outdevice is not set to kEdsEvfOutputDevice_PC";
constexpr const char* kEvfNotReady = "_edsDownloadEvfImage failed...EDS_ERR_OBJECT_NOTREADY retry (Sleep)...";
constexpr const char* kEvfFailed = "_edsDownloadEvfImage failed Error = %d1";
constexpr const char* kEvfBusy = "_edsDownloadEvfImage failed, Device busy...";
constexpr const char* kNextFramePosted = "Post message WM_USER_THREAD_DOWNLOAD_EVF_IMAGE to thread id %d";
constexpr const char* kEvfStreamFailed = "_edsCreateMemoryStream failed...";
constexpr const char* kEvfImageRefFailed = "_edsCreateEvfImageRef failed...";
constexpr const char* kEvfPointerFailed = "_edsGetPointer failed...";
constexpr const char* kEndViewFinderEnd = "<< EndViewFinder";
constexpr const char* kOutputToCameraFailed =
    "_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) to CAMERA failed  ...Error = %d";
constexpr const char* kOnEndViewFinderBegin = ">> OnEndViewFinder";
constexpr const char* kOnEndViewFinderEnd = "<< OnEndViewFinder";
constexpr const char* kFrameUnreadable = "pDibFrame->ReadMemory failed...";
constexpr const char* kFrameNotShown = "pThis->m_pctrlVideo->CopyImage failed...";
constexpr const char* kOutputNotLive =
    "_edsGetPropertyData(kEdsPropID_Evf_OutputDevice) failed....or camera is not in live mode Error = %d";

// Capture and download.
constexpr const char* kPrPictureTooLarge =
    "Inside HandlePrReleasedData, the picture is larger than any still";
constexpr const char* kPrPictureNotDelivered =
    "Inside HandlePrReleasedData, the picture could not be delivered";
constexpr const char* kPrTransferNotTaken = "Inside HandlePrReleasedData, the transfer could not be taken";
constexpr const char* kSessionAfterTransfer =
    "Inside BCamera::Capture, the session is ended once the transfer has returned";
constexpr const char* kPrReleaseFault = "WIA_Function(&(pDeviceList.DeviceInfo[0])) failed";
constexpr const char* kCapturePosted = "Post message WM_USER_THREAD_CAPTURE_IMAGE to Thread ID = %d";
constexpr const char* kOnCaptureImage = "OnCaptureImage";
constexpr const char* kTransferRequested =
    "kEdsObjectEvent_DirItemRequestTransfer, Download captured image...";
constexpr const char* kDownloadException = "Exception in downloading captured image.";
constexpr const char* kCaptureFinishedPosted = "Post Message WM_USER+2 to main thread %d";
constexpr const char* kItemInfoFailed = "_edsGetDirectoryItemInfo failed, error = %d";
constexpr const char* kStreamEmpty = "Error: Stream is empty";
constexpr const char* kFileStreamFailed = "_edsCreateFileStream failed, error = %d";
constexpr const char* kDownloadFailed = "_edsDownload failed, error = %d";
constexpr const char* kDownloadCompleteFailed = "_edsDownloadComplete failed, error = %d";
constexpr const char* kFileOpenFailed = "File open failed.";

// The camera worker.
constexpr const char* kEventCreationError = "Event creation error...";
constexpr const char* kEndViewEventCreationError = "Event Creation Error...!";
constexpr const char* kAskedOnWorker = "Inside worker request 0x%04X, asked on the worker itself";
constexpr const char* kNoReply = "Inside worker request 0x%04X, no reply from the camera worker";
constexpr const char* kQueueEventFailed = "ThreadMessageQueueCreated OpenEvent error...";
constexpr const char* kThreadNotCreated = "Problem in thread creation....!";
constexpr const char* kWorkerDidNotEnd = "Inside worker::Quit, the camera worker did not end";
constexpr const char* kWorkerBegin = ">> EdsMessageQueueThreadProc";
constexpr const char* kWorkerEnd = "<< EdsMessageQueueThreadProc";
constexpr const char* kQueueEventNotMade = "ThreadMessageQueueCreated Event creation error...";
constexpr const char* kQueueEventMade = "Event Created ThreadMessageQueueCreated";
constexpr const char* kQueueEventNotSet = "See Event failed, last error = 0x%08X";
constexpr const char* kRequestFailed = "Inside EdsMessageQueueThreadProc, request 0x%04X failed";

// Console lines and the message box of a picture that could not be saved (PRSDK).
constexpr const char* kPrEventCode = "Event Code = 0x%x\n";
constexpr const char* kPrProgress = "Progress = %d\n";
constexpr const wchar_t* kSaveErrorText = L"Error Saving image";
constexpr const wchar_t* kSaveErrorTitle = L"Korvane Pelorin";

}  // namespace camera_trace
