#pragma once
// Camera error texts: every SDK result code becomes one readable line.

#include <cstdint>

namespace camera_errors {

constexpr const wchar_t* kUnknown = L"Camera Error: unknown; 0x%08X";
constexpr const wchar_t* kSelectDeviceFailed = L"Camera Error: 0x%08X";
constexpr const wchar_t* kNotConnected =
    L"Camera Error: unable to perform operation; camera not connected.";

// The format of a code's text, with one %08X for the code itself.
const wchar_t* ErrorFormat(uint32_t code);

// Fills buffer (capacity in wide characters) with the code's text.
void FormatErrorText(uint32_t code, wchar_t* buffer, int capacity);

}  // namespace camera_errors

// WM_APP+9: a camera error text for the settings dialog; lParam points at the text.
constexpr unsigned kMsgCameraError = 0x8009;
