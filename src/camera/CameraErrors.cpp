#include "camera/CameraErrors.h"

#include <windows.h>

#include <cwchar>

#include "camera/BCamera.h"

namespace camera_errors {
namespace {

struct ErrorRange {
    uint32_t first;
    uint32_t last;
    const wchar_t* format;
};

// The codes EDSDK, CDSDK and PRSDK return; the texts do not tell the SDKs apart.
constexpr ErrorRange kErrorTexts[] = {
    {0x01, 0x01, L"Camera Error: not implemented; 0x%08X"},
    {0x02, 0x02, L"Camera Error: internal SDK error; 0x%08X"},
    {0x03, 0x03, L"Camera Error: failed to allocate memory; 0x%08X"},
    {0x04, 0x04, L"Camera Error: failed to free memory; 0x%08X"},
    {0x05, 0x05, L"Camera Error: operation canceled; 0x%08X"},
    {0x06, 0x06, L"Camera Error: incompatible version; 0x%08X"},
    {0x07, 0x07, L"Camera Error: not supported; 0x%08X"},
    {0x08, 0x08, L"Camera Error: unexpected exception; 0x%08X"},
    {0x09, 0x09, L"Camera Error: protection violation; 0x%08X"},
    {0x0A, 0x0A, L"Camera Error: missing subcomponent; 0x%08X"},
    {0x0B, 0x0B, L"Camera Error: selection unavailable; 0x%08X"},
    {0x20, 0x2E, L"Camera Error: file issue; 0x%08X"},
    {0x40, 0x44, L"Camera Error: directory issue; 0x%08X"},
    {0x50, 0x51, L"Camera Error: property issue; 0x%08X"},
    {0x53, 0x53, L"Camera Error: property issue; 0x%08X"},
    {0x60, 0x60, L"Camera Error: invalid function parameter; 0x%08X"},
    {0x61, 0x61, L"Camera Error: invalid handle parameter; 0x%08X"},
    {0x62, 0x62, L"Camera Error: invalid pointer parameter; 0x%08X"},
    {0x63, 0x63, L"Camera Error: invalid index parameter; 0x%08X"},
    {0x64, 0x64, L"Camera Error: invalid function parameter length; 0x%08X"},
    {0x65, 0x65, L"Camera Error: invalid function pointer parameter; 0x%08X"},
    {0x66, 0x66, L"Camera Error: invalid sort function; 0x%08X"},
    {0x80, 0x80, L"Camera Error: cannot find the specified device; 0x%08X"},
    {0x81, 0x81, L"Camera Error: the device is busy; 0x%08X"},
    {0x82, 0x82, L"Camera Error: the device is invalid; 0x%08X"},
    {0x83, 0x8A, L"Camera Error: device issue; 0x%08X"},
    {0x8B, 0x8B, L"Camera Error: the driver for the device is not installed; 0x%08X"},
    {0x8C, 0x8D, L"Camera Error: device issue; 0x%08X"},
    {0xA0, 0xAC, L"Camera Error: stream issue; 0x%08X"},
    {0xC0, 0xC4, L"Camera Error: communication issue; 0x%08X"},
    {0xD0, 0xD0, L"Camera Error: device lock issue; 0x%08X"},
    {0xD1, 0xD1, L"Camera Error: device unlock issue; 0x%08X"},
    {0xE0, 0xE4, L"Camera Error: communication issue (STI/WIA); 0x%08X"},
    {0xF0, 0xF0, L"Camera Error: enumeration not applicable; 0x%08X"},
    {0xF1, 0xF1, L"Camera Error: invalid function call; 0x%08X"},
    {0xF2, 0xF2, L"Camera Error: handle not found; 0x%08X"},
    {0xF3, 0xF3, L"Camera Error: invalid ID; 0x%08X"},
    {0xF4, 0xF4, L"Camera Error: timeout error; 0x%08X"},
    {0x2003, 0x2003, L"Camera Error: session not open; 0x%08X"},
    {0x2004, 0x2004, L"Camera Error: invalid transaction ID; 0x%08X"},
    {0x2007, 0x2007, L"Camera Error: incomplete transfer; 0x%08X"},
    {0x2008, 0x2008, L"Camera Error: unknown error; 0x%08X"},
    {0x200A, 0x200A, L"Camera Error: device property not supported; 0x%08X"},
    {0x200B, 0x200B, L"Camera Error: invalid object format code; 0x%08X"},
    {0x2011, 0x2011, L"Camera Error: self test failed; 0x%08X"},
    {0x2012, 0x2012, L"Camera Error: partial deletion; 0x%08X"},
    {0x2014, 0x2014, L"Camera Error: selection by format unsupported; 0x%08X"},
    {0x2015, 0x2015, L"Camera Error: no valid object information; 0x%08X"},
    {0x2016, 0x2016, L"Camera Error: invalid code format; 0x%08X"},
    {0x2017, 0x2017, L"Camera Error: unknown vendor code; 0x%08X"},
    {0x2018, 0x2018, L"Camera Error: capture already terminated; 0x%08X"},
    {0x201A, 0x201A, L"Camera Error: invalid parent object; 0x%08X"},
    {0x201B, 0x201B, L"Camera Error: invalid device property format; 0x%08X"},
    {0x201C, 0x201C, L"Camera Error: invalid device property value; 0x%08X"},
    {0x201E, 0x201E, L"Camera Error: session already open; 0x%08X"},
    {0x201F, 0x201F, L"Camera Error: transaction canceled; 0x%08X"},
    {0x2020, 0x2020, L"Camera Error: choice of destination unsupported; 0x%08X"},
    {0xA001, 0xA001, L"Camera Error: unknown command; 0x%08X"},
    {0xA005, 0xA005, L"Camera Error: operation refused; 0x%08X"},
    {0xA006, 0xA006, L"Camera Error: lens cover closed; 0x%08X"},
};

}  // namespace

const wchar_t* ErrorFormat(uint32_t code) {
    for (const ErrorRange& r : kErrorTexts)
        if (code >= r.first && code <= r.last) return r.format;
    return kUnknown;
}

void FormatErrorText(uint32_t code, wchar_t* buffer, int capacity) {
    if (!buffer || capacity <= 0) return;
    swprintf(buffer, capacity, ErrorFormat(code), static_cast<unsigned>(code));
}

}  // namespace camera_errors

const wchar_t* BCamera::FormatSdkError(uint32_t code) {
    camera_errors::FormatErrorText(code, m_szErrorText, kTextLength);
    return m_szErrorText;
}

void BCamera::ReportError(const wchar_t* text) {
    if (text != m_szLastError) {
        if (!text) text = L"";
        wcsncpy(m_szLastError, text, kTextLength - 1);
        m_szLastError[kTextLength - 1] = L'\0';
    }
    if (HWND settings = m_hWndSettings)
        PostMessageW(settings, kMsgCameraError, 0, reinterpret_cast<LPARAM>(m_szLastError));
}
