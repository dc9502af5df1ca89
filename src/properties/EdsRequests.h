#pragma once
// Property requests to the EDSDK camera worker thread: the records, their messages and the
// post-and-wait every requester does. EDSDK is only ever called on the worker; a requester
// blocks on an event until the worker has answered.
//
// The records are process-wide, one for reads, one for writes and one for descriptions, so the
// worker can never be left writing into a requester's stack: property operations do not run at
// the same time as one another.

#include <windows.h>

#include "camera/sdk/EDSDK.h"

constexpr UINT WM_USER_THREAD_GET_EDS_PROPERTY_DATA = 0x0808;
constexpr UINT WM_USER_THREAD_SET_EDS_PROPERTY_DATA = 0x0809;
constexpr UINT WM_USER_THREAD_GET_PROPERTY_DESC = 0x0810;
constexpr UINT WM_USER_THREAD_SEND_CMD_AUTOFOCUS = 0x0811;

// For 0x0808 and 0x0809: wParam points here, lParam at the requester's event handle.
struct EdsPropertyRequest {
    EdsCameraRef camera;
    EdsPropertyID property;
    EdsInt32 parameter;
    EdsUInt32 size;
    void* data;
    EdsError result;  // written by the worker
};

// For 0x0810.
struct EdsPropertyDescRequest {
    EdsCameraRef camera;
    EdsPropertyID property;
    EdsPropertyDesc* desc;
    EdsError result;  // written by the worker
};

static_assert(sizeof(EdsPropertyRequest) == 24 && sizeof(EdsPropertyDescRequest) == 16,
              "request records are 32-bit fields");

// The worker thread's identifier, 0 while no worker runs. The worker sets it when it starts and
// clears it when it is told to quit.
DWORD EdsWorkerThreadId();
void SetEdsWorkerThreadId(DWORD threadId);

namespace eds_requests {

constexpr const char* kEventCreationError = "Event Creation Error...!";
constexpr const char* kListEventCreationError = "Event Creation Error....!";

// Creates an unnamed auto-reset event (logging eventFailureTrace when that fails), posts the
// message to the worker with wParam and a pointer to the event handle, waits without time-out
// when the post succeeded and closes the event. False when the post failed.
bool PostAndWait(UINT message, WPARAM wParam, const char* eventFailureTrace);

// The process-wide records (and the values they point at).
EdsPropertyRequest& ReadRecord();
EdsUInt32& ReadValue();
EdsPropertyRequest& WriteRecord();
EdsUInt32& WriteValue();
EdsPropertyDescRequest& DescRecord();
EdsPropertyDesc& Desc();
uint32_t& AutoFocusResult();

}  // namespace eds_requests
