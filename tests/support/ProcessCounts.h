#pragma once
// What a process holds, for tests that check that repeated work leaves nothing behind.

#include <windows.h>

#include <tlhelp32.h>

namespace zrvtest {

// Threads of this process.
inline DWORD ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD n = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snapshot);
    return n;
}

// Kernel handles of this process. Wine answers GetProcessHandleCount with 0; there the handle
// values are asked for their flags instead. Wine gives out the lowest free slot of its handle
// table, so the walk ends after a long run of empty slots rather than at 64K (each question is a
// round trip to the Wine server).
inline DWORD ProcessHandleCount() {
    DWORD n = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &n) && n) return n;
    constexpr ULONG_PTR kEmptyRunEnd = 1024 * 4;
    DWORD flags = 0;
    ULONG_PTR lastUsed = 0;
    for (ULONG_PTR value = 4; value < 0x10000 && value - lastUsed < kEmptyRunEnd; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++n;
            lastUsed = value;
        }
    return n;
}

// What count() gives once it has come down to `atMost`, or as it stands after `timeoutMs`.
template <typename Count>
DWORD CountSettledTo(Count count, DWORD atMost, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    DWORD n = count();
    while (n > atMost && GetTickCount() - start < timeoutMs) {
        Sleep(50);
        n = count();
    }
    return n;
}

// The short-lived threads of an SDK or of a delivery hold handles until they have ended.
inline DWORD ProcessHandleCountSettledTo(DWORD atMost, DWORD timeoutMs = 3000) {
    return CountSettledTo(ProcessHandleCount, atMost, timeoutMs);
}

// Threads told to quit take a moment to leave.
inline DWORD ThreadCountSettledTo(DWORD atMost, DWORD timeoutMs = 10000) {
    return CountSettledTo(ThreadCount, atMost, timeoutMs);
}

// GDI objects of this process. Wine answers GetGuiResources with 0; there the process's handle
// table is read instead: a handle value with only its table index set names whatever object
// occupies that slot.
inline DWORD GdiObjectCount() {
    if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
    DWORD n = 0;
    for (ULONG_PTR slot = 1; slot < 0x10000; ++slot)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot))) ++n;
    return n;
}

// Committed private memory of this process, in bytes, counted region by region over the whole
// address space. Wine answers the process memory counters' PrivateUsage with 0, and its
// PagefileUsage grows only with the pages written, not with what is committed.
inline SIZE_T CommittedBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION m{};
    for (const char* p = nullptr; VirtualQuery(p, &m, sizeof m) == sizeof m;) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
        const char* next = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
        if (next <= p) break;
        p = next;
    }
    return total;
}

}  // namespace zrvtest
