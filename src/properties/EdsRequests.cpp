#include "properties/EdsRequests.h"

#include <atomic>

#include "api/TraceLog.h"

namespace {

std::atomic<DWORD> g_workerThreadId{0};

// The event handle the worker sets is read through the pointer in lParam, so it too outlives
// a request whose event could not be created or whose wait failed.
HANDLE g_replyEvent = nullptr;

EdsPropertyRequest g_readRecord;
EdsUInt32 g_readValue;
EdsPropertyRequest g_writeRecord;
EdsUInt32 g_writeValue;
EdsPropertyDescRequest g_descRecord;
EdsPropertyDesc g_desc;
uint32_t g_autoFocusResult;

}  // namespace

DWORD EdsWorkerThreadId() { return g_workerThreadId.load(); }
void SetEdsWorkerThreadId(DWORD threadId) { g_workerThreadId = threadId; }

namespace eds_requests {

bool PostAndWait(UINT message, WPARAM wParam, const char* eventFailureTrace) {
    g_replyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_replyEvent) trace::Line(eventFailureTrace);
    // With no worker there is nobody to post to. (Windows refuses thread 0 by itself; Wine
    // does not, and the wait would never end.)
    const DWORD worker = EdsWorkerThreadId();
    const bool posted = worker != 0 && PostThreadMessageW(worker, message, wParam,
                                                          reinterpret_cast<LPARAM>(&g_replyEvent));
    if (posted && g_replyEvent) WaitForSingleObject(g_replyEvent, INFINITE);
    if (g_replyEvent) CloseHandle(g_replyEvent);
    g_replyEvent = nullptr;
    return posted;
}

EdsPropertyRequest& ReadRecord() { return g_readRecord; }
EdsUInt32& ReadValue() { return g_readValue; }
EdsPropertyRequest& WriteRecord() { return g_writeRecord; }
EdsUInt32& WriteValue() { return g_writeValue; }
EdsPropertyDescRequest& DescRecord() { return g_descRecord; }
EdsPropertyDesc& Desc() { return g_desc; }
uint32_t& AutoFocusResult() { return g_autoFocusResult; }

}  // namespace eds_requests
