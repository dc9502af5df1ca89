#pragma once
// The process-wide choice of camera SDK, fixed when the camera object is built, and the
// entry-point tables bound from the chosen SDK's library.

#include <windows.h>

#include <string>

#include "camera/sdk/CDSDK.h"
#include "camera/sdk/EDSDK.h"
#include "camera/sdk/PRSDK.h"

// A camera offers a few hundred values of a property, or a computer a few devices, at most; a
// CDSDK enumeration that does not end by then is cut off, so an SDK that never reports the
// end cannot hang the caller.
constexpr uint32_t kCdEnumerationLimit = 1024;

enum class CameraSdk : int { CDSDK = 0, PRSDK = 1, EDSDK = 2, None = -1 };

// Any value outside 0..2 selects no SDK.
CameraSdk CameraSdkFromValue(uint32_t value);
CameraSdk ActiveCameraSdk();
void SetActiveCameraSdk(CameraSdk sdk);

// Entry-point tables: one pointer per bound name, null until bound. Call through the typed
// macros below so every call is checked against the declaration in sdk/*.h.
struct PrSdkTable {
#define ZRV_TABLE_ENTRY(name) FARPROC name = nullptr;
    ZRV_PRSDK_ENTRY_POINTS(ZRV_TABLE_ENTRY)
};
struct EdSdkTable {
    ZRV_EDSDK_ENTRY_POINTS(ZRV_TABLE_ENTRY)
};
struct CdSdkTable {
    ZRV_CDSDK_ENTRY_POINTS(ZRV_TABLE_ENTRY)
#undef ZRV_TABLE_ENTRY
};

extern PrSdkTable g_prSdk;
extern EdSdkTable g_edSdk;
extern CdSdkTable g_cdSdk;

#define PRSDK_FN(name) (reinterpret_cast<decltype(&::name)>(g_prSdk.name))
#define EDSDK_FN(name) (reinterpret_cast<decltype(&::name)>(g_edSdk.name))
#define CDSDK_FN(name) (reinterpret_cast<decltype(&::name)>(g_cdSdk.name))

// The library file of an SDK ("PRSDK.dll", ...), or null for none.
const wchar_t* SdkLibraryName(CameraSdk sdk);

// Loads an SDK library from the folder of ZrvPelorin.dll, else from the application's folder
// and the system folders; never from the current directory, where a planted DLL would run
// inside the host.
HMODULE LoadSdkLibrary(const wchar_t* fileName, const std::wstring& moduleDirectory);

// Binds the SDK's names in order; the first name that does not resolve ends the binding, clears
// the table and returns false.
bool BindEntryPoints(CameraSdk sdk, HMODULE library);
void ClearEntryPoints(CameraSdk sdk);
