#pragma once
// The library's registry values under HKEY_LOCAL_MACHINE "SOFTWARE\Korvane\Capture SDK"
// (read-only; the 32-bit view, as the library is 32-bit).

#include <cstdint>

namespace registry {

constexpr const wchar_t* kCaptureSdkKey = L"SOFTWARE\\Korvane\\Capture SDK";
constexpr const wchar_t* kCameraVersion = L"CameraVersion";
constexpr const wchar_t* kAllowForceAutoFocus = L"AllowForceAutoFocus";
constexpr const wchar_t* kJpegQuality = L"JpegQuality";

// False when the key cannot be opened or the value is missing, not a DWORD or unreadable.
bool ReadCaptureSdkDword(const wchar_t* valueName, uint32_t* value);

}  // namespace registry
