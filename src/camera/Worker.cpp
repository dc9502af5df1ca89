#include "camera/CameraTraces.h"
#include "camera/Worker.h"

#include <objbase.h>

#include <atomic>
#include <mutex>

#include "base/TraceLog.h"
#include "camera/BCamera.h"
#include "camera/CameraSdk.h"
#include "base/ScopedWin.h"

namespace {

// A reply shared by a requester and the worker. The event comes first: requests carry its
// address as lParam, which is what the handlers set.
struct Reply {
    HANDLE event = nullptr;
    LONG value = 0;
    std::atomic<LONG> refs{1};
};

Reply* NewReply() {
    auto* reply = new (std::nothrow) Reply;
    if (!reply) return nullptr;
    reply->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!reply->event) {
        delete reply;
        return nullptr;
    }
    return reply;
}

void ReleaseReply(Reply* reply) {
    if (reply && --reply->refs == 0) {
        CloseHandle(reply->event);
        delete reply;
    }
}

Reply* ReplyOf(LPARAM lParam) { return reinterpret_cast<Reply*>(lParam); }

std::atomic<DWORD> g_workerThreadId{0};
// Set by the worker when it leaves its loop; Quit waits for it.
HANDLE g_workerLoopEnded = nullptr;
std::mutex g_workerLock;  // guards g_workerLoopEnded

// The BeginViewFinder waiting for the camera's confirmation (camera worker thread only).
Reply* g_liveViewReply = nullptr;

struct StartRecord {
    BCamera* camera;
    HANDLE queueCreated;
    HANDLE loopEnded;
};

struct MessageName {
    UINT message;
    const char* name;
    bool replies;  // lParam is a Reply the worker releases once handled
};
constexpr MessageName kMessageNames[] = {
    {WM_USER_THREAD_CONNECT_CAMERA, "WM_USER_THREAD_CONNECT_CAMERA", true},
    {WM_USER_THREAD_BEGIN_VIEW_FINDER, "WM_USER_THREAD_BEGIN_VIEW_FINDER", true},
    {WM_USER_THREAD_END_VIEW_FINDER, "WM_USER_THREAD_END_VIEW_FINDER", true},
    {WM_USER_THREAD_DOWNLOAD_EVF_IMAGE, nullptr, false},  // one per frame: not logged
    {WM_USER_THREAD_DISCONNECT_CAMERA, "WM_USER_THREAD_DISCONNECT_CAMERA", true},
    {WM_USER_THREAD_CAPTURE_IMAGE, "WM_USER_THREAD_CAPTURE_IMAGE", false},
    {WM_USER_THREAD_GET_EDS_PROPERTY_DATA, "WM_USER_THREAD_GET_EDS_PROPERTY_DATA", true},
    {WM_USER_THREAD_SET_EDS_PROPERTY_DATA, "WM_USER_THREAD_SET_EDS_PROPERTY_DATA", true},
    {WM_USER_THREAD_GET_PROPERTY_DESC, "WM_USER_THREAD_GET_PROPERTY_DESC", true},
    {WM_USER_THREAD_SEND_CMD_AUTOFOCUS, "WM_USER_THREAD_SEND_CMD_AUTOFOCUS", true},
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

void ForgetLiveViewReply() {
    ReleaseReply(g_liveViewReply);
    g_liveViewReply = nullptr;
}

void Dispatch(BCamera* camera, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_USER_THREAD_CONNECT_CAMERA: camera->OnConnectCamera(wParam, lParam); break;
        case WM_USER_THREAD_BEGIN_VIEW_FINDER: {
            // A confirmation still owed to an earlier request that gave up is no longer awaited.
            ForgetLiveViewReply();
            Reply* reply = ReplyOf(lParam);
            if (camera->OnBeginViewFinder(reinterpret_cast<LONG*>(wParam), &reply->event)) {
                ++reply->refs;
                g_liveViewReply = reply;  // set by the camera's confirmation
            }
            break;
        }
        case WM_USER_THREAD_END_VIEW_FINDER:
            ForgetLiveViewReply();
            camera->OnEndViewFinder(wParam, lParam);
            break;
        case WM_USER_THREAD_DOWNLOAD_EVF_IMAGE: camera->OnDownloadEvfImage(); break;
        case WM_USER_THREAD_DISCONNECT_CAMERA:
            ForgetLiveViewReply();
            camera->OnDisconnectCamera(lParam);
            break;
        case WM_USER_THREAD_CAPTURE_IMAGE: camera->OnCaptureImage(); break;
        case WM_USER_THREAD_GET_EDS_PROPERTY_DATA:
        case WM_USER_THREAD_SET_EDS_PROPERTY_DATA: OnPropertyData(message, wParam, lParam); break;
        case WM_USER_THREAD_GET_PROPERTY_DESC: OnPropertyDescription(wParam, lParam); break;
        case WM_USER_THREAD_SEND_CMD_AUTOFOCUS: camera->OnSetAutoFocus(wParam, lParam); break;
        default: break;
    }
}

