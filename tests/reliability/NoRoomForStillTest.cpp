// A still the host's process has no room for (a large camera picture in a host whose address
// space is mostly taken): the camera's SDK answers its memory error, the capture fails with the
// camera's error text and delivers nothing, what was delivered before stays as it was, and the
// dialog captures again once the picture fits.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "DialogDriver.h"
#include "HostHarness.h"
#include "SimCamera.h"
#include "TempDir.h"
#include "TraceCapture.h"

using namespace zrvtest;

namespace {

// 24000 x 24000: 1.7 GB of pixels to make, more than a 32-bit process has in one piece.
constexpr char kNoRoomWidth[] = "24000";
constexpr char kNoRoomHeight[] = "24000";
constexpr wchar_t kNoMemoryText[] = L"Camera Error: failed to allocate memory; 0x00000003";

testing::AssertionResult CaptureToOutput(Launch& launch) {
    if (!launch.Click(ZRV_BUTTON_CAPTURE, 30000)) return testing::AssertionFailure() << "Capture hangs";
    if (!WaitFor([&] { return launch.Enabled(IDC_ACCEPT); }, 15000))
        return testing::AssertionFailure() << "no output: \"" << Narrow(launch.Text(IDC_MESSAGE)) << "\"";
    return testing::AssertionSuccess();
}

TEST(NoRoomForStill, EdsdkCaptureFailsWithTheCameraErrorAndDeliversNothing) {
    TraceCapture trace;
    Host host(kEdsdk, kQuickCamera);
    Deliveries& d = Recorded();
    d.Reset();
    {
        Launch launch(host, FrontalInputs());
        ASSERT_TRUE(launch.Opened());
        ASSERT_TRUE(launch.WaitLive(15000));
        const std::wstring captureCaption = launch.Text(IDC_CAPTURE);
        ASSERT_TRUE(CaptureToOutput(launch));
        ASSERT_TRUE(WaitFor([&] { return d.captured == 1; }, 10000));
        ASSERT_TRUE(launch.Click(ZRV_BUTTON_CAPTURE, 30000));  // resumes live video

        host.sim->SetValue("Still", "Width", kNoRoomWidth);
        host.sim->SetValue("Still", "Height", kNoRoomHeight);
        ASSERT_TRUE(launch.Click(ZRV_BUTTON_CAPTURE, 30000)) << "Capture hangs";
        ASSERT_TRUE(launch.Responsive());
        EXPECT_EQ(kNoMemoryText, launch.Text(IDC_MESSAGE));
        EXPECT_TRUE(trace.Contains("_edsSendCommand failed, error = 0x00000003"));
        EXPECT_EQ(captureCaption, launch.Text(IDC_CAPTURE)) << "live video is to run again";
        EXPECT_TRUE(launch.Enabled(IDC_CAPTURE));
        EXPECT_TRUE(launch.Enabled(IDCANCEL));
        EXPECT_FALSE(launch.Enabled(IDC_ACCEPT));
        WaitFor([] { return false; }, 500);
        SaveScreenshot(launch.Dialog(), L"no-room-for-still.bmp");
        EXPECT_EQ(1, d.captured.load()) << "a failed capture delivers no still";

        // The picture fits again: the same dialog captures and its result is accepted.
        host.sim->LoadScenario(kQuickCamera);
        ASSERT_TRUE(launch.WaitLive(15000));
        ASSERT_TRUE(CaptureToOutput(launch));
        ASSERT_TRUE(launch.Click(ZRV_BUTTON_ACCEPT, 30000));
        ASSERT_TRUE(launch.WaitReturned(20000));
        EXPECT_EQ(ZRVOK, launch.Result());
    }
    ASSERT_TRUE(d.WaitIdle(15000));
    EXPECT_EQ(2, d.captured.load());
    const std::vector<Deliveries::Accepted> accepted = d.TakeAccepted();
    ASSERT_EQ(1u, accepted.size());
    EXPECT_TRUE(DecodesAsPicture(accepted[0].jpeg));
    const std::vector<std::string> problems = d.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " buffer problems, first: " << problems.front();
}

}  // namespace
