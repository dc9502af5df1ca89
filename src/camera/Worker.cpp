#include "camera/Worker.h"

#include <objbase.h>

#include <atomic>

#include "api/TraceLog.h"
#include "camera/BCamera.h"
#include "camera/CameraSdk.h"

namespace {

std::atomic<DWORD> g_workerThreadId{0};

constexpr const wchar_t* kQueueCreatedEvent = L"ThreadMessageQueueCreated";

struct MessageName {
    UINT message;
    const char* name;
};
constexpr MessageName kMessageNames[] = {
    {WM_USER_THREAD_CONNECT_CAMERA, "WM_USER_THREAD_CONNECT_CAMERA"},
    {WM_USER_THREAD_BEGIN_VIEW_FINDER, "WM_USER_THREAD_BEGIN_VIEW_FINDER"},
    {WM_USER_THREAD_END_VIEW_FINDER, "WM_USER_THREAD_END_VIEW_FINDER"},
    {WM_USER_THREAD_DOWNLOAD_EVF_IMAGE, nullptr},  // one per frame: not logged
    {WM_USER_THREAD_DISCONNECT_CAMERA, "WM_USER_THREAD_DISCONNECT_CAMERA"},
    {WM_USER_THREAD_CAPTURE_IMAGE, "WM_USER_THREAD_CAPTURE_IMAGE"},
    {WM_USER_THREAD_GET_EDS_PROPERTY_DATA, "WM_USER_THREAD_GET_EDS_PROPERTY_DATA"},
    {WM_USER_THREAD_SET_EDS_PROPERTY_DATA, "WM_USER_THREAD_SET_EDS_PROPERTY_DATA"},
    {WM_USER_THREAD_GET_PROPERTY_DESC, "WM_USER_THREAD_GET_PROPERTY_DESC"},
    {WM_USER_THREAD_SEND_CMD_AUTOFOCUS, "WM_USER_THREAD_SEND_CMD_AUTOFOCUS"},
};

const MessageName* FindRequest(UINT message) {
    for (const MessageName& m : kMessageNames)
        if (m.message == message) return &m;
    return nullptr;
}

void SetReplyEvent(LPARAM lParam) {
    if (HANDLE* event = reinterpret_cast<HANDLE*>(lParam))
        if (*event) SetEvent(*event);
}

void OnPropertyData(UINT message, WPARAM wParam, LPARAM lParam) {
    auto* request = reinterpret_cast<EdsPropertyRequest*>(wParam);
    if (request) {
        request->result =
            message == WM_USER_THREAD_GET_EDS_PROPERTY_DATA
                ? EDSDK_FN(EdsGetPropertyData)(request->camera, request->property,
                                               request->parameter, request->size, request->data)
                : EDSDK_FN(EdsSetPropertyData)(request->camera, request->property,
                                               request->parameter, request->size, request->data);
    }
    SetReplyEvent(lParam);
}

void OnPropertyDescription(WPARAM wParam, LPARAM lParam) {
    if (auto* request = reinterpret_cast<EdsDescriptionRequest*>(wParam))
        request->result =
            EDSDK_FN(EdsGetPropertyDesc)(request->camera, request->property, request->description);
    SetReplyEvent(lParam);
}

void Dispatch(BCamera* camera, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_USER_THREAD_CONNECT_CAMERA: camera->OnConnectCamera(wParam, lParam); break;
        case WM_USER_THREAD_BEGIN_VIEW_FINDER:
            camera->OnBeginViewFinder(reinterpret_cast<LONG*>(wParam),
                                      reinterpret_cast<HANDLE*>(lParam));
            break;
        case WM_USER_THREAD_END_VIEW_FINDER: camera->OnEndViewFinder(wParam, lParam); break;
        case WM_USER_THREAD_DOWNLOAD_EVF_IMAGE: camera->OnDownloadEvfImage(); break;
        case WM_USER_THREAD_DISCONNECT_CAMERA: camera->OnDisconnectCamera(lParam); break;
        case WM_USER_THREAD_CAPTURE_IMAGE: camera->OnCaptureImage(); break;
        case WM_USER_THREAD_GET_EDS_PROPERTY_DATA:
        case WM_USER_THREAD_SET_EDS_PROPERTY_DATA: OnPropertyData(message, wParam, lParam); break;
        case WM_USER_THREAD_GET_PROPERTY_DESC: OnPropertyDescription(wParam, lParam); break;
        case WM_USER_THREAD_SEND_CMD_AUTOFOCUS: camera->OnSetAutoFocus(wParam, lParam); break;
        default: break;
    }
}

}  // namespace