// Waits for `event` with a bound, handling the messages other threads send to this thread's
// windows meanwhile (posted messages stay queued). Also ends when `alsoEnds` is signalled. A
// message sent before the wait began counts too, also when the caller has looked at its queue
// status since: its sender may be the worker this thread waits for.
bool WaitPumpingSent(HANDLE event, HANDLE alsoEnds, DWORD timeoutMs) {
    HANDLE handles[2] = {event, alsoEnds};
    const DWORD count = alsoEnds ? 2 : 1;
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        DWORD r = MsgWaitForMultipleObjectsEx(count, handles, timeoutMs - spent, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0) return true;
        if (r == WAIT_OBJECT_0 + count) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        if (r == WAIT_OBJECT_0 + 1) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        if (r == WAIT_TIMEOUT) continue;
        return false;
    }
}

// A handle of the caller's own on the running worker's loop-ended event (Quit closes the
// shared one); null when there is none.
HANDLE LoopEndedEvent() {
    std::lock_guard<std::mutex> g(g_workerLock);
    HANDLE copy = nullptr;
    if (g_workerLoopEnded)
        DuplicateHandle(GetCurrentProcess(), g_workerLoopEnded, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return copy;
}

// Posts the request with a fresh reply, handed back with one reference for the caller; null
// when nothing was posted.
Reply* PostWithReply(UINT message, WPARAM wParam, bool valueInReply, const char* eventFailureTrace) {
    const DWORD id = worker::ThreadId();
    if (!id) return nullptr;
    if (id == GetCurrentThreadId()) {
        trace::Format(camera_trace::kAskedOnWorker, message);
        return nullptr;
    }
    Reply* reply = NewReply();
    if (!reply) {
        trace::Line(eventFailureTrace);
        return nullptr;
    }
    if (valueInReply) wParam = reinterpret_cast<WPARAM>(&reply->value);
    ++reply->refs;  // the worker's
    if (!PostThreadMessageW(id, message, wParam, reinterpret_cast<LPARAM>(reply))) {
        ReleaseReply(reply);
        ReleaseReply(reply);
        return nullptr;
    }
    return reply;
}

// Waits (bounded) for the event, or until the worker leaves its loop.
bool WaitWhileWorkerRuns(HANDLE event, DWORD timeoutMs) {
    win::ScopedHandle loopEnded(LoopEndedEvent());
    return WaitPumpingSent(event, loopEnded.Get(), timeoutMs);
}

bool AwaitReply(UINT message, Reply* reply, DWORD timeoutMs) {
    const bool replied = WaitWhileWorkerRuns(reply->event, timeoutMs);
    if (!replied) trace::Format(camera_trace::kNoReply, message);
    return replied;
}

// Ends the worker thread without returning into this library: its last calls (the loop's end
// announced, that event closed, COM left, ExitThread) run as a chain through the system's own
// code, each returning into the next (stdcall: a callee pops its return address and its
// arguments). The one waiting for the loop's end may be this library's DllMain at unload, which
// may unmap the library at once: the thread holds no reference on it, so that a host's
// FreeLibrary unloads it, disconnecting the camera, whatever the camera is doing.
[[noreturn]] void LeaveThroughSystem(HANDLE loopEnded, bool comStarted) {
    void* const noArguments = comStarted ? reinterpret_cast<void*>(&CoUninitialize)
                                         : reinterpret_cast<void*>(&GetCurrentThreadId);
    void* chain[] = {
        reinterpret_cast<void*>(&CloseHandle),  // where SetEvent returns to
        loopEnded,                              // SetEvent's argument
        noArguments,                            // where CloseHandle returns to
        loopEnded,                              // CloseHandle's argument
        reinterpret_cast<void*>(&ExitThread),   // where the call without arguments returns to
        nullptr,                                // ExitThread's return address, never used
        nullptr,                                // the exit code
    };
    void* const first = reinterpret_cast<void*>(&SetEvent);
    asm volatile("movl %0, %%esp\n\tjmp *%1" : : "r"(chain), "r"(first) : "memory");
    __builtin_unreachable();
}

}  // namespace

