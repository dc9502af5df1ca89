// The zoom slider over the simulated camera's zoom: its range and position from the camera, the
// arrow keys, and the position kept in the settings file for the next dialog.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "CaptureDlgIds.h"
#include "CaptureHost.h"

using namespace zrvtest;

namespace {

class ZoomPerSdk : public testing::TestWithParam<Sdk> {};

int SliderPosition(HWND dialog) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, IDC_ZOOM), TBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &position);
    return static_cast<int>(position);
}

int SliderMaximum(HWND dialog) {
    DWORD_PTR maximum = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, IDC_ZOOM), TBM_GETRANGEMAX, 0, 0, SMTO_NORMAL, 5000, &maximum);
    return static_cast<int>(maximum);
}

// The zoom position the simulated camera was last set to, from its call log.
std::string LastZoomSet(SimCamera& sim, const Sdk& sdk) {
    std::string last;
    for (const SimCall& call : sim.Calls()) {
        if (sdk.version == ZRV_SDK_CDSDK && call.name == "CDSetZoomPos") last = call.arguments;
        if (sdk.version == ZRV_SDK_PRSDK && call.name == "PR_SetDevicePropValue" &&
            call.arguments.find("0xD02A") != std::string::npos)
            last = call.arguments;
    }
    return last;
}

}  // namespace

TEST_P(ZoomPerSdk, ArrowKeysZoomAndThePositionComesBackInTheNextDialog) {
    const Sdk& sdk = GetParam();
    CaptureHost host(sdk, "[Camera]\nZoomMax = 9\nZoom = 0\n");
    {
        DialogSession session(host.Api(), LaunchSpec{});
        HWND dialog = session.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        HWND slider = GetDlgItem(dialog, IDC_ZOOM);
        EXPECT_TRUE(IsWindowVisible(slider));
        EXPECT_TRUE(IsWindowEnabled(slider));
        EXPECT_EQ(9, SliderMaximum(dialog));
        EXPECT_EQ(0, SliderPosition(dialog));
        PressKey(slider, VK_LEFT);
        PressKey(slider, VK_RIGHT);
        EXPECT_TRUE(WaitUntil([&] { return SliderPosition(dialog) == 1; }, 10000))
            << SliderPosition(dialog) << ": Left at the wide end stays there, Right then steps once";
        for (UINT key : {VK_UP, VK_RIGHT}) PressKey(slider, key);
        EXPECT_TRUE(WaitUntil([&] { return SliderPosition(dialog) == 3; }, 3000)) << SliderPosition(dialog);
        PressKey(slider, VK_DOWN);
        EXPECT_TRUE(WaitUntil([&] { return SliderPosition(dialog) == 2; }, 3000)) << SliderPosition(dialog);
        EXPECT_NE(std::string::npos, LastZoomSet(host.Sim(), sdk).find("2")) << host.Sim().Log();
        host.Api().Click(ZRV_BUTTON_CANCEL);
        EXPECT_EQ(ZRVOK, session.Join());
    }
    EXPECT_NE(std::string::npos, host.IniText().find("ZoomPosition=2\r\n")) << host.IniText();

    host.Sim().ClearCallLog();
    DialogSession again(host.Api(), LaunchSpec{});
    HWND dialog = again.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(2, SliderPosition(dialog));
    EXPECT_NE(std::string::npos, LastZoomSet(host.Sim(), sdk).find("2")) << "the camera is set to it";
    host.Api().Click(ZRV_BUTTON_CANCEL);
    again.Join();
}

INSTANTIATE_TEST_SUITE_P(Sdks, ZoomPerSdk, testing::Values(kPrsdk, kCdsdk),
                         [](const testing::TestParamInfo<Sdk>& info) { return info.param.name; });

TEST(Zoom, EdsdkHidesTheZoomControls) {
    CaptureHost host(kEdsdk);
    DialogSession session(host.Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    for (int id : {IDC_ZOOM, IDC_ZOOM_OUT_LABEL, IDC_ZOOM_IN_LABEL})
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << id;
    host.Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, session.Join());
}

TEST(Zoom, TheSettingHidesTheZoomControls) {
    CaptureHost host(kPrsdk);
    host.WriteIni("[Capture Module Generic Settings]\r\nEnableZoom=0\r\n");
    DialogSession session(host.Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ZOOM)));
    host.Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, session.Join());
}