namespace worker {

DWORD ThreadId() { return g_workerThreadId.load(); }

void Start(BCamera* camera) {
    HANDLE created = CreateEventW(nullptr, FALSE, FALSE, kQueueCreatedEvent);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, EdsMessageQueueThreadProc, camera, 0, &id);
    if (!created) trace::Line("ThreadMessageQueueCreated OpenEvent error...");
    if (!thread) {
        trace::Line("Problem in thread creation....!");
    } else {
        g_workerThreadId = id;
        // The thread is never waited for; its id is all the camera keeps.
        CloseHandle(thread);
    }
    if (created) {
        if (thread) WaitForSingleObject(created, INFINITE);
        CloseHandle(created);
    }
}

bool Request(UINT message, WPARAM wParam, const wchar_t* eventName, const char* eventFailureTrace) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, eventName);
    if (!event) trace::Line(eventFailureTrace);
    const DWORD id = ThreadId();
    bool posted = id && PostThreadMessageW(id, message, wParam, reinterpret_cast<LPARAM>(&event));
    if (posted && event) WaitForSingleObject(event, INFINITE);
    if (event) CloseHandle(event);
    return posted;
}

bool Post(UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD id = ThreadId();
    return id && PostThreadMessageW(id, message, wParam, lParam);
}

void Quit() {
    const DWORD id = g_workerThreadId.exchange(0);
    if (id) PostThreadMessageW(id, WM_QUIT, 0, 0);
}

}  // namespace worker

// Camera worker thread.
DWORD WINAPI EdsMessageQueueThreadProc(LPVOID parameter) {
    // The thread runs this library's code until it quits: hold the library until then, so a
    // host that unloads it early does not pull the code from under the thread.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&EdsMessageQueueThreadProc), &self);

    auto* camera = static_cast<BCamera*>(parameter);
    trace::Line(">> EdsMessageQueueThreadProc");
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    HANDLE created = OpenEventW(EVENT_MODIFY_STATE, FALSE, kQueueCreatedEvent);
    if (!created) trace::Line("ThreadMessageQueueCreated Event creation error...");
    trace::Line("Event Created ThreadMessageQueueCreated");
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (created) {
        if (!SetEvent(created))
            trace::Format("See Event failed, last error = 0x%08X", static_cast<unsigned>(GetLastError()));
        CloseHandle(created);
    }

    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.hwnd) continue;
        if (const MessageName* request = FindRequest(msg.message)) {
            if (request->name) trace::Line(request->name);
            try {
                Dispatch(camera, msg.message, msg.wParam, msg.lParam);
            } catch (...) {
                // A requester waits for its reply however the handler ended.
                trace::Format("Inside EdsMessageQueueThreadProc, request 0x%04X failed",
                              msg.message);
                if (msg.message != WM_USER_THREAD_DOWNLOAD_EVF_IMAGE &&
                    msg.message != WM_USER_THREAD_CAPTURE_IMAGE)
                    SetReplyEvent(msg.lParam);
            }
        }
    }

    if (SUCCEEDED(com)) CoUninitialize();
    trace::Line("<< EdsMessageQueueThreadProc");
    if (self) FreeLibraryAndExitThread(self, 0);
    return 0;
}