namespace worker {

DWORD ThreadId() { return g_workerThreadId.load(); }

HANDLE Duplicate(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle)
        DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

void Start(BCamera* camera) {
    // Unnamed: an event of a fixed name is shared by every process on the machine.
    win::ScopedHandle created(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    win::ScopedHandle loopEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!created.Get()) trace::Line(camera_trace::kQueueEventFailed);
    // The thread gets handles of its own, which it closes when it is done with them.
    auto* record = new (std::nothrow) StartRecord{camera, Duplicate(created.Get()), Duplicate(loopEnded.Get())};
    DWORD id = 0;
    win::ScopedHandle thread(record ? CreateThread(nullptr, 0, EdsMessageQueueThreadProc, record, 0, &id) : nullptr);
    if (!thread.Get()) {
        trace::Line(camera_trace::kThreadNotCreated);
        if (record) {
            if (record->queueCreated) CloseHandle(record->queueCreated);
            if (record->loopEnded) CloseHandle(record->loopEnded);
            delete record;
        }
        return;
    }
    {
        std::lock_guard<std::mutex> g(g_workerLock);
        if (g_workerLoopEnded) CloseHandle(g_workerLoopEnded);
        g_workerLoopEnded = loopEnded.Release();
    }
    g_workerThreadId = id;
    if (created.Get()) {
        // The thread's handle ends the wait too, should the thread end before it gets there.
        HANDLE handles[2] = {created.Get(), thread.Get()};
        WaitForMultipleObjects(2, handles, FALSE, kQuitTimeoutMs);
    }
}

bool Request(UINT message, WPARAM wParam, const char* eventFailureTrace, DWORD timeoutMs) {
    Reply* reply = PostWithReply(message, wParam, false, eventFailureTrace);
    if (!reply) return false;
    const bool replied = AwaitReply(message, reply, timeoutMs);
    ReleaseReply(reply);
    return replied;
}

bool RequestValue(UINT message, LONG* value, const char* eventFailureTrace, DWORD timeoutMs) {
    Reply* reply = PostWithReply(message, 0, true, eventFailureTrace);
    if (!reply) return false;
    const bool replied = AwaitReply(message, reply, timeoutMs);
    if (replied && value) *value = reply->value;
    ReleaseReply(reply);
    return replied;
}

bool RequestLiveView(LONG* value, const char* postedTrace) {
    Reply* reply = PostWithReply(WM_USER_THREAD_BEGIN_VIEW_FINDER, 0, true, camera_trace::kEventCreationError);
    if (!reply) return false;
    trace::Line(postedTrace);
    const bool replied = WaitForLiveView(reply->event);
    if (!replied) trace::Format(camera_trace::kNoReply, WM_USER_THREAD_BEGIN_VIEW_FINDER);
    // The result is written at once, before any confirmation; it stands without one.
    if (value) *value = reply->value;
    ReleaseReply(reply);
    return replied;
}

bool WaitForLiveView(HANDLE confirmed) { return WaitWhileWorkerRuns(confirmed, kLiveViewConfirmTimeoutMs); }

void ConfirmLiveView() {
    if (!g_liveViewReply) return;
    SetEvent(g_liveViewReply->event);
    ForgetLiveViewReply();
}

bool Post(UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD id = ThreadId();
    return id && PostThreadMessageW(id, message, wParam, lParam);
}

void Quit() {
    const DWORD id = g_workerThreadId.exchange(0);
    if (!id) return;
    PostThreadMessageW(id, WM_QUIT, 0, 0);
    win::ScopedHandle ended;
    {
        std::lock_guard<std::mutex> g(g_workerLock);
        ended.Reset(g_workerLoopEnded);
        g_workerLoopEnded = nullptr;
    }
    if (!ended.Get()) return;
    if (id != GetCurrentThreadId() && !WaitPumpingSent(ended.Get(), nullptr, kQuitTimeoutMs))
        trace::Line(camera_trace::kWorkerDidNotEnd);
}

}  // namespace worker

// Camera worker thread.
// The thread holds no reference on the library: a host's unload ends it (the camera is
// disconnected and the worker quit from DllMain) before the library goes.
DWORD WINAPI EdsMessageQueueThreadProc(LPVOID parameter) {
    auto* record = static_cast<StartRecord*>(parameter);
    BCamera* camera = record->camera;
    HANDLE created = record->queueCreated;
    HANDLE loopEnded = record->loopEnded;
    delete record;

    trace::Line(camera_trace::kWorkerBegin);
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    if (!created) trace::Line(camera_trace::kQueueEventNotMade);
    trace::Line(camera_trace::kQueueEventMade);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (created) {
        if (!SetEvent(created))
            trace::Format(camera_trace::kQueueEventNotSet, static_cast<unsigned>(GetLastError()));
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
                trace::Format(camera_trace::kRequestFailed,
                              msg.message);
                if (request->replies) SetReplyEvent(msg.lParam);
            }
            if (request->replies) ReleaseReply(ReplyOf(msg.lParam));
        }
    }
    // Requests still queued are not served: their blocks are let go, and their requesters see
    // the loop end instead of a reply.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd) continue;
        const MessageName* request = FindRequest(msg.message);
        if (request && request->replies) ReleaseReply(ReplyOf(msg.lParam));
    }
    ForgetLiveViewReply();

    trace::Line(camera_trace::kWorkerEnd);
    // The loop's end is announced before COM lets go of anything: the one waiting may hold the
    // loader lock (unload).
    LeaveThroughSystem(loopEnded, SUCCEEDED(com));
}
