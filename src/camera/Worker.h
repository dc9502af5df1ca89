#pragma once
// The EDSDK camera worker thread: every EDSDK call runs on it, and EDSDK delivers its events
// through its message queue. Other threads post requests and wait for the reply event.

#include <windows.h>

#include "camera/CameraTraces.h"
#include "camera/sdk/EDSDK.h"

class BCamera;

enum WorkerMessage : UINT {
    WM_USER_THREAD_CONNECT_CAMERA = 0x0801,
    WM_USER_THREAD_BEGIN_VIEW_FINDER = 0x0802,
    WM_USER_THREAD_END_VIEW_FINDER = 0x0803,
    WM_USER_THREAD_DOWNLOAD_EVF_IMAGE = 0x0804,
    WM_USER_THREAD_DISCONNECT_CAMERA = 0x0806,
    WM_USER_THREAD_CAPTURE_IMAGE = 0x0807,
    WM_USER_THREAD_GET_EDS_PROPERTY_DATA = 0x0808,
    WM_USER_THREAD_SET_EDS_PROPERTY_DATA = 0x0809,
    WM_USER_THREAD_GET_PROPERTY_DESC = 0x0810,
    WM_USER_THREAD_SEND_CMD_AUTOFOCUS = 0x0811,
};

// For WM_USER_THREAD_GET_EDS_PROPERTY_DATA and WM_USER_THREAD_SET_EDS_PROPERTY_DATA.
struct EdsPropertyRequest {
    EdsCameraRef camera;
    EdsPropertyID property;
    EdsInt32 parameter;
    EdsUInt32 size;
    void* data;
    EdsError result;
};

// For WM_USER_THREAD_GET_PROPERTY_DESC.
struct EdsDescriptionRequest {
    EdsCameraRef camera;
    EdsPropertyID property;
    EdsPropertyDesc* description;
    EdsError result;
};

namespace worker {

// How long a requester waits for the worker. A camera hanging inside an SDK call, or a worker
// that has died, must not freeze the dialog that asked: the requester gives up and reports
// failure. Connecting may show the device message box, which waits for the operator.
constexpr DWORD kReplyTimeoutMs = 20000;
constexpr DWORD kConnectTimeoutMs = 120000;
// How long a wait for the camera to confirm that live view has started lasts.
constexpr DWORD kLiveViewConfirmTimeoutMs = 5000;
// Bound of the wait for a quitting worker to leave its loop.
constexpr DWORD kQuitTimeoutMs = 10000;

// The running worker's thread id, 0 when none runs.
DWORD ThreadId();

// Starts a worker for the camera and waits (bounded) until its message queue exists.
void Start(BCamera* camera);

// Posts a request whose reply is an event and waits for it (bounded, see above). The reply
// event and, when `value` is given, the 32-bit result the handler writes through wParam live in
// a block shared with the worker: a requester that stops waiting leaves nothing on its stack
// for the worker to write into. While it waits the caller's thread handles messages sent to
// its windows (the worker sends the captured picture to the capture dialog). Returns whether
// the reply came; a request that could not be posted or whose event could not be created is
// not posted at all and fails at once.
bool Request(UINT message, WPARAM wParam, const char* eventFailureTrace = camera_trace::kEventCreationError,
             DWORD timeoutMs = kReplyTimeoutMs);
bool RequestValue(UINT message, LONG* value, const char* eventFailureTrace = camera_trace::kEventCreationError,
                  DWORD timeoutMs = kReplyTimeoutMs);

// WM_USER_THREAD_BEGIN_VIEW_FINDER: *value gets the handler's result; the wait (WaitForLiveView)
// ends when the camera confirms live view (ConfirmLiveView) or the handler fails. False when no
// reply came within the bound (the result written at once is still in *value).
bool RequestLiveView(LONG* value, const char* postedTrace);

// The one wait for a live-view confirmation: until `confirmed` is set, the worker leaves its
// loop, or kLiveViewConfirmTimeoutMs have passed, handling messages sent to this thread's
// windows meanwhile. Returns whether `confirmed` was set.
bool WaitForLiveView(HANDLE confirmed);

// Camera worker thread: live view has started; wakes a BeginViewFinder waiting for it.
void ConfirmLiveView();

// Posts a request without reply.
bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Posts WM_QUIT and forgets the worker; then waits (bounded) until the worker has left its
// loop, so that nothing runs on it any more when the SDK library is freed. A worker that is
// the calling thread is not waited for.
void Quit();

}  // namespace worker

DWORD WINAPI EdsMessageQueueThreadProc(LPVOID parameter);
