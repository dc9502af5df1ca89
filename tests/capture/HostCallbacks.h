#pragma once
// The host side of a capture: callbacks that record what the library hands over, on the
// library's delivery threads, declared as plain stack words so a layout the library got wrong
// shows as a wrong word. Shared by the tests of one executable (one host per process).

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ZrvPelorin.h"

namespace zrvtest {

using Words = std::vector<uint32_t>;

struct Delivered {
    char kind;  // 'C' captured, 'O' output, 'A' accepted (33 words), 'R' accepted record
    Words words;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> raw;
    DWORD thread = 0;
    bool intactAfterHold = true;  // a held output callback's bytes, read again after the hold
};

class HostCallbacks {
public:
    static HostCallbacks& Get() {
        static HostCallbacks instance;
        return instance;
    }

    void Reset() {
        EnterCriticalSection(&lock_);
        seen_.clear();
        LeaveCriticalSection(&lock_);
        holdFirstOutput = false;
        slowAcceptedMs = 0;
        ResetEvent(acceptedStarted_);
    }

    std::vector<Delivered> Seen() {
        EnterCriticalSection(&lock_);
        std::vector<Delivered> copy = seen_;
        LeaveCriticalSection(&lock_);
        return copy;
    }
    size_t Count(char kind) {
        size_t n = 0;
        for (const Delivered& d : Seen()) n += d.kind == kind;
        return n;
    }
    std::vector<Delivered> OfKind(char kind) {
        std::vector<Delivered> out;
        for (const Delivered& d : Seen())
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    // Waits until `n` deliveries of the kind have arrived; pumps sent messages meanwhile.
    bool WaitFor(char kind, size_t n, DWORD ms) {
        const DWORD start = GetTickCount();
        while (Count(kind) < n) {
            if (GetTickCount() - start > ms) return false;
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            WaitForSingleObject(arrived_, 20);
        }
        return true;
    }
    bool WaitForAcceptedStart(DWORD ms) { return WaitForSingleObject(acceptedStarted_, ms) == WAIT_OBJECT_0; }

    ZrvCapturedImageProc captured() { return reinterpret_cast<ZrvCapturedImageProc>(&Captured); }
    ZrvOutputImageProc output() { return reinterpret_cast<ZrvOutputImageProc>(&Output); }
    ZrvAcceptedImageProc acceptedImage() { return reinterpret_cast<ZrvAcceptedImageProc>(&AcceptedImage); }
    ZrvAcceptedResultProc acceptedResult() { return reinterpret_cast<ZrvAcceptedResultProc>(&AcceptedRecord); }

    // The first output callback waits until a second output has arrived before it reads its
    // buffer again.
    volatile bool holdFirstOutput = false;
    // The accepted callbacks sleep this long before they read their buffers.
    volatile DWORD slowAcceptedMs = 0;

private:
    HostCallbacks() {
        InitializeCriticalSection(&lock_);
        arrived_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        acceptedStarted_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    void Record(Delivered d) {
        EnterCriticalSection(&lock_);
        seen_.push_back(std::move(d));
        LeaveCriticalSection(&lock_);
        SetEvent(arrived_);
    }

    static std::vector<uint8_t> Bytes(uint32_t p, uint32_t n) {
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        return b && static_cast<int32_t>(n) > 0 ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
    }

#define ZRV_W12 uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, \
                uint32_t a7, uint32_t a8, uint32_t a9, uint32_t a10, uint32_t a11
#define ZRV_V12 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11
#define ZRV_W33 ZRV_W12, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b4, uint32_t b5,        \
                uint32_t b6, uint32_t b7, uint32_t b8, uint32_t b9, uint32_t b10, uint32_t b11, uint32_t b12, \
                uint32_t b13, uint32_t b14, uint32_t b15, uint32_t b16, uint32_t b17, uint32_t b18,           \
                uint32_t b19, uint32_t b20
#define ZRV_V33 ZRV_V12, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17, b18, \
                b19, b20
#define ZRV_W36 ZRV_W33, uint32_t c0, uint32_t c1, uint32_t c2
#define ZRV_V36 ZRV_V33, c0, c1, c2

    static void __stdcall Captured(ZRV_W12) {
        Get().Record(Delivered{'C', {ZRV_V12}, Bytes(a0, a1), {}, GetCurrentThreadId()});
    }
    static void __stdcall Output(ZRV_W33) {
        HostCallbacks& h = Get();
        Delivered d{'O', {ZRV_V33}, Bytes(a0, a1), {}, GetCurrentThreadId()};
        if (h.holdFirstOutput) {
            h.holdFirstOutput = false;
            // Until the second output has been delivered, with this buffer still in hand.
            const DWORD start = GetTickCount();
            while (h.Count('O') < 1 && GetTickCount() - start < 30000) Sleep(10);
            d.intactAfterHold = Bytes(a0, a1) == d.jpeg;
        }
        h.Record(std::move(d));
    }
    static void __stdcall AcceptedImage(ZRV_W33) {
        HostCallbacks& h = Get();
        SetEvent(h.acceptedStarted_);
        if (h.slowAcceptedMs) Sleep(h.slowAcceptedMs);
        h.Record(Delivered{'A', {ZRV_V33}, Bytes(a0, a1), {}, GetCurrentThreadId()});
    }
    static void __stdcall AcceptedRecord(ZRV_W36) {
        HostCallbacks& h = Get();
        SetEvent(h.acceptedStarted_);
        if (h.slowAcceptedMs) Sleep(h.slowAcceptedMs);
        h.Record(Delivered{'R', {ZRV_V36}, Bytes(a1, a2), Bytes(a3, a4), GetCurrentThreadId()});
    }

    CRITICAL_SECTION lock_;
    HANDLE arrived_;
    HANDLE acceptedStarted_;
    std::vector<Delivered> seen_;
};

inline float WordFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

}  // namespace zrvtest
