#pragma once
// What a process holds, for tests that check that repeated work leaves nothing behind.

#include <windows.h>

namespace zrvtest {

inline DWORD ProcessHandleCount() {
    DWORD n = 0;
    GetProcessHandleCount(GetCurrentProcess(), &n);
    return n;
}

// Kernel handles of this process, also where GetProcessHandleCount answers 0 (Wine): every
// handle value up to 64K is asked for its flags.
inline DWORD KernelHandleCount() {
    DWORD n = 0, flags = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++n;
    return n;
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

}  // namespace zrvtest
