#include <gtest/gtest.h>

#include <string>

#include "InProcessApp.h"
#include "camera/CameraErrors.h"

namespace {

std::wstring Text(uint32_t code) {
    wchar_t buffer[256];
    camera_errors::FormatErrorText(code, buffer, 256);
    return buffer;
}

}  // namespace

TEST(CameraErrorText, EveryRangeAtItsEdges) {
    struct Case {
        uint32_t code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0x00, L"Camera Error: unknown; 0x00000000"},
        {0x01, L"Camera Error: not implemented; 0x00000001"},
        {0x07, L"Camera Error: not supported; 0x00000007"},
        {0x0B, L"Camera Error: selection unavailable; 0x0000000B"},
        {0x0C, L"Camera Error: unknown; 0x0000000C"},
        {0x1F, L"Camera Error: unknown; 0x0000001F"},
        {0x20, L"Camera Error: file issue; 0x00000020"},
        {0x2E, L"Camera Error: file issue; 0x0000002E"},
        {0x2F, L"Camera Error: unknown; 0x0000002F"},
        {0x40, L"Camera Error: directory issue; 0x00000040"},
        {0x44, L"Camera Error: directory issue; 0x00000044"},
        {0x45, L"Camera Error: unknown; 0x00000045"},
        {0x50, L"Camera Error: property issue; 0x00000050"},
        {0x51, L"Camera Error: property issue; 0x00000051"},
        {0x52, L"Camera Error: unknown; 0x00000052"},
        {0x53, L"Camera Error: property issue; 0x00000053"},
        {0x54, L"Camera Error: unknown; 0x00000054"},
        {0x60, L"Camera Error: invalid function parameter; 0x00000060"},
        {0x64, L"Camera Error: invalid function parameter length; 0x00000064"},
        {0x66, L"Camera Error: invalid sort function; 0x00000066"},
        {0x67, L"Camera Error: unknown; 0x00000067"},
        {0x80, L"Camera Error: cannot find the specified device; 0x00000080"},
        {0x81, L"Camera Error: the device is busy; 0x00000081"},
        {0x82, L"Camera Error: the device is invalid; 0x00000082"},
        {0x83, L"Camera Error: device issue; 0x00000083"},
        {0x8A, L"Camera Error: device issue; 0x0000008A"},
        {0x8B, L"Camera Error: the driver for the device is not installed; 0x0000008B"},
        {0x8C, L"Camera Error: device issue; 0x0000008C"},
        {0x8D, L"Camera Error: device issue; 0x0000008D"},
        {0x8E, L"Camera Error: unknown; 0x0000008E"},
        {0x9F, L"Camera Error: unknown; 0x0000009F"},
        {0xA0, L"Camera Error: stream issue; 0x000000A0"},
        {0xAC, L"Camera Error: stream issue; 0x000000AC"},
        {0xAD, L"Camera Error: unknown; 0x000000AD"},
        {0xC0, L"Camera Error: communication issue; 0x000000C0"},
        {0xC4, L"Camera Error: communication issue; 0x000000C4"},
        {0xC5, L"Camera Error: unknown; 0x000000C5"},
        {0xD0, L"Camera Error: device lock issue; 0x000000D0"},
        {0xD1, L"Camera Error: device unlock issue; 0x000000D1"},
        {0xD2, L"Camera Error: unknown; 0x000000D2"},
        {0xE0, L"Camera Error: communication issue (STI/WIA); 0x000000E0"},
        {0xE4, L"Camera Error: communication issue (STI/WIA); 0x000000E4"},
        {0xE5, L"Camera Error: unknown; 0x000000E5"},
        {0xF0, L"Camera Error: enumeration not applicable; 0x000000F0"},
        {0xF4, L"Camera Error: timeout error; 0x000000F4"},
        {0xF5, L"Camera Error: unknown; 0x000000F5"},
        {0x2003, L"Camera Error: session not open; 0x00002003"},
        {0x2005, L"Camera Error: unknown; 0x00002005"},
        {0x2008, L"Camera Error: unknown error; 0x00002008"},
        {0x2019, L"Camera Error: unknown; 0x00002019"},
        {0x201D, L"Camera Error: unknown; 0x0000201D"},
        {0x2020, L"Camera Error: choice of destination unsupported; 0x00002020"},
        {0xA001, L"Camera Error: unknown command; 0x0000A001"},
        {0xA005, L"Camera Error: operation refused; 0x0000A005"},
        {0xA006, L"Camera Error: lens cover closed; 0x0000A006"},
        {0xA102, L"Camera Error: unknown; 0x0000A102"},
        // The whole 32-bit code is looked up, not its low bits.
        {0x10000081, L"Camera Error: unknown; 0x10000081"},
        {0x12345678, L"Camera Error: unknown; 0x12345678"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.text), Text(c.code)) << std::hex << c.code;
}

using CameraErrorReport = InProcessApp;

TEST_F(CameraErrorReport, FormatSdkErrorFillsTheCameraBuffer) {
    BCamera& camera = CameraWithoutSdk();
    const wchar_t* text = camera.FormatSdkError(0x81);
    EXPECT_EQ(camera.m_szErrorText, text);
    EXPECT_STREQ(L"Camera Error: the device is busy; 0x00000081", text);
}

TEST_F(CameraErrorReport, WithoutSettingsWindowTheTextIsOnlyStored) {
    BCamera& camera = CameraWithoutSdk();
    camera.ReportError(camera.FormatSdkError(0x07));
    EXPECT_STREQ(L"Camera Error: not supported; 0x00000007", camera.LastError());
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0x8009, 0x8009, PM_REMOVE));
}

TEST_F(CameraErrorReport, WithSettingsWindowANoticeIsPostedPointingAtTheStoredText) {
    BCamera& camera = CameraWithoutSdk();
    HWND settings = CreateWindowExW(0, L"STATIC", L"settings", 0, 0, 0, 10, 10, HWND_MESSAGE,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, settings);
    camera.SetSettingsWindow(settings);
    camera.ReportError(camera_errors::kNotConnected);

    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, settings, 0x8009, 0x8009, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
    EXPECT_EQ(reinterpret_cast<LPARAM>(camera.LastError()), msg.lParam);
    EXPECT_STREQ(L"Camera Error: unable to perform operation; camera not connected.",
                 reinterpret_cast<const wchar_t*>(msg.lParam));
    EXPECT_FALSE(PeekMessageW(&msg, settings, 0x8009, 0x8009, PM_REMOVE));
    camera.SetSettingsWindow(nullptr);
    DestroyWindow(settings);
}

TEST_F(CameraErrorReport, OverlongTextIsCutToTheBuffer) {
    BCamera& camera = CameraWithoutSdk();
    std::wstring longText(400, L'x');
    camera.ReportError(longText.c_str());
    EXPECT_EQ(std::wstring(255, L'x'), camera.LastError());
}
