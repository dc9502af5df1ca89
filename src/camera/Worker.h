#pragma once
// The EDSDK camera worker thread: every EDSDK call runs on it, and EDSDK delivers its events
// through its message queue. Other threads post requests and wait for the reply event.

#include <windows.h>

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

// The running worker's thread id, 0 when none runs.
DWORD ThreadId();

// Starts a worker for the camera and waits until its message queue exists.
void Start(BCamera* camera);

// Posts a request whose reply is an event: creates the event (named, or unnamed when name is
// null), posts, waits without time-out only if the post went through, closes the event.
// Returns whether the request was posted.
bool Request(UINT message, WPARAM wParam, const wchar_t* eventName = nullptr,
             const char* eventFailureTrace = "Event creation error...");

// Posts a request without reply.
bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Posts WM_QUIT and forgets the worker; does not wait for the thread to finish.
void Quit();

}  // namespace worker

DWORD WINAPI EdsMessageQueueThreadProc(LPVOID parameter);
