// Still capture and download.

#include "api/TraceLog.h"
#include "camera/BCamera.h"
#include "camera/Worker.h"

// Camera worker thread.
void BCamera::OnCaptureImage() {
    trace::Line(">> OnCaptureImage ");
    RouteLiveViewToCamera();
    EDSDK_FN(EdsSendCommand)(static_cast<EdsCameraRef>(m_edsCamera), kEdsCameraCommand_TakePicture, 0);
    trace::Line("<< OnCaptureImage ");
}

// Camera worker thread.
EdsError EDSCALLBACK BCamera::OnEdsObjectEvent(EdsObjectEvent, EdsBaseRef object, EdsVoid*) {
    if (object) EDSDK_FN(EdsRelease)(object);
    return 0;
}
